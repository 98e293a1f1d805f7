#include "compare/SampleComparison.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "codec/NCWParser3.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "wav/WAVParser3.h"

namespace zorvik {

namespace {

// The most bytes held at once for either file: long samples are compared
// piece by piece, in flat memory.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Ends a comparison as soon as it has its answer; the decoder passes what a
// frame target throws on to its caller.
class Different : public Error {
 public:
  using Error::Error;
};

// Takes the converted file's frames in order and compares them with the
// original's samples, read as they come: its whole frames, as the program
// converts them (a byte beyond the last whole frame is no sample).
class OriginalSamples final : public FrameTarget {
 public:
  explicit OriginalSamples(TWavParser& original)
      : original_(original),
        bytes_(std::uint64_t{original.SampleCount} * original.WavHeader.BlockAlign),
        piece_(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes_))) {}

  void Take(const std::uint8_t* frames, std::size_t bytes) override {
    if (bytes > bytes_ - compared_) throw Different("samples differ");
    while (bytes > 0) {
      const std::size_t count = std::min(bytes, piece_.size());
      if (!original_.ReadDataPart(piece_.data(), count)) throw Different("cannot read it: " + original_.ErrorMessage);
      if (std::memcmp(piece_.data(), frames, count) != 0) throw Different("samples differ");
      compared_ += count;
      frames += count;
      bytes -= count;
    }
  }

  // After the last frame: the original holds no more.
  void End() const {
    if (compared_ != bytes_) throw Different("samples differ");
  }

 private:
  TWavParser& original_;
  const std::uint64_t bytes_;
  std::vector<std::uint8_t> piece_;
  std::uint64_t compared_ = 0;
};

struct Format {
  std::uint16_t Channels;
  std::uint32_t SampleRate;
  std::uint32_t Frames;
  std::uint16_t BitsPerSample;
};

Format FormatOf(const TWavParser& wav) {
  return {wav.WavHeader.Channels, wav.WavHeader.SampleRate, wav.SampleCount, wav.WavHeader.BitsPerSample};
}

// Samples of another width differ in their bytes, as a raw dump shows them.
void CompareFormats(const Format& original, const Format& converted) {
  if (original.Channels != converted.Channels || original.SampleRate != converted.SampleRate ||
      original.Frames != converted.Frames) {
    throw Different("channels, sample rate or length differ");
  }
  if (original.BitsPerSample != converted.BitsPerSample) throw Different("samples differ");
}

void CompareWithNcw(TWavParser& original, const std::string& name) {
  TNCWParser ncw;
  OriginalSamples samples(original);
  try {
    ncw.LoadFromFile(name);
    const TNCWHeader& h = ncw.Header;
    CompareFormats(FormatOf(original), {h.Channels, h.SampleRate, h.SampleCount, h.BitsPerSample});
    ncw.Decode(samples);
  } catch (const Different&) {
    throw;
  } catch (const std::exception& error) {
    const auto* known = dynamic_cast<const Error*>(&error);
    const std::string detail = known && !known->Detail().empty() ? "\n    " + known->Detail() : "";
    throw Different("zorvik could not decode it:\n    " + MessageOf(error) + detail);
  }
  samples.End();
}

void CompareWithWav(TWavParser& original, TWavParser& converted, const std::string& name) {
  converted.OpenFile(name);
  if (!converted.ParseHeader()) throw Different("cannot read " + FileNamePart(name) + ": " + converted.ErrorMessage);
  CompareFormats(FormatOf(original), FormatOf(converted));
  OriginalSamples samples(original);
  std::vector<std::uint8_t> piece(std::min<std::size_t>(kPiece, converted.DataSize));
  for (std::uint32_t left = converted.DataSize; left > 0;) {
    const std::uint32_t count = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(piece.size()));
    if (!converted.ReadDataPart(piece.data(), count)) {
      throw Different("cannot read " + FileNamePart(name) + ": " + converted.ErrorMessage);
    }
    samples.Take(piece.data(), count);
    left -= count;
  }
  samples.End();
}

std::vector<std::string> Lacking(const std::vector<std::string>& chunks, const std::vector<std::string>& held) {
  std::vector<std::string> lacking;
  for (const std::string& id : chunks) {
    if (std::find(held.begin(), held.end(), id) == held.end()) lacking.push_back(id);
  }
  return lacking;
}

}  // namespace

SampleComparison CompareSamples(const std::string& Original, const std::string& Counterpart) {
  SampleComparison result;
  TWavParser original;
  original.OpenFile(Original);
  if (!original.ParseHeader()) {
    result.Difference = "cannot read it: " + original.ErrorMessage;
    return result;
  }
  try {
    if (AsciiLower(ExtractExtension(Counterpart)) == ".ncw") {
      CompareWithNcw(original, Counterpart);
      result.NotCarried = original.UncarriedChunks;
    } else {
      TWavParser converted;
      CompareWithWav(original, converted, Counterpart);
      result.NotCarried = Lacking(original.UncarriedChunks, converted.UncarriedChunks);
    }
  } catch (const Different& difference) {
    result.Difference = difference.what();
  }
  return result;
}

}  // namespace zorvik
