// File mode as a user meets it: the built program in a pseudo-terminal,
// exact bytes of the screen output and of the files it writes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "support/ProgramRunner.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using namespace screen;
using Names = std::vector<std::string>;

// Googletest builds a new fixture object for each test, so each test starts with its own empty
// directory. The program runs with that directory as its working directory, which is why
// arguments, status texts and error messages can all use bare names such as a.wav.
class FileMode : public ::testing::Test {
 protected:
  RunResult Run(const Names& args) {
    RunOptions options;
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }
  std::vector<std::uint8_t> Bytes(const std::string& name) { return ReadFileBytes(dir_ / name); }

  TempDir dir_;
};

TEST_F(FileMode, OneFileConvertsBesideItAndBackWithoutLoss) {
  WriteWavFile(dir_ / "PIANO.WAV", {2, 16, 44100, 1500, 3});
  RunResult r = Run({"PIANO.WAV"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  PIANO.WAV...") + kFinish);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // The output takes the source's stem and a lower-case extension. The expected listings are in
  // byte order, where 'W' sorts before 'n' and, further down, '.' before '_'.
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"PIANO.WAV", "PIANO.ncw"}));

  r = Run({"PIANO.ncw"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  PIANO.ncw...") + kFinish);
  // The way back writes PIANO.wav, which differs from the source only in case. On a case-sensitive
  // file system these are two files, so the comparison covers header and samples of a real second
  // file.
  EXPECT_EQ(Bytes("PIANO.wav"), Bytes("PIANO.WAV"));
}

// In 20 columns: a text that just fills its row, one that wraps onto a
// second row and one onto a third; each is blanked on all its rows.
TEST_F(FileMode, StatusTextsWiderThanTheTerminalAreBlankedOnEveryRow) {
  for (const char* name : {"a.wav", "longer_name.wav", "the_longest_name_of_all.wav"}) WriteWavFile(dir_ / name, {});
  RunOptions options;
  options.cwd = dir_.Path();
  // Each status text is 12 characters of counter, the name and 3 dots. The three names give 12+5+3
  // = 20, 12+15+3 = 30 and 12+27+3 = 42 characters, so at 20 columns they take one, two and three
  // rows. A change to a name or to this width moves those limits.
  options.columns = 20;
  const RunResult r = RunInTerminal({"a.wav", "longer_name.wav", "the_longest_name_of_all.wav"}, options);
  // BlankWrapped takes the number of rows beyond the first: 1 for the 30-character text, 2 for the
  // 42-character one. The third text is spelled out without Show because the blanking before it
  // has to cover two rows.
  EXPECT_EQ(r.out, kSave + Show("[1 from 3]  a.wav...") + Show("[2 from 3]  longer_name.wav...") + BlankWrapped(1) +
                       "[3 from 3]  the_longest_name_of_all.wav..." + BlankWrapped(2) + "\r\n");
  EXPECT_EQ(r.exit_code, 0);
}

// A pseudo-terminal whose size was never set (as `script` makes one when it
// is started without a terminal) reports 0 columns: nothing is blanked, and
// the cursor only goes back to the saved place.
TEST_F(FileMode, ATerminalOfNoKnownWidthGetsTheTextsAlone) {
  for (const char* name : {"a.wav", "the_longest_name_of_all.wav"}) WriteWavFile(dir_ / name, {});
  RunOptions options;
  options.cwd = dir_.Path();
  options.columns = 0;
  const RunResult r = RunInTerminal({"a.wav", "the_longest_name_of_all.wav"}, options);
  // The literal is split because a hex escape takes every hex digit that follows: "\x1b8" would be
  // one out-of-range character, not ESC and then '8'. ESC 8 puts the cursor back at the saved
  // position.
  const std::string restore = "\x1b" "8";
  // Two texts need three restores: one before each text and one before the closing line break.
  EXPECT_EQ(r.out, kSave + restore + "[1 from 2]  a.wav..." + restore + "[2 from 2]  the_longest_name_of_all.wav..." +
                       restore + "\r\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST_F(FileMode, EveryWidthAndChannelCountRoundTrips) {
  for (std::uint16_t bits : {8, 16, 24, 32}) {
    for (std::uint16_t channels : {1, 2}) {
      // The frame counts cover an empty file, a single frame, and one below, at and one above 512.
      // With 4 widths and 2 channel counts that makes 40 files and 80 runs.
      for (std::uint32_t frames : {0u, 1u, 511u, 512u, 513u}) {
        // All combinations share one directory, so the stem carries all three values, as in
        // s16_2_513. A repeated stem would meet the output of an earlier round.
        const std::string stem = "s" + std::to_string(bits) + "_" + std::to_string(channels) + "_" +
                                 std::to_string(frames);
        WriteWavFile(dir_ / (stem + ".wav"), {channels, bits, 44100, frames, bits});
        // ASSERT rather than EXPECT, since the later steps read the file this run writes.
        ASSERT_EQ(Run({"-whs", stem + ".wav", stem + ".ncw"}).exit_code, 0);
        ASSERT_EQ(Run({"-whs", stem + ".ncw", stem + "_back.wav"}).exit_code, 0);
        EXPECT_EQ(Bytes(stem + "_back.wav"), Bytes(stem + ".wav")) << stem;
      }
    }
  }
}

// An extensible WAV file whose ValidBitsPerSample exceeds its container width.
std::vector<std::uint8_t> ExtensibleWav(const WavFormat& f, std::uint16_t valid_bits,
                                        const std::vector<std::uint8_t>& samples) {
  static constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // 68 bytes precede the samples: 12 of RIFF header, 8 of chunk header, 40 of format data and 8 of
  // data chunk header. The vector starts zeroed, so the channel mask at offset 40, which is never
  // stored, stays 0.
  std::vector<std::uint8_t> file(68 + samples.size());
  const auto align = static_cast<std::uint16_t>(f.channels * f.bits / 8);
  const auto size = static_cast<std::uint32_t>(samples.size());
  std::memcpy(&file[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 68 - 8 = 60 plus the samples. For 700
  // stereo 16-bit frames that is 2800 + 60 = 2860.
  StoreLE32(&file[4], size + 60);
  std::memcpy(&file[8], "WAVEfmt ", 8);
  StoreLE32(&file[16], 40);
  StoreLE16(&file[20], 0xFFFE);
  StoreLE16(&file[22], f.channels);
  StoreLE32(&file[24], f.rate);
  StoreLE32(&file[28], f.rate * align);
  StoreLE16(&file[32], align);
  StoreLE16(&file[34], f.bits);
  // Length of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16 of
  // sub-format, which end at offset 60.
  StoreLE16(&file[36], 22);
  StoreLE16(&file[38], valid_bits);
  std::memcpy(&file[44], kPcmSubFormat, 16);
  std::memcpy(&file[60], "data", 4);
  StoreLE32(&file[64], size);
  // With no samples the vector ends at 68, so &file[68] would index past its last element.
  if (!samples.empty()) std::memcpy(&file[68], samples.data(), samples.size());
  return file;
}

// The width check runs on the valid bits; the container width sizes the
// samples, which pass unchanged.
TEST_F(FileMode, ValidBitsAboveTheContainerConvertAtTheContainerWidth) {
  const WavFormat format{2, 16, 44100, 700, 5};
  const std::vector<std::uint8_t> samples = MakeSampleBytes(format);
  WriteFileBytes(dir_ / "ext.wav", ExtensibleWav(format, 24, samples));
  RunResult r = Run({"ext.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  ext.wav...") + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(Run({"-whs", "ext.ncw", "back.wav"}).exit_code, 0);
  // The expected file is built from the format alone, which says 16 bits, so the valid width of 24
  // must not come back from the round trip.
  EXPECT_EQ(Bytes("back.wav"), MakeWavBytes(format, samples));
}

TEST_F(FileMode, PairsSourcesWithFollowingOutputNames) {
  for (const char* name : {"a.wav", "b.wav", "d.wav"}) WriteWavFile(dir_ / name, {});
  // An output name belongs to the source just before it: b.wav becomes c.ncw, while a.wav and
  // d.wav get names from their own stems. The counter therefore runs to 3 sources, not 4
  // arguments, and no b.ncw appears.
  const RunResult r = Run({"a.wav", "b.wav", "c.ncw", "d.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 3]  a.wav...") + Show("[2 from 3]  b.wav...") +
                       Show("[3 from 3]  d.wav...") + kFinish);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.ncw", "a.wav", "b.wav", "c.ncw", "d.ncw", "d.wav"}));
}

TEST_F(FileMode, MixedCaseExtensionsPairAndOutputsKeepTheirNames) {
  WriteWavFile(dir_ / "A.WAV", {});
  ASSERT_EQ(Run({"A.WAV", "b.NCW"}).exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"A.WAV", "b.NCW"}));
}

TEST_F(FileMode, PairingErrorsConvertNothing) {
  WriteWavFile(dir_ / "a.wav", {});
  // b.ncw is taken as the output of a.wav, so c.ncw stands where the next source should be. The
  // output is the error line alone, with no cursor save or status text before it, and the exit
  // code is still 0.
  RunResult r = Run({"a.wav", "b.ncw", "c.ncw"});
  EXPECT_EQ(r.out, Line("ERROR: file 'c.ncw' is expected to be '.wav' file"));
  EXPECT_EQ(r.exit_code, 0);
  // Creates a real x.ncw, so the next run has an existing source and can fail only on the pairing.
  // There y.wav is the output of x.ncw and z.wav is the misplaced name.
  ASSERT_EQ(Run({"a.wav", "x.ncw"}).exit_code, 0);
  r = Run({"x.ncw", "y.wav", "z.wav"});
  EXPECT_EQ(r.out, Line("ERROR: file 'z.wav' is expected to be '.ncw' file"));
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.wav", "x.ncw"}));
}

TEST_F(FileMode, SameSourceTwiceGetsAFreeNameUnlessRewriting) {
  WriteWavFile(dir_ / "a.wav", {});
  ASSERT_EQ(Run({"a.wav", "a.wav"}).exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.ncw", "a.wav", "a_1.ncw"}));
  EXPECT_EQ(Bytes("a.ncw"), Bytes("a_1.ncw"));

  // A second directory keeps the a.ncw and a_1.ncw of the first half out of the listing. Run is
  // tied to dir_, so the program is started directly here.
  TempDir other;
  WriteWavFile(other / "a.wav", {});
  RunOptions options;
  options.cwd = other.Path();
  ASSERT_EQ(RunInTerminal({"-rw", "a.wav", "a.wav"}, options).exit_code, 0);
  EXPECT_EQ(ListDirectory(other.Path()), (Names{"a.ncw", "a.wav"}));
}

TEST_F(FileMode, RewriteReplacesAnExistingOutput) {
  WriteWavFile(dir_ / "a.wav", {});
  WriteFileText(dir_ / "a.ncw", "old");
  ASSERT_EQ(Run({"a.wav"}).exit_code, 0);
  // Without -rw the existing file keeps its text and the result goes to a_1.ncw. That file then
  // serves as the reference for what the -rw run must put into a.ncw, so the two runs can't be
  // swapped.
  EXPECT_EQ(Bytes("a.ncw"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  ASSERT_EQ(Run({"-rw", "a.wav"}).exit_code, 0);
  EXPECT_EQ(Bytes("a.ncw"), Bytes("a_1.ncw"));
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.ncw", "a.wav", "a_1.ncw"}));
}

TEST_F(FileMode, MissingAndRejectedSourcesStayOnScreenAndTheRestConverts) {
  WriteWavFile(dir_ / "a.wav", {});
  WriteFileText(dir_ / "bad.wav", "this is text, not sound");
  WriteWavFile(dir_ / "c.wav", {});
  const RunResult r = Run({"a.wav", "gone.wav", "bad.wav", "c.wav"});
  // After each error the cursor position is saved again, so the next status text is drawn and
  // blanked below the message instead of over it. Failed sources keep their place in the count,
  // and the exit code stays 0.
  EXPECT_EQ(r.out, kSave + Show("[1 from 4]  a.wav...") + Show("[2 from 4]  gone.wav...") + Line() +
                       Line("  ERROR: 'gone.wav' doesn't exist.  skipped") + kSave +
                       Show("[3 from 4]  bad.wav...") + Line() + Line("  ERROR: bad.wav is not a correct WAV file") +
                       Line("  WAVPARSER: Wrong format or bad file header (RIFF)") + kSave +
                       Show("[4 from 4]  c.wav...") + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.ncw", "a.wav", "bad.wav", "c.ncw", "c.wav"}));
}

TEST_F(FileMode, OutputIntoDirectoriesThatDoNotExistYet) {
  WriteWavFile(dir_ / "a.wav", {});
  ASSERT_EQ(Run({"a.wav", "out/deeper/x.ncw"}).exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_ / "out/deeper"), (Names{"x.ncw"}));
}

TEST_F(FileMode, ErrorThatEndsTheRunGoesToStandardErrorAndLeavesNothing) {
  WriteFileText(dir_ / "bad.ncw", "not an NCW file at all, but long enough for a header");
  WriteWavFile(dir_ / "a.wav", {});
  const RunResult r = Run({"-n2w", "bad.ncw", "a.ncw"});
  // The message as it stands, then a line that names the file.
  EXPECT_EQ(r.err, "Wrong file signature\r\n  ERROR: 'bad.ncw': Wrong file signature\r\n");
  EXPECT_EQ(r.exit_code, 1);
  // No bad.wav in the listing: the failed conversion leaves no partial output behind.
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.wav", "bad.ncw"}));
}

TEST_F(FileMode, NeedsAConsole) {
  WriteWavFile(dir_ / "a.wav", {});
  RunOptions options;
  options.cwd = dir_.Path();
  // The same kind of call as in the other tests, but with a pipe in place of the pseudo-terminal.
  // The run stops before any conversion, so a.wav stays the only file.
  const RunResult r = RunOnPipe({"a.wav"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't get console info\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.wav"}));
}

}  // namespace
}  // namespace zorvik::test
