#pragma once
// File-system services of the operating system, as the rest of the program
// needs them. No other module calls the operating system for these.

#include <cstdint>
#include <string>
#include <system_error>

namespace zorvik {

// True when the name denotes an existing regular file (links followed). A
// directory, FIFO, socket or device is not a file.
bool FileExists(const std::string& name);

// True when the name denotes an existing directory (links followed).
bool DirectoryExists(const std::string& name);

// True when both names lead to one and the same existing entry (links
// followed), such as a file and a link to it.
bool SameFile(const std::string& a, const std::string& b);

// True when an entry of the name exists, of any kind: a link is an entry,
// also one that leads nowhere.
bool EntryExists(const std::string& name);

// What a name denotes, links followed, before anything opens it: opening a
// FIFO for reading would wait for a writer.
enum class FileState {
  kRegularFile,
  kMissing,     // no entry, or a link that leads nowhere
  kDirectory,
  kNotRegular,  // a FIFO, socket or device
  kUnknown,     // the system would not say (a link loop, access refused)
};

struct FileCheck {
  FileState State = FileState::kMissing;
  // Why it cannot be read: for kNotRegular "not a regular file" (an
  // UnusableFile reason), for kUnknown the system's.
  std::error_code Reason;
};

FileCheck CheckFile(const std::string& name);

// The current directory of the process, without a trailing delimiter.
std::string CurrentDirectory();

// A failure the system reported for a file or directory the caller did not
// name itself: which one it was, and the system's reason.
struct FileFailure {
  std::string Path;
  std::error_code Reason;
};

// Creates one directory level; false when it could not be created, with
// *reason (when given) set to the system's reason.
bool CreateDirectoryLevel(const std::string& name, std::error_code* reason = nullptr);

// Removes a file; false when it could not be removed.
bool DeleteFileName(const std::string& name);

// Removes a directory only when it is empty; false when it was not removed.
bool RemoveEmptyDirectory(const std::string& name);

// Renames a file, replacing an existing file of the new name in one step, so
// that there is never a moment when neither exists. On failure *reason (when
// given) holds the system's reason.
bool RenameReplacing(const std::string& from, const std::string& to, std::error_code* reason = nullptr);

enum class RenameOutcome {
  kRenamed,
  kNameTaken,  // an entry of the new name exists
  kFailed,     // any other reason
};

// Renames a file only when no entry of the new name exists; never replaces
// one, not even one that appeared an instant before. kFailed sets *reason
// (when given) to the system's reason.
RenameOutcome RenameNoReplace(const std::string& from, const std::string& to, std::error_code* reason = nullptr);

// Puts the entries of a directory (empty: the current one) on stable storage,
// so that names made in it, and the files they lead to, survive a power cut.
// On Windows the renames above do that themselves. False when the system
// failed, with *failure (when given) set to the directory and the reason.
bool SyncDirectory(const std::string& dir, FileFailure* failure = nullptr);

// What a file system does with data handed to it, as far as making it
// durable goes.
enum class FileSystemKind {
  kMemory,      // nothing to put on a disk (tmpfs, ramfs)
  kOneJournal,  // one journal for all files: committing it for one file
                // commits every change made before (XFS, ext4 with its
                // journal)
  kWholeSync,   // no journal, but one sync of the whole file system writes
                // every file's data and inode, every directory, and then
                // flushes the disk (ext2, ext4 made without a journal)
  kOther,       // each file is made durable on its own (btrfs logs per
                // file, network and user-space file systems promise nothing
                // more)
};

// True for the kinds where one commit (CommitFileSystem) makes every change
// made before it durable, for all files at once.
constexpr bool CommitsAllAtOnce(FileSystemKind kind) {
  return kind == FileSystemKind::kOneJournal || kind == FileSystemKind::kWholeSync;
}

struct FileSystemInfo {
  FileSystemKind Kind = FileSystemKind::kOther;
  std::uint64_t Id = 0;  // tells the file systems of the process apart
};

// The file system the directory dir (empty: the current one) lies on; kOther
// when the system cannot tell.
FileSystemInfo DescribeFileSystem(const std::string& dir);

// On a file system that CommitsAllAtOnce, from the directory dir on it: makes
// every change made before durable, with the data of every file written out
// before (see FileStream::WriteOut). With one journal a new file without a
// name is made in dir, synced and dropped, which commits the journal; else
// the whole file system is synced. False with the system's reason when that
// could not be done.
bool CommitFileSystem(const std::string& dir, FileSystemKind kind, std::error_code& reason);

}  // namespace zorvik
