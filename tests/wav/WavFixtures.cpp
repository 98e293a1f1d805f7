/*
 * Assembles WAV files from byte vectors that nest: a fmt body goes into Chunk, and chunks go into
 * Riff, which adds the outer header. Pcm and Ext give fields that agree with each other; a caller
 * may then change one, since the body writers put the fields out as they stand. SetFormat instead
 * fills a parser's header record directly, without building any bytes.
 */
#include "wav/WavFixtures.h"

#include "platform/ByteOrder.h"

namespace zorvik::test {

namespace {

// Byte by byte: GCC 12 at -O3 misjudges small vector inserts as overflows.
void PutBytes(Bytes& out, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(bytes[i]);
}

void Put16(Bytes& out, std::uint16_t v) {
  std::uint8_t b[2];
  StoreLE16(b, v);
  PutBytes(out, b, 2);
}

void Put32(Bytes& out, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLE32(b, v);
  PutBytes(out, b, 4);
}

void PutId(Bytes& out, const std::string& id) {
  PutBytes(out, reinterpret_cast<const std::uint8_t*>(id.data()), id.size());
}

}  // namespace

FmtFields Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  FmtFields f;
  f.channels = channels;
  f.bits = bits;
  f.valid = bits;
  f.rate = rate;
  f.align = static_cast<std::uint16_t>(channels * bits / 8);
  // The division comes last and truncates: one channel of 12 bits at 44101 Hz gives 529212 / 8 =
  // 66151, with the half dropped.
  f.avg = channels * bits * rate / 8;
  return f;
}

// Align and byte rate follow from the container width alone: 24 valid bits in 32-bit stereo
// containers still give an align of 8.
FmtFields Ext(std::uint16_t channels, std::uint16_t container, std::uint16_t valid, std::uint32_t rate) {
  FmtFields f = Pcm(channels, container, rate);
  f.tag = kWaveFormatExtensible;
  f.valid = valid;
  return f;
}

Bytes FmtBody16(const FmtFields& f) {
  Bytes out;
  Put16(out, f.tag);
  Put16(out, f.channels);
  Put32(out, f.rate);
  Put32(out, f.avg);
  Put16(out, f.align);
  Put16(out, f.bits);
  return out;
}

Bytes FmtBody40(const FmtFields& f) {
  Bytes out = FmtBody16(f);
  Put16(out, f.ext_size);
  Put16(out, f.valid);
  Put32(out, f.mask);
  out.insert(out.end(), f.guid.begin(), f.guid.end());
  return out;
}

Bytes Chunk(const std::string& id, const Bytes& body) {
  return Chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The stated size is written unchecked, and no pad byte follows an odd body.
Bytes Chunk(const std::string& id, const Bytes& body, std::uint32_t stated_size) {
  Bytes out;
  PutId(out, id);
  Put32(out, stated_size);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Riff(std::initializer_list<Bytes> parts) {
  const Bytes content = Concat(parts);
  Bytes out;
  PutId(out, "RIFF");
  // The extra 4 counts the WAVE identifier. Four standard frames make 24 + 24 bytes of chunks, so
  // the size is 52 in a file of 60.
  Put32(out, static_cast<std::uint32_t>(content.size() + 4));
  PutId(out, "WAVE");
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes StandardFile(std::size_t frames) {
  return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("data", Noise(frames * 4))});
}

Bytes Noise(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  std::uint32_t state = seed;
  for (auto& b : out) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Only the fields of the 16-byte form are set; extension size, valid bits, mask and GUID keep the
// values the parser had.
void SetFormat(TWavParser& parser, std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
               std::uint32_t rate, std::uint32_t data_size) {
  WavHeaderRecord& h = parser.WavHeader;
  h.FormatTag = tag;
  h.Channels = channels;
  h.SampleRate = rate;
  h.BitsPerSample = bits;
  h.BlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  h.AvgBytesPerSec = h.BlockAlign * rate;
  parser.DataSize = data_size;
}

std::vector<Layout> AllLayouts() {
  std::vector<Layout> all;
  for (std::uint16_t tag : {kWaveFormatPcm, kWaveFormatExtensible}) {
    for (std::uint16_t bits : {8, 16, 24, 32}) {
      for (std::uint16_t channels : {1, 2}) all.push_back({bits, channels, tag});
    }
  }
  return all;
}

std::string LayoutName(const Layout& layout) {
  return std::string(layout.tag == kWaveFormatPcm ? "Standard" : "Extensible") + std::to_string(layout.bits) +
         (layout.channels == 1 ? "Mono" : "Stereo");
}

}  // namespace zorvik::test
