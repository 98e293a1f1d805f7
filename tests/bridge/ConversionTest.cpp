// One file's conversion from stream to stream, as every front end runs it:
// the outcome (converted or rejected, with its lines; the bytes read and
// written; the chunks not carried), the output made only for an accepted
// source, and the WAV header chosen by the header mode.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/Conversion.h"
#include "platform/ByteOrder.h"
#include "platform/Error.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::unique_ptr<Stream> SourceOf(const Bytes& bytes) { return std::make_unique<MemoryStream>(bytes); }

// An output in memory that counts how often it was made.
class CountedOutput final : public ConversionOutput {
 public:
  void Fill(const std::function<void(Stream&)>& Write) override {
    ++made;
    Write(stream);
  }
  int made = 0;
  MemoryStream stream;
};

// The WAV file with a chunk of four bytes named `id` after its format chunk.
Bytes WithChunk(Bytes wav, const char* id) {
  Bytes chunk(id, id + 4);
  chunk.insert(chunk.end(), {4, 0, 0, 0, 'a', 'b', 'c', 'd'});
  wav.insert(wav.begin() + 36, chunk.begin(), chunk.end());
  StoreLE32(&wav[4], LoadLE32(&wav[4]) + static_cast<std::uint32_t>(chunk.size()));
  return wav;
}

TEST(Conversion, WavToNcwAndBackGivesTheSameFileAndCountsBothSides) {
  const WavFormat format{.channels = 2, .bits = 16, .rate = 44100, .frames = 3000};
  const Bytes wav = MakeWavBytes(format);
  MemoryStream ncw;
  const ConversionOutcome encoded = ConvertWavToNcw(SourceOf(wav), ncw, {});
  ASSERT_TRUE(encoded.Converted) << encoded.Rejection.Detail;
  EXPECT_EQ(encoded.BytesRead, wav.size());
  EXPECT_EQ(encoded.BytesWritten, ncw.Size());
  EXPECT_TRUE(encoded.UncarriedChunks.empty());

  MemoryStream back;
  const ConversionOutcome decoded = ConvertNcwToWav(SourceOf(ncw.Data()), back, {kStandardHeader, 1});
  ASSERT_TRUE(decoded.Converted);
  EXPECT_EQ(decoded.BytesRead, ncw.Size());
  EXPECT_EQ(decoded.BytesWritten, wav.size());
  EXPECT_EQ(back.Data(), wav);
}

TEST(Conversion, NamesTheChunksTheNcwDoesNotCarry) {
  const Bytes wav = WithChunk(WithChunk(MakeWavBytes({}), "LIST"), "smpl");
  CountedOutput output;
  const ConversionOutcome outcome = ConvertWavToNcw(SourceOf(wav), output, {});
  ASSERT_TRUE(outcome.Converted) << outcome.Rejection.Detail;
  EXPECT_EQ(outcome.UncarriedChunks, (std::vector<std::string>{"smpl", "LIST"}));
  EXPECT_EQ(NotCarriedWarning("in/a.wav", outcome.UncarriedChunks),
            "WARNING: 'in/a.wav': chunks not carried into the NCW: 'smpl', 'LIST'");
  EXPECT_EQ(output.made, 1);
}

TEST(Conversion, ARejectedWavFileMakesNoOutputAndSaysWhy) {
  const std::string text = "this is not a WAV file at all";
  struct Case {
    const char* name;
    Bytes source;
    std::string detail;
  };
  Bytes lost_samples = MakeWavBytes({});
  lost_samples.resize(lost_samples.size() - 100);  // the data chunk runs past the end
  const Case cases[] = {
      {"text", Bytes(text.begin(), text.end()), "WAVPARSER: Wrong format or bad file header (RIFF)"},
      {"six channels", MakeWavBytes({.channels = 6}), "WAVPARSER: Only mono and stereo allowed"},
      {"cut short", lost_samples, "WAVPARSER: Wrong file size or bad header"},
  };
  for (const Case& c : cases) {
    CountedOutput output;
    const ConversionOutcome outcome = ConvertWavToNcw(SourceOf(c.source), output, {});
    EXPECT_FALSE(outcome.Converted) << c.name;
    EXPECT_EQ(outcome.Rejection.Problem, "is not a correct WAV file") << c.name;
    EXPECT_EQ(outcome.Rejection.Detail, c.detail) << c.name;
    EXPECT_EQ(output.made, 0) << c.name;
  }
}

TEST(Conversion, AnNcwFileThatDoesNotLoadIsAnErrorBeforeAnyOutput) {
  const Bytes not_ncw = MakeWavBytes({});
  CountedOutput output;
  try {
    ConvertNcwToWav(SourceOf(not_ncw), output, {});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Wrong file signature");
  }
  EXPECT_EQ(output.made, 0);
}

TEST(Conversion, TheHeaderModeChoosesTheWavHeader) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t rate;
    bool extensible;
  };
  const Case cases[] = {
      {kAutomaticHeader, 2, 16, 44100, false}, {kAutomaticHeader, 2, 16, 48000, true},
      {kAutomaticHeader, 1, 24, 44100, true},  {kAutomaticHeader, 4, 16, 44100, true},
      {kAutomaticHeader, 1, 8, 8000, false},   {kStandardHeader, 6, 24, 96000, false},
      {kExtensibleHeader, 1, 8, 8000, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UseExtensibleHeader(c.mode, c.channels, c.bits, c.rate), c.extensible)
        << int{c.mode} << " " << c.channels << " " << c.bits << " " << c.rate;
  }
  // And the export follows it: the header is the output's size beyond the samples.
  for (const Case& c : cases) {
    if (c.channels > 2) continue;  // the WAV reader takes mono and stereo only
    const WavFormat format{.channels = c.channels, .bits = c.bits, .rate = c.rate, .frames = 700};
    MemoryStream ncw;
    ASSERT_TRUE(ConvertWavToNcw(SourceOf(MakeWavBytes(format)), ncw, {}).Converted);
    MemoryStream wav;
    const ConversionOutcome outcome = ConvertNcwToWav(SourceOf(ncw.Data()), wav, {c.mode, 0});
    EXPECT_EQ(outcome.BytesWritten - MakeSampleBytes(format).size(), c.extensible ? 68u : 44u)
        << int{c.mode} << " " << c.channels << " " << c.bits << " " << c.rate;
  }
}

}  // namespace
}  // namespace zorvik::test
