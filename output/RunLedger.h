#pragma once
// What a run has not finished, in one ledger for the whole process: the
// temporary names of its outputs (each until it gets its final name, is
// deleted or is kept on purpose), the directories it made for its outputs,
// the directories whose new entries are still to be synced, and, per file
// system that commits all at once, the batch of outputs whose data waits
// for a commit and the entries no commit covered yet. When the run ends
// early (an error, a signal) its unfinished work is removed: the temporary
// files deleted, the directories removed while empty; the outputs that have
// their final names are put on stable storage. Files without a name need no
// removal: the system drops them with the process.
//
// Only the output object (OutputFile) and the run's end use the ledger.
// Making, naming and deleting exclude the removal (not one another), so a
// file that has just got its final name is never removed, and once the
// removal has run for a signal nothing is made or named any more.
//
// Lock order: a thread that holds one of these takes only those below it.
//   1. removal     shared by every making, naming and deleting; held alone
//                  by the removal (for good after a signal)
//   2. syncing     held while the noted directories are synced, so that an
//                  entry noted meanwhile waits for the batch it may join
//   3. committing  one data commit at a time: a commit that waited for
//                  another is often no longer needed
//   4. records     guards every record below; held only briefly, never
//                  through a system call

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

// Per file system that commits all at once: the outputs finished and how
// many of them the last commit covered, the bytes finished since and when
// the first of them was finished, a commit's failure not reported yet, and
// the entries (names, directories) made in it that no commit covered yet,
// with the directory of the last.
struct CommitBatch {
  FileSystemKind Kind = FileSystemKind::kOther;
  std::uint64_t Finished = 0;
  std::uint64_t Committed = 0;
  std::uint64_t BytesNotCommitted = 0;
  std::chrono::steady_clock::time_point Opened;
  FileFailure Failed;
  std::uint64_t LastEntry = 0;  // its number among all entries; 0: none
  std::string EntryDir;
};

struct RunLedger {
  std::shared_mutex removal;
  std::mutex syncing;
  std::mutex committing;
  std::mutex records;

  // Temporary files not yet named, deleted or kept.
  std::set<std::string> temporary_names;
  // Directories this run made. Threads record them in the order their calls
  // end, which may put a child before its parent.
  std::vector<std::string> made_directories;
  // Directories with new entries not synced yet, on file systems that do
  // not commit all at once.
  std::set<std::string> directories_to_sync;

  // Outputs being written, from their making to the end of their data: a
  // batch waits for them to join it.
  unsigned outputs_in_progress = 0;
  std::condition_variable batch_grew;
  std::uint64_t entries = 0;  // entries noted on file systems that commit all at once
  std::map<std::string, FileSystemInfo> file_system_by_directory;
  std::map<std::uint64_t, CommitBatch> batches;  // by FileSystemInfo::Id
};

// The process's ledger. Never destroyed: the thread that takes signals may
// still need it while the process exits.
RunLedger& TheRunLedger();

// Creates a new, empty file for an output in Dir (which ends in a delimiter)
// and opens it, as FileStream::CreateTemporary does: without a name where
// the system allows it (Name left empty), else under a temporary Name, which
// is recorded. Null on failure, with *Failure set.
std::unique_ptr<FileStream> CreateTemporaryFile(const std::string& Dir, std::string& Name, FileFailure* Failure);

// Gives a file without a name a temporary Name in Dir, recorded as any
// temporary file; false on failure, with *Failure set.
bool LinkTemporaryFile(FileStream& File, const std::string& Dir, std::string& Name, FileFailure* Failure);

// Gives a file without a name its final Name, never replacing an entry;
// kFailed sets *Failure (when given).
RenameOutcome LinkFinalName(FileStream& File, const std::string& Name, FileFailure* Failure = nullptr);

// Gives a recorded temporary file its final name: replacing a file of that
// name in one step with Replace, never replacing anything without it. Once
// renamed, the file is no longer recorded. kFailed sets *Failure as above.
RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace,
                                  FileFailure* Failure = nullptr);

// Deletes a recorded temporary file that will not be named.
void DeleteTemporaryFile(const std::string& Temp);

// Keeps a temporary file for good, under its temporary name (its data stays
// there when no final name could be given): it is no longer recorded.
void KeepTemporaryFile(const std::string& Temp);

// Creates one directory level for outputs, as CreateDirectoryLevel does, and
// records it when made; its entry in the parent is noted for a sync
// (DirectorySync), and a failure of that sync is a failure too.
bool CreateOutputDirectory(const std::string& Dir, FileFailure* Failure);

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
// Afterwards nothing is made, named or deleted through the ledger any more:
// callers wait for the end.
void RemoveUnfinishedWorkForGood();

}  // namespace zorvik
