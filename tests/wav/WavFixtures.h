#pragma once
// Small WAV files built in memory, chunk by chunk, so that each test shows
// exactly which bytes it feeds the reader.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "wav/WAVParser3.h"

namespace zorvik::test {

using Bytes = std::vector<std::uint8_t>;

// The fields of a fmt chunk; the extension is written only in the 40-byte form.
struct FmtFields {
  std::uint16_t tag = kWaveFormatPcm;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::uint32_t avg = 4 * 44100;
  std::uint16_t align = 4;
  std::uint16_t bits = 16;
  std::uint16_t ext_size = 22;
  std::uint16_t valid = 16;
  std::uint32_t mask = 3;
  std::array<std::uint8_t, 16> guid = PcmSubFormat;
};

// A consistent PCM format: align and byte rate follow from the other fields.
FmtFields Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 44100);
// A consistent extensible format with the given container and valid widths.
FmtFields Ext(std::uint16_t channels, std::uint16_t container, std::uint16_t valid, std::uint32_t rate = 48000);

Bytes FmtBody16(const FmtFields& f);
Bytes FmtBody40(const FmtFields& f);

// An identifier, a 32-bit size and the body; the stated size may lie.
Bytes Chunk(const std::string& id, const Bytes& body);
Bytes Chunk(const std::string& id, const Bytes& body, std::uint32_t stated_size);

// "RIFF", the size of what follows, "WAVE", then the parts as given.
Bytes Riff(std::initializer_list<Bytes> parts);

// A 16-bit stereo file at 44100 Hz with the 44-byte header and `frames` frames.
Bytes StandardFile(std::size_t frames = 4);

// Bytes that differ from their neighbours, so a shifted copy never matches.
Bytes Noise(std::size_t count, std::uint32_t seed = 1);

Bytes Concat(std::initializer_list<Bytes> parts);

// Sets the format fields of a writer as the NCW decoder's export does.
void SetFormat(TWavParser& parser, std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
               std::uint32_t rate, std::uint32_t data_size);

// Every sample layout the writer supports: 8 to 32 bits, mono and stereo,
// in both header forms.
struct Layout {
  std::uint16_t bits;
  std::uint16_t channels;
  std::uint16_t tag;
};
std::vector<Layout> AllLayouts();
std::string LayoutName(const Layout& layout);
inline void PrintTo(const Layout& layout, std::ostream* os) { *os << LayoutName(layout); }

}  // namespace zorvik::test
