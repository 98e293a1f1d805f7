#pragma once
// Whether a converted file holds the samples of its original WAV file: the
// same channels, sample rate and length, and every sample byte equal, an NCW
// file decoded by the codec itself as the program decodes it. Headers may
// differ; the chunks of the original that the converted file does not hold
// are named, for an NCW file all of them.

#include <string>
#include <vector>

namespace zorvik {

struct SampleComparison {
  // Empty when the samples are equal; else what differs, in words (a
  // decoder's message goes on lines of its own below).
  std::string Difference;
  // The identifiers of the original's chunks that the converted file lacks,
  // in the original's order; left empty when the samples differ.
  std::vector<std::string> NotCarried;
};

// Original is a WAV file; Counterpart an NCW file (by its extension, in any
// letter case) or a WAV file, which carries a chunk when it holds one of the
// same identifier.
SampleComparison CompareSamples(const std::string& Original, const std::string& Counterpart);

}  // namespace zorvik
