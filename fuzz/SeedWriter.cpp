// Writes the seed inputs of the fuzz targets, one directory per target below
// the directory given as the only argument. The seeds are small files made
// from the test fixtures: WAV files of every accepted layout, NCW files built
// by hand and by the encoder, list texts and command lines.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"
#include "wav/WAVParser3.h"

namespace zorvik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::WavFormat;

// One target's directory of seeds. Constructing it creates the directory, so Add can write
// straight away; two objects for the same target share one directory, and their seed names must
// then differ.
class SeedDir {
 public:
  // Missing parents, the root included, are created too, and a directory that already exists is
  // accepted, so a second run into the same place works. Files already there are not removed.
  SeedDir(const std::filesystem::path& root, const std::string& target) : dir_(root / target) {
    std::filesystem::create_directories(dir_);
  }
  void Add(const std::string& name, const Bytes& bytes) const { test::WriteFileBytes(dir_ / name, bytes); }
  // Copies by the string's length rather than up to a terminator, so NUL bytes inside a text reach
  // the file.
  void Add(const std::string& name, const std::string& text) const { Add(name, Bytes(text.begin(), text.end())); }

 private:
  std::filesystem::path dir_;
};

// An id of four characters, the content's size as a little-endian 32-bit number, then the content.
// The size leaves out the 8 header bytes, and no pad byte follows content of odd length.
Bytes Chunk(const char* id, const Bytes& content) {
  Bytes chunk(8);
  std::memcpy(chunk.data(), id, 4);
  StoreLE32(chunk.data() + 4, static_cast<std::uint32_t>(content.size()));
  chunk.insert(chunk.end(), content.begin(), content.end());
  return chunk;
}

// The whole file is itself a chunk whose content is "WAVE" and the given chunks, so the RIFF size
// comes out as the file's length minus 8.
Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  return Chunk("RIFF", body);
}

// The fmt chunk's content: the PCM fields, then extra bytes as given.
Bytes FmtContent(std::uint16_t tag, const WavFormat& f, const Bytes& extra = {}) {
  Bytes fmt(16);
  // Bytes per frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate below is 176400.
  const auto align = static_cast<std::uint16_t>(f.channels * f.bits / 8);
  StoreLE16(fmt.data(), tag);
  StoreLE16(fmt.data() + 2, f.channels);
  StoreLE32(fmt.data() + 4, f.rate);
  StoreLE32(fmt.data() + 8, f.rate * align);
  StoreLE16(fmt.data() + 12, align);
  StoreLE16(fmt.data() + 14, f.bits);
  fmt.insert(fmt.end(), extra.begin(), extra.end());
  return fmt;
}

// The 24 bytes that extend the 16 PCM bytes to a 40-byte extensible fmt chunk. The first field,
// 22, counts the bytes after itself; the channel mask at offset 4 stays zero, and the subformat
// starts at offset 8.
Bytes ExtensibleExtra(std::uint16_t valid_bits) {
  Bytes extra(24);
  StoreLE16(extra.data(), 22);
  StoreLE16(extra.data() + 2, valid_bits);
  std::memcpy(extra.data() + 8, PcmSubFormat.data(), PcmSubFormat.size());
  return extra;
}

void WriteWavSeeds(const SeedDir& seeds) {
  for (const WavFormat& f : {WavFormat{1, 8, 8000, 17, 1}, WavFormat{2, 16, 44100, 40, 2},
                             WavFormat{2, 24, 48000, 9, 3}, WavFormat{1, 32, 96000, 5, 4}}) {
    // The stem holds only channels and width, as in "2ch16", so two formats that differ only in
    // rate or length would get the same name.
    const std::string stem = std::to_string(f.channels) + "ch" + std::to_string(f.bits);
    seeds.Add(stem + ".wav", test::MakeWavBytes(f));
  }
  const WavFormat f{2, 16, 44100, 6, 5};
  const Bytes samples = test::MakeSampleBytes(f);
  seeds.Add("fmt20.wav", Riff({Chunk("fmt ", FmtContent(1, f, Bytes(4))), Chunk("data", samples)}));
  seeds.Add("extensible.wav",
            Riff({Chunk("fmt ", FmtContent(0xFFFE, f, ExtensibleExtra(16))), Chunk("data", samples)}));
  // The 5-byte LIST content puts the data chunk at an odd offset: 12 bytes of RIFF header, 24 of
  // fmt and 13 of LIST make 49.
  seeds.Add("odd-chunk.wav",
            Riff({Chunk("fmt ", FmtContent(1, f)), Chunk("LIST", Bytes(5, 'x')), Chunk("data", samples)}));
  seeds.Add("no-data.wav", Riff({Chunk("fmt ", FmtContent(1, f))}));
}

