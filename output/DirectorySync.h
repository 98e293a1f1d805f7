#pragma once
// A new entry in a directory (an output's final name, a directory made for
// outputs) is on stable storage only once its directory has been synced.
// The directories a run makes entries in are noted in the run's ledger and
// synced in batches: all noted ones together as soon as an entry is made in
// a directory not noted yet, and the rest at the end of the run. A tree of
// outputs thus costs a sync per directory, not one per file. Every output's
// data is synced before it is named, so a power cut at any moment leaves the
// old state or the complete output under its name; the batch only decides
// which finished outputs of the run it may take back: those in the
// directories noted.
//
// On a file system that commits all at once (XFS, ext4, ext2) no directory
// is synced: the next commit makes every entry made before it durable, in
// whatever directory (Durability), and the end of the run commits once.

#include <string>

#include "platform/FileSystem.h"

namespace zorvik {

// Notes that an entry was made in the directory Dir (empty: the current
// directory), after syncing the noted directories when Dir is not one of
// them. False when a sync failed, with *Failure (when given) set.
bool NoteEntryMadeIn(const std::string& Dir, FileFailure* Failure = nullptr);

// Syncs every noted directory, and commits the file systems that hold
// entries not committed yet; false as NoteEntryMadeIn. Any thread may call
// it, also while others note entries.
bool SyncNotedDirectories(FileFailure* Failure = nullptr);

}  // namespace zorvik
