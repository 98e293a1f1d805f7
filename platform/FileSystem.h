#pragma once
// File-system services of the operating system, as the rest of the program
// needs them. No other module calls the operating system for these.

#include <string>

namespace zorvik {

// True when the name denotes an existing regular file (links followed). A
// directory, FIFO, socket or device is not a file.
bool FileExists(const std::string& name);

// True when the name denotes an existing directory (links followed).
bool DirectoryExists(const std::string& name);

// The current directory of the process, without a trailing delimiter.
std::string CurrentDirectory();

// Creates one directory level; false when it could not be created, with
// *failure (when given) set to the detail of an Error: the name and the
// system's reason.
bool CreateDirectoryLevel(const std::string& name, std::string* failure = nullptr);

// Removes a file; false when it could not be removed.
bool DeleteFileName(const std::string& name);

// Removes a directory only when it is empty; false when it was not removed.
bool RemoveEmptyDirectory(const std::string& name);

// Renames a file, replacing an existing file of the new name in one step, so
// that there is never a moment when neither exists.
bool RenameReplacing(const std::string& from, const std::string& to);

enum class RenameOutcome {
  kRenamed,
  kNameTaken,  // an entry of the new name exists
  kFailed,     // any other reason
};

// Renames a file only when no entry of the new name exists; never replaces
// one, not even one that appeared an instant before.
RenameOutcome RenameNoReplace(const std::string& from, const std::string& to);

// Puts the entries of a directory (empty: the current one) on stable storage,
// so that names made in it, and the files they lead to, survive a power cut.
// On Windows the renames above do that themselves. False when the system
// failed, with *failure (when given) set as by CreateDirectoryLevel.
bool SyncDirectory(const std::string& dir, std::string* failure = nullptr);

}  // namespace zorvik
