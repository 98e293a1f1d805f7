#pragma once
// A straightforward NCW decoder written from the format alone, one sample
// and one bit at a time: the oracle the codec's tests and fuzzers compare
// the real decoder with. Nothing here is shared with the codec.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvik::test {

inline std::uint32_t ReferenceLE(const std::uint8_t* p, unsigned bytes) {
  std::uint32_t v = 0;
  for (unsigned k = 0; k < bytes; ++k) v |= std::uint32_t{p[k]} << (8 * k);
  return v;
}

inline std::uint32_t ReferenceMask(unsigned bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The 512 samples of a channel block (as unsigned numbers whose low `bits`
// bits are the sample): raw elements when width <= 0, else the base followed
// by running sums of signed width-bit values read least significant bit first.
inline std::vector<std::uint32_t> ReferenceChannelBlock(std::int32_t width, std::int32_t base,
                                                        const std::uint8_t* payload, unsigned bits) {
  const std::uint32_t mask = ReferenceMask(bits);
  std::vector<std::uint32_t> out(512);
  if (width <= 0) {
    for (std::size_t i = 0; i < 512; ++i) out[i] = ReferenceLE(payload + i * bits / 8, bits / 8);
    return out;
  }
  const auto w = static_cast<unsigned>(width);
  std::uint64_t sample = static_cast<std::uint32_t>(base);
  out[0] = static_cast<std::uint32_t>(sample) & mask;
  for (std::size_t i = 1; i < 512; ++i) {
    std::uint64_t v = 0;
    for (unsigned b = 0; b < w; ++b) {
      const std::size_t k = (i - 1) * w + b;
      v |= std::uint64_t{(payload[k / 8] >> (k % 8)) & 1u} << b;
    }
    if ((v >> (w - 1)) & 1) v -= std::uint64_t{1} << w;
    sample += v;
    out[i] = static_cast<std::uint32_t>(sample) & mask;
  }
  return out;
}

// The interleaved sample bytes of a whole NCW file: the blocks the table and
// SampleCount call for, then zero frames up to SampleCount. Nothing when the
// file cannot be decoded: a header or block outside the file, a width the
// payload cannot have, a sample width other than 8, 16, 24 or 32, no or more
// than six channels, or mid/side without exactly two channels.
inline std::optional<std::vector<std::uint8_t>> ReferenceDecode(const std::vector<std::uint8_t>& file) {
  if (file.size() < 120) return std::nullopt;
  const unsigned channels = ReferenceLE(&file[8], 2);
  const unsigned bits = ReferenceLE(&file[10], 2);
  const std::uint64_t frames = ReferenceLE(&file[16], 4);
  const std::uint64_t table = ReferenceLE(&file[20], 4);
  const std::uint64_t data = ReferenceLE(&file[24], 4);
  if (channels == 0 || channels > 6 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) return std::nullopt;
  if (data < table || (data - table) % 4 != 0 || data > file.size()) return std::nullopt;
  const unsigned bytes = bits / 8;
  const std::uint64_t entries = (data - table) / 4;
  const std::uint64_t blocks = std::min(entries == 0 ? 0 : entries - 1, (frames + 511) / 512);
  std::vector<std::uint8_t> out(frames * channels * bytes, 0);
  for (std::uint64_t k = 0; k < blocks; ++k) {
    std::uint64_t at = data + ReferenceLE(&file[table + 4 * k], 4);
    std::vector<std::vector<std::uint32_t>> samples;
    bool mid_side = false;
    for (unsigned c = 0; c < channels; ++c) {
      if (at + 16 > file.size()) return std::nullopt;
      const auto base = static_cast<std::int32_t>(ReferenceLE(&file[at + 4], 4));
      const auto width = static_cast<std::int16_t>(ReferenceLE(&file[at + 8], 2));
      mid_side = static_cast<std::int16_t>(ReferenceLE(&file[at + 10], 2)) == 1;
      if (width > static_cast<int>(bits) || (width < 0 && width != -static_cast<int>(bits))) return std::nullopt;
      const std::uint64_t payload = 64u * static_cast<unsigned>(width > 0 ? width : static_cast<int>(bits));
      if (at + 16 + payload > file.size()) return std::nullopt;
      samples.push_back(ReferenceChannelBlock(width, base, &file[at + 16], bits));
      at += 16 + payload;
    }
    if (mid_side && channels != 2) return std::nullopt;
    for (std::uint64_t f = 0; f < 512 && k * 512 + f < frames; ++f) {
      for (unsigned c = 0; c < channels; ++c) {
        std::uint32_t value = samples[c][f];
        if (mid_side) value = c == 0 ? samples[0][f] + samples[1][f] : samples[0][f] - samples[1][f];
        for (unsigned b = 0; b < bytes; ++b) {
          out[((k * 512 + f) * channels + c) * bytes + b] = static_cast<std::uint8_t>(value >> (8 * b));
        }
      }
    }
  }
  return out;
}

}  // namespace zorvik::test
