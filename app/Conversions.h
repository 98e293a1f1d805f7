#pragma once
// The single-file conversions. Each writes into a temporary file beside the
// destination and gives it its final name only when the data is complete;
// a conversion that fails leaves no file of its own behind.

#include <cstdint>
#include <ostream>
#include <string>

#include "app/Settings.h"

namespace zorvik {

// True when the file was converted. False after printing why: the final name
// could not be given (the data then stays in the named temporary file).
// Errors of loading, decoding and writing are thrown.
bool ConvertNcwToWav(const std::string& Source, const std::string& Destination, const RunSettings& Settings,
                     std::ostream& Out);

// True when the file was converted. False after printing why the WAV file was
// rejected, or why the final name could not be given. Other errors are thrown.
bool ConvertWavToNcw(const std::string& Source, const std::string& Destination, const RunSettings& Settings,
                     std::ostream& Out);

using Conversion = bool (*)(const std::string& Source, const std::string& Destination, const RunSettings& Settings,
                            std::ostream& Out);

// The source extension, output extension and conversion of one direction.
struct ConversionKind {
  const char* SourceExt;
  const char* TargetExt;
  Conversion Convert;
};

// kWavToNcw: ".wav" to ".ncw"; any other value: ".ncw" to ".wav".
ConversionKind ConversionFor(std::uint8_t Direction);

// The WAV header the export writes, by the header mode and the file's format.
bool UseExtensibleHeader(std::uint8_t WavHeaderMode, std::uint16_t Channels, std::uint16_t BitsPerSample,
                         std::uint32_t SampleRate);

}  // namespace zorvik
