#pragma once
// The WAV header the export writes in front of a file's frames, on its own:
// for a reader that serves a WAV file's bytes without writing the file.

#include <cstdint>
#include <vector>

#include "codec/NCWFormat.h"

namespace zorvik {

// The bytes of the decoded frames of an NCW file with this header, refused
// ("NCWPARSER: Sample data too large for a WAV file") when a WAV header of
// HeaderBytes could not state them.
std::uint32_t WavDataSize(const TNCWHeader& Header, std::uint32_t HeaderBytes);

// The 44-byte standard or 68-byte extensible header that SaveToWav or
// SaveToWavExtensible writes for this header; refused as WavDataSize.
std::vector<std::uint8_t> WavHeaderBytes(const TNCWHeader& Header, bool Extensible);

}  // namespace zorvik
