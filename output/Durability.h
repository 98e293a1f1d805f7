#pragma once
// How an output's data gets onto stable storage before the output is named,
// by the file system it lies on (doc/durability.md says why):
//   memory (tmpfs): there is no disk, nothing is synced;
//   one journal (ext4, XFS): each output's data is written out as it is
//     finished, without a flush; before an output is named, one commit of
//     the journal makes every output written out until then durable at
//     once, so a batch of outputs costs one flush;
//   any other: each output's data is synced on its own as it is finished.
// Either way no output is named before its data is durable.

#include <cstdint>
#include <string>

#include "platform/FileStream.h"

namespace zorvik {

// What finishing an output's data left to do before it may be named.
struct DataState {
  std::string Dir;              // its directory, where a journal commit is made
  std::uint64_t FileSystem = 0;  // the file system's FileSystemInfo::Id
  std::uint64_t Ticket = 0;      // written out as the Ticket-th of that file
                                 // system; 0 when already durable
};

// Puts the data of a complete output in Dir (where it is to be named, as a
// file without a name when Nameless) on its way to stable storage, as the
// file system asks. False when the stream failed; its Failure says why.
bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State);

// Makes the data durable unless that happened already: commits the journal
// when no commit made after the output was written out has run yet. Throws
// "Can't write file" with the directory and the system's reason when the
// commit fails.
void MakeDataDurable(const DataState& State);

}  // namespace zorvik
