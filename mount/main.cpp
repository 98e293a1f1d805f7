// zorvik-mount SOURCE_DIR MOUNT_POINT [options]: the NCW files below a folder
// seen as WAV files by every program, through a read-only FUSE file system.

#include <iostream>
#include <string>
#include <vector>

#include "mount/FuseLayer.h"
#include "mount/MountOptions.h"
#include "mount/MountedTree.h"
#include "platform/DirectoryEnumeration.h"
#include "platform/FileSystem.h"
#include "platform/MemoryReuse.h"
#include "platform/Paths.h"
#include "platform/ProgramArguments.h"

namespace {

using zorvik::mount::MountOptions;

constexpr const char* kFuseDevice = "/dev/fuse";

// The daemon leaves the current directory, so every name is made absolute.
std::string Absolute(const std::string& name) {
  std::string path = name.starts_with("/") ? name : zorvik::AddTrailingDelimiter(zorvik::CurrentDirectory()) + name;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Why the mount cannot be made, in words for the user; empty when it can.
std::string Refusal(const MountOptions& options) {
  if (!zorvik::EntryExists(options.SourceDir)) return "SOURCE_DIR " + options.SourceDir + " does not exist";
  if (!zorvik::DirectoryExists(options.SourceDir)) return "SOURCE_DIR " + options.SourceDir + " is not a folder";
  if (!zorvik::DirectoryExists(options.MountPoint)) {
    return "MOUNT_POINT " + options.MountPoint + " is not a folder: make an empty one to mount on";
  }
  std::vector<zorvik::ListedName> names;
  std::error_code reason;
  if (!zorvik::ListDirectory(options.MountPoint, names, reason)) {
    return "MOUNT_POINT " + options.MountPoint + " cannot be read: " + reason.message();
  }
  if (!names.empty()) return "MOUNT_POINT " + options.MountPoint + " is not an empty folder";
  if (!zorvik::EntryExists(kFuseDevice)) {
    return std::string(kFuseDevice) +
           " is missing: this system offers no FUSE (load the kernel's module with modprobe fuse, or, in a "
           "container, give it the device)";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  MountOptions options;
  const std::string error = zorvik::mount::ParseMountOptions(zorvik::ProgramArguments(argc, argv), options);
  if (!error.empty()) {
    std::cerr << "zorvik-mount: " << error << "\n";
    return 2;
  }
  if (options.Help) {
    std::cout << zorvik::mount::kMountUsage;
    return 0;
  }
  if (options.Version) {
    std::cout << "zorvik-mount " << ZORVIK_MOUNT_VERSION << "\n";
    return 0;
  }
  options.SourceDir = Absolute(options.SourceDir);
  options.MountPoint = Absolute(options.MountPoint);
  if (const std::string refusal = Refusal(options); !refusal.empty()) {
    std::cerr << "zorvik-mount: " << refusal << "\n";
    return 1;
  }
  // Decoded spans (MiB each) come and go on many threads; the pieces kept
  // (128 KiB) stay below the limit.
  zorvik::HandLargeBlocksBack(1 << 20);
  zorvik::mount::MountLog log;
  zorvik::mount::MountedTree tree(options.SourceDir, options.WavHeaderMode, options.CacheMiB << 20, log);
  return zorvik::mount::ServeMount(options, tree);
}
