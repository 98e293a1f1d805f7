#pragma once
// What a run has made and not finished: its temporary files, each until it
// gets its final name, is deleted or is kept on purpose, and the directories
// it made for its outputs. When the run ends early (an error, a signal) they
// are removed: the files deleted, the directories removed while empty; the
// outputs that have their final names are put on stable storage
// (DirectorySync). Files without a name need no removal: the system drops
// them with the process.
//
// Making, naming and deleting exclude that removal (not one another), so a
// file that has just got its final name is never removed, and once the
// removal has run for a signal nothing is made or named any more.

#include <memory>
#include <string>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

// Creates a new, empty file for an output in Dir (which ends in a delimiter)
// and opens it, as FileStream::CreateTemporary does: without a name where
// the system allows it (Name left empty), else under a temporary Name, which
// is recorded. Null on failure, with *Failure set to the detail of an Error.
std::unique_ptr<FileStream> CreateTemporaryFile(const std::string& Dir, std::string& Name, std::string* Failure);

// Gives a file without a name a temporary Name in Dir, recorded as any
// temporary file; false on failure, with *Failure set as above.
bool LinkTemporaryFile(FileStream& File, const std::string& Dir, std::string& Name, std::string* Failure);

// Gives a file without a name its final Name, never replacing an entry;
// kFailed sets *Reason (when given) to the system's reason.
RenameOutcome LinkFinalName(FileStream& File, const std::string& Name, std::error_code* Reason = nullptr);

// Gives a recorded temporary file its final name: replacing a file of that
// name in one step with Replace, never replacing anything without it. Once
// renamed, the file is no longer recorded. kFailed sets *Reason as above.
RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace,
                                  std::error_code* Reason = nullptr);

// Deletes a recorded temporary file that will not be named.
void DeleteTemporaryFile(const std::string& Temp);

// Keeps a temporary file for good, under its temporary name (its data stays
// there when no final name could be given): it is no longer recorded.
void KeepTemporaryFile(const std::string& Temp);

// Creates one directory level for outputs, as CreateDirectoryLevel does, and
// records it when made; its entry in the parent is noted for a sync
// (DirectorySync), and a failure of that sync is a failure too.
bool CreateOutputDirectory(const std::string& Dir, std::string* Failure);

// At an early end: deletes every recorded temporary file and removes the
// recorded directories that are empty, deepest first; then syncs the noted
// directories, whatever the outcome.
void RemoveUnfinishedWork();

// At the normal end of a run: removes the recorded directories that stayed
// empty (their outputs could not be written, on a full disk say), deepest
// first. Their removal is not synced: should a power cut bring one back, it
// is empty, as it was made.
void RemoveDirectoriesLeftEmpty();

// The same as RemoveUnfinishedWork when a signal ends the process.
// Afterwards nothing is made, named or deleted through this module any more:
// callers wait for the end.
void RemoveUnfinishedWorkForGood();

}  // namespace zorvik
