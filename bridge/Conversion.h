#pragma once
// One file's conversion, the same in every front end: from a source stream
// to an output, with no files and nothing printed. The program runs it into
// a temporary file, the page into its storage, the library into memory or
// a file; each says what the outcome means in its own way.
//
// Errors of loading, decoding and writing are thrown (zorvik::Error, and
// what the streams' owners throw). A source the conversion refuses for
// what it holds is an outcome, not an error: a WAV file the reader rejects
// or cannot read to its end, and a WAV file whose NCW does not decode to
// the samples it was coded from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace zorvik {

inline constexpr std::uint8_t kWavToNcw = 1;
inline constexpr std::uint8_t kNcwToWav = 2;

// The WAV header an NCW file is exported with (-whs, -whe, -wha).
inline constexpr std::uint8_t kStandardHeader = 0;
inline constexpr std::uint8_t kExtensibleHeader = 1;
inline constexpr std::uint8_t kAutomaticHeader = 2;

struct ConversionOptions {
  std::uint8_t WavHeaderMode = kStandardHeader;
  // The codec's threads: 0 as many as the machine runs at once.
  unsigned Threads = 0;
};

// Why a source was not converted, in the words of the two lines that say
// so: "ERROR: SOURCE " + Problem, then Detail.
struct RejectionLines {
  std::string Problem;
  std::string Detail;
};

struct ConversionOutcome {
  bool Converted = false;
  RejectionLines Rejection;        // when not converted
  std::uint64_t BytesRead = 0;     // the source's size
  std::uint64_t BytesWritten = 0;  // the output's size
  // The identifiers of the source's chunks the output does not carry, each
  // once, in the order found.
  std::vector<std::string> UncarriedChunks;
};

// Where the converted data goes. Fill is called once, when the source has
// been accepted (a rejected WAV file makes no output): it makes the output
// and runs Write on it. What Write throws passes through.
class ConversionOutput {
 public:
  virtual ~ConversionOutput() = default;
  virtual void Fill(const std::function<void(Stream&)>& Write) = 0;
};

ConversionOutcome ConvertWavToNcw(std::unique_ptr<Stream> Source, ConversionOutput& Output,
                                  const ConversionOptions& Options);
ConversionOutcome ConvertNcwToWav(std::unique_ptr<Stream> Source, ConversionOutput& Output,
                                  const ConversionOptions& Options);
// The same into a stream that exists already.
ConversionOutcome ConvertWavToNcw(std::unique_ptr<Stream> Source, Stream& Output, const ConversionOptions& Options);
ConversionOutcome ConvertNcwToWav(std::unique_ptr<Stream> Source, Stream& Output, const ConversionOptions& Options);

// The outcome for a WAV source refused for Reason, in the reader's words
// (one that could not be opened, say).
ConversionOutcome RejectedWav(const std::string& Reason);

// The warning for the chunks of Source its NCW file does not carry (an
// outcome's UncarriedChunks, not empty), in one line:
// "WARNING: 'SOURCE': chunks not carried into the NCW: 'LIST', 'smpl'".
std::string NotCarriedWarning(const std::string& Source, const std::vector<std::string>& Chunks);

// The WAV header the export writes, by the header mode and the file's format.
bool UseExtensibleHeader(std::uint8_t WavHeaderMode, std::uint16_t Channels, std::uint16_t BitsPerSample,
                         std::uint32_t SampleRate);

}  // namespace zorvik