// Hand-built files from the decoder tests' fixture: raw and delta blocks,
// mid/side, an empty file and a block more than the samples need.
void WriteBuiltNcwSeeds(const SeedDir& seeds) {
  using test::BuildNcw;
  using test::DeltaPayload;
  using test::RawPayload;
  seeds.Add("empty.ncw", BuildNcw({0x31, 1, 16, 44100, 0, {}}));
  seeds.Add("raw8.ncw", BuildNcw({0x30, 1, 8, 8000, 300, {{{0, -8, 0, RawPayload(1, {0x80, 0x7F, 1})}}}}));
  // The outer list holds blocks, each with one entry per channel: two blocks of one channel here,
  // one block of two channels in midside24. The deltas 15 and -16 are the limits of a signed 5-bit
  // number.
  seeds.Add("delta16.ncw", BuildNcw({0x31, 1, 16, 44100, 513,
                                     {{{1000, 5, 0, DeltaPayload(5, {1, -2, 15, -16})}},
                                      {{-5, 0, 0, RawPayload(2, {7})}}}}));
  seeds.Add("midside24.ncw", BuildNcw({0x31, 2, 24, 48000, 512,
                                       {{{7, 3, 1, DeltaPayload(3, {1, 2, 3})}, {1, 2, 1, DeltaPayload(2, {-1})}}}}));
  seeds.Add("raw32.ncw", BuildNcw({0x31, 2, 32, 96000, 2,
                                   {{{0, -32, 0, RawPayload(4, {0x80000000u, 1})}, {0, 0, 0, RawPayload(4, {5})}}}}));
}

// Files as the encoder writes them, from the WAV fixtures.
void WriteEncodedNcwSeeds(const SeedDir& seeds) {
  for (const WavFormat& f : {WavFormat{1, 8, 8000, 600, 6}, WavFormat{2, 16, 44100, 513, 7},
                             WavFormat{2, 24, 48000, 100, 8}, WavFormat{1, 32, 96000, 700, 9}}) {
    TWavParser wav;
    wav.OpenStream(std::make_unique<MemoryStream>(test::MakeWavBytes(f)));
    // Nothing in main catches this, so a refused fixture ends the run before the later seeds are
    // written.
    if (!wav.ParseHeader()) throw std::runtime_error("fixture WAV refused: " + wav.ErrorMessage);
    TNCWParser ncw;
    MemoryStream file;
    ncw.Encode(wav, file);
    seeds.Add("encoded-" + std::to_string(f.channels) + "ch" + std::to_string(f.bits) + ".ncw", file.Data());
  }
}

// The round-trip target reads a format byte, then samples (see its source).
void WriteRoundTripSeeds(const SeedDir& seeds) {
  // Values 0 to 3 choose mono and 4 to 7 stereo, each at all four widths; 6, for example, is
  // 24-bit stereo.
  for (std::uint8_t format = 0; format < 8; ++format) {
    Bytes input = {format};
    // The bytes are made as 32-bit stereo whatever the format byte says. The target cuts them into
    // its own frames, 6 bytes each for format 6, and drops a partial last one.
    const Bytes samples = test::MakeSampleBytes({2, 32, 44100, 300, format});
    input.insert(input.end(), samples.begin(), samples.end());
    seeds.Add("format" + std::to_string(format), input);
  }
}

void WriteListSeeds(const SeedDir& seeds) {
  seeds.Add("kind1", "@zorviklist1\r\na.wav\r\nsub/B.NCW\r\n");
  seeds.Add("kind2", "\t @zorviklist2 \n\n a.ncw\nout/a.wav\rb.wav\r\nb.ncw");
  // Every character here is 32 or below, so splitting yields no lines at all.
  seeds.Add("blank-lines", " \r\n\t\r\r\n\n");
  // The explicit length carries the string past the NUL; built from the literal alone it would
  // stop after x.wav.
  seeds.Add("nul-ends", std::string("@zorviklist1\nx.wav\0\ny.wav\n", 25));
}

std::string Args(const std::vector<std::string>& args) {
  std::string joined;
  // The separator is built as a one-character string because the literal "\0" would append
  // nothing. It goes between arguments, with none after the last.
  for (const std::string& arg : args) joined += (joined.empty() ? "" : std::string(1, '\0')) + arg;
  return joined;
}

// The names are those of the command-line target's own directory.
void WriteCommandLineSeeds(const SeedDir& seeds) {
  seeds.Add("help", Args({"-rw", "-h", "x.wav"}));
  seeds.Add("files", Args({"-whe", "a.wav", "b.ncw", "B.NCW"}));
  seeds.Add("directory", Args({"-n2w", "-rec", "-rewrite", "dir", "out/"}));
  seeds.Add("list", Args({"-l", "list.txt"}));
  seeds.Add("flags-only", Args({"-w2n", "-wha", "-whs", "-r"}));
}

}  // namespace
}  // namespace zorvik::fuzz

int main(int argc, char** argv) {
  using namespace zorvik::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  WriteWavSeeds(SeedDir(root, "wav"));
  WriteBuiltNcwSeeds(SeedDir(root, "ncw"));
  WriteEncodedNcwSeeds(SeedDir(root, "ncw"));
  // The C API reads NCW files too.
  WriteBuiltNcwSeeds(SeedDir(root, "capi"));
  WriteEncodedNcwSeeds(SeedDir(root, "capi"));
  WriteRoundTripSeeds(SeedDir(root, "ncw_roundtrip"));
  WriteListSeeds(SeedDir(root, "listfile"));
  WriteCommandLineSeeds(SeedDir(root, "commandline"));
  return 0;
}
