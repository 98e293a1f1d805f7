#pragma once
// The command line of zorvik-mount: SOURCE_DIR MOUNT_POINT [options], in the
// form mount(8) also uses for an /etc/fstab line (-o with a list).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/Conversion.h"

namespace zorvik::mount {

struct MountOptions {
  std::string SourceDir;
  std::string MountPoint;
  std::uint8_t WavHeaderMode = kStandardHeader;  // -o whs, whe, wha as the program's -whs, -whe, -wha
  std::size_t CacheMiB = 64;                     // -o cache=MIB
  bool Foreground = false;                       // -f
  bool Debug = false;                            // -d: FUSE's own trace, in the foreground
  bool SingleThread = false;                     // -s
  bool AllowOther = false;                       // -o allow_other
  bool DirectIo = false;                         // -o direct_io: no page cache in the kernel
  std::vector<std::string> MountFlags;           // other -o entries, handed to FUSE
  bool Help = false;
  bool Version = false;
};

// Fills Options from the arguments after the program's name; an error text
// (for "zorvik-mount: " + text) when they are not understood.
std::string ParseMountOptions(const std::vector<std::string>& Arguments, MountOptions& Options);

extern const char* const kMountUsage;

}  // namespace zorvik::mount
