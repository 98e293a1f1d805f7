#pragma once
// The files the process may have open at once, and what to do when it has
// as many open as it may.

#include <cstddef>

namespace zorvik {

// The process's limit of open files. The first call raises the soft limit
// to the hard one, as is common practice for a program that opens many
// files: the soft limit is a default, not a choice of the user's.
std::size_t OpenFileLimit();

// Opens with open() (a system call giving a descriptor, or -1 with errno
// set); while the process has too many files open, waits for one of its
// files to close and tries again, for a few seconds at most. Its result.
template <class Open>
int OpenWhenADescriptorIsFree(Open open);

// Called after each close of a file, to wake those waiting above.
void NoteFileClosed();

// Waits until a file closes or a while has passed; false once waiting has
// taken too long for the open at hand (Waits: how often it waited before).
bool WaitForAClose(unsigned Waits);

}  // namespace zorvik

#include <cerrno>

namespace zorvik {

template <class Open>
int OpenWhenADescriptorIsFree(Open open) {
  for (unsigned waits = 0;; ++waits) {
    const int fd = open();
    if (fd >= 0 || errno != EMFILE || !WaitForAClose(waits)) return fd;
  }
}

}  // namespace zorvik
