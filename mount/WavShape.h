#pragma once
// How the WAV file of one NCW file looks: the header `zorvik -n2w` writes
// for it under the mount's header choice, and where the frames lie.

#include <cstdint>
#include <vector>

#include "zorvik.h"

namespace zorvik::mount {

struct WavShape {
  zorvik_format Format{};
  std::vector<std::uint8_t> Header;  // 44 or 68 bytes
  std::uint32_t FrameBytes = 0;

  std::uint64_t DataSize() const { return Format.frames * FrameBytes; }
  std::uint64_t Size() const { return Header.size() + DataSize(); }
};

// The shape of a file of this format under WavHeaderMode (kStandardHeader,
// kExtensibleHeader or kAutomaticHeader). Throws zorvik::Error when the
// program would refuse to write it (its data too large for a WAV header).
WavShape ShapeOf(const zorvik_format& Format, std::uint8_t WavHeaderMode);

}  // namespace zorvik::mount
