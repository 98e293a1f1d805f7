#pragma once
// What a run has made and not finished: its temporary files, each until it
// gets its final name, is deleted or is kept on purpose, and the directories
// it made for its outputs. When the run ends early (an error, a signal) they
// are removed: the files deleted, the directories removed while empty.
//
// Making, naming and deleting exclude that removal (not one another), so a
// file that has just got its final name is never removed, and once the
// removal has run for a signal nothing is made or named any more.

#include <shared_mutex>
#include <string>
#include <system_error>

#include "platform/FileSystem.h"

namespace zorvik {

// Creates a new, empty temporary file in Dir (which ends in a delimiter), as
// CreateUniqueTempFile does, and records it. Empty on failure, with *Failure
// set to the detail of an Error.
std::string CreateTemporaryFile(const std::string& Dir, std::string* Failure);

// Gives a recorded temporary file its final name: replacing a file of that
// name in one step with Replace, never replacing anything without it. Once
// renamed, the file is no longer recorded.
RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace);

// Deletes a recorded temporary file that will not be named.
void DeleteTemporaryFile(const std::string& Temp);

// Keeps a temporary file for good, under its temporary name (its data stays
// there when no final name could be given): it is no longer recorded.
void KeepTemporaryFile(const std::string& Temp);

// Creates one directory level for outputs, as CreateDirectoryLevel does, and
// records it when made.
bool CreateOutputDirectory(const std::string& Dir, std::string* Failure);

// Held by anything else that makes a file (a writer that creates its output
// anew under the temporary name), so that nothing is made after the removal.
[[nodiscard]] std::shared_lock<std::shared_mutex> HoldFileCreation();

// Remembers the first failure the system reported while a recorded temporary
// file was written; WriteFailure tells it (empty when there was none), for
// the report of the error it caused.
void NoteWriteFailure(const std::string& Name, const std::error_code& Reason);
std::error_code WriteFailure(const std::string& Temp);

// At an early end: deletes every recorded temporary file and removes the
// recorded directories that are empty, deepest first.
void RemoveUnfinishedWork();

// The same when a signal ends the process. Afterwards nothing is made,
// named or deleted through this module any more: callers wait for the end.
void RemoveUnfinishedWorkForGood();

}  // namespace zorvik
