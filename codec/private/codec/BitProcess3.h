#pragma once
// TMyBits: the bit layout of NCW payloads. Values are packed least significant
// bit first, one after another with no gaps; a run of Count values of Width
// bits takes ceil(Count * Width / 8) bytes. Stateless: every operation works
// on buffers the caller provides and checks nothing (see each for its needs).

#include <cstdint>

namespace zorvik {

class TMyBits {
 public:
  TMyBits() = delete;

  // Unpacking. Delta false: copies Count raw samples of the operation's width
  // from Src (Width unused). Delta true: Dst[0] = Base cut to the sample
  // width, then Count - 1 signed Width-bit values from Src are summed onto it,
  // wrapping at the sample width. Needs Count >= 1, Width 1..32, Dst room for
  // Count samples; reads no payload byte beyond the values it uses.
  static void UnpackBlock8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                           std::int32_t Base, std::uint8_t* Dst, bool Delta);
  static void UnpackBlock16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                            std::int32_t Base, std::uint8_t* Dst, bool Delta);
  static void UnpackBlock24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                            std::int32_t Base, std::uint8_t* Dst, bool Delta);
  static void UnpackBlock32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                            std::int32_t Base, std::uint8_t* Dst, bool Delta);

  // Packing: the low Width bits of each of Count little-endian elements of the
  // operation's width. Writes exactly ceil(Count * Width / 8) bytes.
  static void PackBlock8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                         std::uint8_t* Dst);
  static void PackBlock16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                          std::uint8_t* Dst);
  static void PackBlock24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                          std::uint8_t* Dst);
  static void PackBlock32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src,
                          std::uint8_t* Dst);

  // Workers, public so that tests can hold each fast path against the bit path.
  static void CopyRaw8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void CopyRaw16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void CopyRaw24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void CopyRaw32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);

  static void Narrow16To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void Narrow24To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void Narrow32To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void Narrow24To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void Narrow32To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);
  static void Narrow32To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst);

  static void PackBits8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst);
  static void PackBits16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst);
  static void PackBits24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst);
  static void PackBits32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst);

  static void AddDeltas8To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);
  static void AddDeltas8To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);
  static void AddDeltas16To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);
  static void AddDeltas8To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);
  static void AddDeltas16To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);
  static void AddDeltas24To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);

  static void UnpackBits8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                          std::int32_t Base);
  static void UnpackBits16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base);
  static void UnpackBits24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base);
  static void UnpackBits32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base);
};

}  // namespace zorvik
