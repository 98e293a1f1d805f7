#include "output/Durability.h"

#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include "output/RunLedger.h"
#include "platform/FileSystem.h"

namespace zorvik {

namespace {

// A batch is closed once this many outputs are written out and not yet
// committed, or after this long, whichever comes first; and at once when no
// other output is being written.
constexpr std::uint64_t kBatchFiles = 256;
constexpr auto kBatchWait = std::chrono::milliseconds(50);

// A tree's outputs lie in few directories: the file system is asked once
// for each.
FileSystemInfo FileSystemOf(RunLedger& ledger, const std::string& dir) {
  {
    const std::lock_guard lock(ledger.records);
    const auto known = ledger.file_system_by_directory.find(dir);
    if (known != ledger.file_system_by_directory.end()) return known->second;
  }
  const FileSystemInfo info = DescribeFileSystem(dir);
  const std::lock_guard lock(ledger.records);
  ledger.file_system_by_directory.emplace(dir, info);
  return info;
}

std::string Shown(const std::string& dir) { return dir.empty() ? "." : dir; }

}  // namespace

OutputInProgress::OutputInProgress() {
  RunLedger& ledger = TheRunLedger();
  const std::lock_guard lock(ledger.records);
  ++ledger.outputs_in_progress;
}

void OutputInProgress::End() {
  if (ended_) return;
  ended_ = true;
  RunLedger& ledger = TheRunLedger();
  bool none_left = false;
  {
    const std::lock_guard lock(ledger.records);
    none_left = --ledger.outputs_in_progress == 0;
  }
  // A batch waits for the last output, or for a full batch: waking it for
  // every output would cost a system call each.
  if (none_left) ledger.batch_grew.notify_all();
}

bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State) {
  RunLedger& ledger = TheRunLedger();
  const FileSystemInfo info = FileSystemOf(ledger, Dir);
  State = DataState{Dir, info.Kind, info.Id, 0};
  if (info.Kind == FileSystemKind::kMemory) return File.Complete();
  // A file with a temporary name is closed once finished, and its file
  // system is not committed for it: it is synced on its own.
  if (!CommitsAllAtOnce(info.Kind) || !Nameless) return File.MakeDurable();
  if (!File.WriteOut()) return false;
  bool full = false;
  {
    const std::lock_guard lock(ledger.records);
    CommitBatch& batch = ledger.batches[info.Id];
    State.Ticket = ++batch.Finished;
    full = batch.Finished - batch.Committed == kBatchFiles;
  }
  if (full) ledger.batch_grew.notify_all();
  return true;
}

bool MakeDataDurable(const DataState& State, FileFailure* Failure) {
  if (State.Ticket == 0) return true;
  RunLedger& ledger = TheRunLedger();
  const std::lock_guard one_at_a_time(ledger.committing);
  std::uint64_t covered = 0;
  std::uint64_t entries = 0;
  {
    std::unique_lock lock(ledger.records);
    CommitBatch& batch = ledger.batches[State.FileSystem];
    if (batch.Committed >= State.Ticket) return true;
    ledger.batch_grew.wait_for(lock, kBatchWait, [&] {
      return ledger.outputs_in_progress == 0 || batch.Finished - batch.Committed >= kBatchFiles;
    });
    // Every output written out by now is in the journal's running
    // transaction, or in one before it, and so is every entry made: the
    // commit covers them all.
    covered = batch.Finished;
    entries = ledger.entries;
  }
  std::error_code reason;
  if (!CommitFileSystem(State.Dir, State.Kind, reason)) {
    if (Failure) *Failure = {Shown(State.Dir), reason};
    return false;
  }
  const std::lock_guard lock(ledger.records);
  CommitBatch& batch = ledger.batches[State.FileSystem];
  if (batch.Committed < covered) batch.Committed = covered;
  if (batch.LastEntry <= entries) batch.LastEntry = 0;
  return true;
}

bool NoteEntryInJournal(const std::string& Dir) {
  RunLedger& ledger = TheRunLedger();
  const FileSystemInfo info = FileSystemOf(ledger, Dir);
  if (!CommitsAllAtOnce(info.Kind)) return false;
  const std::lock_guard lock(ledger.records);
  CommitBatch& batch = ledger.batches[info.Id];
  batch.Kind = info.Kind;
  batch.LastEntry = ++ledger.entries;
  batch.EntryDir = Dir;
  return true;
}

bool CommitNotedEntries(FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  std::map<std::uint64_t, CommitBatch> to_commit;  // with a directory on each
  std::uint64_t entries = 0;
  {
    const std::lock_guard lock(ledger.records);
    for (const auto& [id, batch] : ledger.batches) {
      if (batch.LastEntry != 0) to_commit.emplace(id, batch);
    }
    entries = ledger.entries;
  }
  bool committed = true;
  for (const auto& [id, noted] : to_commit) {
    const std::string& dir = noted.EntryDir;
    std::error_code reason;
    if (!CommitFileSystem(dir, noted.Kind, reason)) {
      if (committed && Failure) *Failure = {Shown(dir), reason};
      committed = false;
      continue;
    }
    const std::lock_guard lock(ledger.records);
    CommitBatch& batch = ledger.batches[id];
    if (batch.LastEntry <= entries) batch.LastEntry = 0;
  }
  return committed;
}

}  // namespace zorvik
