#pragma once
// The only part of the mount that speaks FUSE: it mounts a MountedTree,
// serves the kernel's requests until the file system is unmounted or the
// process gets SIGTERM, SIGINT or SIGHUP, and unmounts.

#include "mount/MountOptions.h"
#include "mount/MountedTree.h"

namespace zorvik::mount {

// The exit code: 0 after a clean unmount, 1 when mounting failed (said on
// standard error).
int ServeMount(const MountOptions& Options, MountedTree& Tree);

}  // namespace zorvik::mount
