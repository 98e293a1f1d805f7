#pragma once
// How an output's data, and then its name, get onto stable storage, by the
// file system they lie on (doc/durability.md says why):
//   memory (tmpfs): there is no disk, nothing is synced;
//   one commit for all files (XFS and ext4 with its journal commit the
//     journal; ext2 and ext4 without a journal sync the whole file system):
//     with a journal each output's data is written out as it is finished,
//     without a flush; without one the sync writes it all out itself. One
//     commit makes every output finished until then durable at once, and
//     with them every name and directory made before the commit; so a batch
//     of outputs costs one flush, and their names need no directory sync of
//     their own. A worker commits a batch that is due while the others go
//     on; the thread that names the outputs commits only when an output it
//     is to name is not covered yet;
//   any other (btrfs, network and user-space file systems): each output's
//     data is synced on its own as it is finished, and each directory that
//     got names is synced (DirectorySync).
// Either way no output is named before its data is durable.

#include <cstdint>
#include <string>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

// Counts an output as being written from its making until End (or its
// end): a batch waits for outputs still being written to join it.
class OutputInProgress {
 public:
  OutputInProgress();
  ~OutputInProgress() { End(); }
  OutputInProgress(const OutputInProgress&) = delete;
  OutputInProgress& operator=(const OutputInProgress&) = delete;
  void End();

 private:
  bool ended_ = false;
};

// What finishing an output's data left to do before it may be named.
struct DataState {
  std::string Dir;               // its directory, where a commit is made
  FileSystemKind Kind = FileSystemKind::kOther;
  std::uint64_t FileSystem = 0;  // the file system's FileSystemInfo::Id
  std::uint64_t Ticket = 0;      // finished as the Ticket-th of that file
                                 // system; 0 when already durable
};

// Puts the data of a complete output in Dir (where it is to be named, as a
// file without a name when Nameless) on its way to stable storage, as the
// file system asks. False when the stream failed; its Failure says why.
bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State);

// Makes the data durable unless a commit did already. A commit waits for a
// batch: until the outputs still being written are finished, or the batch
// is due (old or large enough), so that a slow run still names its outputs
// soon. False when the commit failed, with *Failure set to the
// directory and the system's reason.
bool MakeDataDurable(const DataState& State, FileFailure* Failure);

// Notes an entry made in Dir (empty: the current directory) when Dir lies
// on a file system that commits all at once, whose next commit makes it
// durable; false for any other, whose directory is to be synced.
bool NoteEntryInJournal(const std::string& Dir);

// True when outputs made in Dir (or, while it does not exist, in the
// nearest directory above it that does) are made durable by commits that
// serve batches of outputs.
bool CommitsBatchesIn(const std::string& Dir);

// Commits every file system that holds entries noted and not committed yet;
// false when a commit failed, with *Failure (when given) set. Any thread may
// call it, also while others work.
bool CommitNotedEntries(FileFailure* Failure = nullptr);

}  // namespace zorvik
