#include "output/Durability.h"

#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include "output/RunLedger.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// A batch follows the run: it is closed when this long has passed since
// its first output was finished, when this many bytes of finished outputs
// wait for it, or, for the thread that names the outputs, at once when no
// other output is being written (the workers have all they may hold in hand,
// or the run is at its end).
constexpr auto kBatchAge = std::chrono::milliseconds(5);
constexpr std::uint64_t kBatchBytes = 64u << 20;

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

namespace {

bool BatchDue(const CommitBatch& batch, std::chrono::steady_clock::time_point now) {
  return batch.Finished > batch.Committed &&
         (now - batch.Opened >= kBatchAge || batch.BytesNotCommitted >= kBatchBytes);
}

// Commits the file system of State's output for every output finished so
// far; called with the ledger's committing lock held. A failure is kept in
// the batch until an output it leaves unsafe is to be named.
bool Commit(RunLedger& ledger, const DataState& State, FileFailure* Failure) {
  std::uint64_t covered = 0;
  std::uint64_t covered_bytes = 0;
  std::uint64_t entries = 0;
  {
    const std::lock_guard lock(ledger.records);
    const CommitBatch& batch = ledger.batches[State.FileSystem];
    // Every output finished by now (written out, where a journal commits)
    // is in the journal's running transaction, or in one before it, or in
    // the file system's memory, and so is every entry made: the commit
    // covers them all.
    covered = batch.Finished;
    covered_bytes = batch.BytesNotCommitted;
    entries = ledger.entries;
  }
  std::error_code reason;
  const bool committed = CommitFileSystem(State.Dir, State.Kind, reason);
  const std::lock_guard lock(ledger.records);
  CommitBatch& batch = ledger.batches[State.FileSystem];
  if (!committed) {
    batch.Failed = {Shown(State.Dir), reason};
    if (Failure) *Failure = batch.Failed;
    return false;
  }
  if (batch.Committed < covered) batch.Committed = covered;
  batch.BytesNotCommitted -= covered_bytes;
  batch.Opened = std::chrono::steady_clock::now();
  if (batch.LastEntry <= entries) batch.LastEntry = 0;
  ledger.batch_grew.notify_all();
  return true;
}

}  // namespace

bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State) {
  RunLedger& ledger = TheRunLedger();
  const FileSystemInfo info = FileSystemOf(ledger, Dir);
  State = DataState{Dir, info.Kind, info.Id, 0};
  if (info.Kind == FileSystemKind::kMemory) return File.Complete();
  // A file with a temporary name is closed once finished, and its file
  // system is not committed for it: it is synced on its own.
  if (!CommitsAllAtOnce(info.Kind) || !Nameless) return File.MakeDurable();
  // A journal's commit makes durable only the data written out before it;
  // a sync of the whole file system writes out all there is itself, in one
  // pass, instead of a wait for each output's few blocks.
  if (!(info.Kind == FileSystemKind::kWholeSync ? File.Complete() : File.WriteOut())) return false;
  const auto now = std::chrono::steady_clock::now();
  bool due = false;
  bool grew_full = false;
  {
    const std::lock_guard lock(ledger.records);
    CommitBatch& batch = ledger.batches[info.Id];
    if (batch.Finished == batch.Committed) batch.Opened = now;
    State.Ticket = ++batch.Finished;
    grew_full = batch.BytesNotCommitted < kBatchBytes && batch.BytesNotCommitted + File.Size() >= kBatchBytes;
    batch.BytesNotCommitted += File.Size();
    due = BatchDue(batch, now);
  }
  // A thread waiting for the batch wakes by itself when it is old enough.
  if (grew_full) ledger.batch_grew.notify_all();
  // A batch that is due is committed here, on a worker, while the others go
  // on and the outputs it covers are named; never two commits at once.
  if (due) {
    const std::unique_lock committing(ledger.committing, std::try_to_lock);
    if (committing.owns_lock()) Commit(ledger, State, nullptr);
  }
  return true;
}

// Waits for the batch of State's output, without holding the committing
// lock, so that a worker may commit it meanwhile; true when a commit
// covered the output, false when it is this thread's to commit.
bool Covered(RunLedger& ledger, const DataState& State, FileFailure* Failure, bool& failed) {
  std::unique_lock lock(ledger.records);
  CommitBatch& batch = ledger.batches[State.FileSystem];
  const auto covered = [&] { return batch.Committed >= State.Ticket; };
  ledger.batch_grew.wait_until(lock, batch.Opened + kBatchAge, [&] {
    return covered() || batch.Failed.Reason || ledger.outputs_in_progress == 0 ||
           BatchDue(batch, std::chrono::steady_clock::now());
  });
  failed = !covered() && batch.Failed.Reason;
  if (failed && Failure) *Failure = batch.Failed;
  return covered();
}

bool MakeDataDurable(const DataState& State, FileFailure* Failure) {
  if (State.Ticket == 0) return true;
  RunLedger& ledger = TheRunLedger();
  bool failed = false;
  if (Covered(ledger, State, Failure, failed)) return true;
  if (failed) return false;
  const std::lock_guard one_at_a_time(ledger.committing);
  {
    const std::lock_guard lock(ledger.records);
    if (ledger.batches[State.FileSystem].Committed >= State.Ticket) return true;
  }
  return Commit(ledger, State, Failure);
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

bool CommitsBatchesIn(const std::string& Dir) {
  std::string dir = Dir;
  while (!dir.empty() && !DirectoryExists(dir)) {
    const std::string parent = DirectoryPart(dir.substr(0, dir.size() - 1));
    if (parent == dir) break;
    dir = parent;
  }
  return CommitsAllAtOnce(DescribeFileSystem(dir).Kind);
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
