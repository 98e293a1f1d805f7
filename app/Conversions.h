#pragma once
// The single-file conversions. Each writes into a temporary file beside the
// destination and gives it its final name only when the data is complete;
// a conversion that fails leaves no file of its own behind.
//
// A conversion has two steps. Preparing does the work up to the final name,
// prints nothing, and may run on any thread; finishing names the output, or
// says why there is none, and runs where the output is printed, in order.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "app/Settings.h"
#include "bridge/Conversion.h"

namespace zorvik {

class OutputFile;

// A conversion prepared up to its final name: the converted data in a
// temporary file (deleted with this object unless finishing names it), or
// why the source was rejected.
class PreparedConversion {
 public:
  PreparedConversion(std::unique_ptr<OutputFile> output, ConversionOutcome outcome);
  explicit PreparedConversion(ConversionOutcome rejected);
  PreparedConversion(PreparedConversion&&) noexcept;
  PreparedConversion& operator=(PreparedConversion&&) noexcept;
  ~PreparedConversion();

  std::unique_ptr<OutputFile> Output;  // null when the source was rejected
  ConversionOutcome Outcome;
};

// Errors of loading, decoding and writing are thrown.
PreparedConversion PrepareNcwToWav(const std::string& Source, const std::string& Destination,
                                   const RunSettings& Settings);
// A WAV file the reader rejects, or cannot read to its end, gives a
// rejection, and so does an NCW file that does not decode to the samples it
// was coded from. Other errors are thrown.
PreparedConversion PrepareWavToNcw(const std::string& Source, const std::string& Destination,
                                   const RunSettings& Settings);

using Preparation = PreparedConversion (*)(const std::string& Source, const std::string& Destination,
                                           const RunSettings& Settings);

// True when the file was converted. False after printing why not: the
// source was rejected, or the final name could not be given (the data then
// stays in the named temporary file).
bool FinishConversion(PreparedConversion& Prepared, const std::string& Source, const RunSettings& Settings,
                      std::ostream& Out);

// The source extension, output extension and conversion of one direction.
struct ConversionKind {
  const char* SourceExt;
  const char* TargetExt;
  Preparation Prepare;
};

// kWavToNcw: ".wav" to ".ncw"; any other value: ".ncw" to ".wav".
ConversionKind ConversionFor(std::uint8_t Direction);

}  // namespace zorvik
