/*
 * Runs one conversion in either direction and reports it as a ConversionOutcome. The source is
 * parsed or loaded first, and only then does Fill hand over an output stream for the codec to
 * write to. WAV to NCW turns two kinds of exception into rejections, while NCW to WAV catches
 * nothing, so its failures reach the caller as exceptions. The Stream overloads wrap their target
 * and take the same path.
 */
#include "bridge/Conversion.h"

#include <utility>

#include "codec/EncodingMismatch.h"
#include "codec/NCWParser3.h"
#include "codec/Pcm.h"
#include "wav/ChunkIds.h"
#include "wav/WAVParser3.h"

namespace zorvik {

namespace {

// Converted and both byte counts keep their defaults, false and 0.
ConversionOutcome Rejected(std::string problem, std::string detail) {
  ConversionOutcome outcome;
  outcome.Rejection = {std::move(problem), std::move(detail)};
  return outcome;
}

ConversionOutcome Converted(std::uint64_t read, std::uint64_t written) {
  ConversionOutcome outcome;
  outcome.Converted = true;
  outcome.BytesRead = read;
  outcome.BytesWritten = written;
  return outcome;
}

// An output that exists already.
class StreamOutput final : public ConversionOutput {
 public:
  explicit StreamOutput(Stream& stream) : stream_(stream) {}
  void Fill(const std::function<void(Stream&)>& Write) override { Write(stream_); }

 private:
  // Borrowed, not owned: the stream must outlive this wrapper.
  Stream& stream_;
};

}  // namespace

ConversionOutcome RejectedWav(const std::string& Reason) {
  return Rejected("is not a correct WAV file", "WAVPARSER: " + Reason);
}

std::string NotCarriedWarning(const std::string& Source, const std::vector<std::string>& Chunks) {
  return "WARNING: '" + Source + "': chunks not carried into the NCW: " + QuotedChunkIds(Chunks);
}

// Any mode other than the two fixed ones is treated as automatic. There, 2 channels of 16 bits at
// 44100 Hz get the standard header, and the same at 48000 Hz the extensible one.
bool UseExtensibleHeader(std::uint8_t WavHeaderMode, std::uint16_t Channels, std::uint16_t BitsPerSample,
                         std::uint32_t SampleRate) {
  if (WavHeaderMode == kStandardHeader) return false;
  if (WavHeaderMode == kExtensibleHeader) return true;
  return Channels > 2 || BitsPerSample > 16 || SampleRate > 44100;
}

// Both directions stream: blocks go from the source straight into the
// output, so no conversion holds a whole file in memory.
ConversionOutcome ConvertWavToNcw(std::unique_ptr<Stream> Source, ConversionOutput& Output,
                                  const ConversionOptions& Options) {
  // Taken before the move below, which leaves Source null.
  const std::uint64_t read = Source ? Source->Size() : 0;
  TWavParser wav;
  wav.OpenStream(std::move(Source));
  if (!wav.ParseHeader()) return RejectedWav(wav.ErrorMessage);
  TNCWParser ncw;
  ncw.Threads = Options.Threads;
  std::uint64_t written = 0;
  // These exceptions come out of Fill, when the output may already be partly written, so a
  // rejection here does not mean that no output was made.
  try {
    Output.Fill([&](Stream& output) {
      ncw.Encode(wav, output);
      written = output.Size();
    });
  } catch (const SampleReadError& e) {
    return RejectedWav(e.what());
  } catch (const EncodingMismatch& mismatch) {
    return Rejected("was not converted: its NCW did not decode to the same samples", mismatch.what());
  }
  ConversionOutcome outcome = Converted(read, written);
  // Only a successful outcome lists these chunks; the parser is local, so its list can be moved
  // out.
  outcome.UncarriedChunks = std::move(wav.UncarriedChunks);
  return outcome;
}

ConversionOutcome ConvertNcwToWav(std::unique_ptr<Stream> Source, ConversionOutput& Output,
                                  const ConversionOptions& Options) {
  const std::uint64_t read = Source ? Source->Size() : 0;
  TNCWParser ncw;
  ncw.Threads = Options.Threads;
  // Loading comes before Fill, so a source that throws here leaves no output begun, and the header
  // fields read below are filled in.
  ncw.LoadFromStream(std::move(Source));
  const TNCWHeader& h = ncw.Header;
  const bool extensible = UseExtensibleHeader(Options.WavHeaderMode, h.Channels, h.BitsPerSample, h.SampleRate);
  std::uint64_t written = 0;
  Output.Fill([&](Stream& output) {
    if (extensible) {
      ncw.SaveToWavExtensible(output);
    } else {
      ncw.SaveToWav(output);
    }
    // Read inside the callback, the only place where the output stream is in reach.
    written = output.Size();
  });
  return Converted(read, written);
}

ConversionOutcome ConvertWavToNcw(std::unique_ptr<Stream> Source, Stream& Output, const ConversionOptions& Options) {
  StreamOutput output(Output);
  return ConvertWavToNcw(std::move(Source), output, Options);
}

ConversionOutcome ConvertNcwToWav(std::unique_ptr<Stream> Source, Stream& Output, const ConversionOptions& Options) {
  StreamOutput output(Output);
  return ConvertNcwToWav(std::move(Source), output, Options);
}

}  // namespace zorvik
