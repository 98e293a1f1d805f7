/*
 * Syncs noted directories in batches under two ledger locks, syncing taken before records: the
 * first admits one batch at a time, the second guards the set only briefly.
 */
#include "output/DirectorySync.h"

#include <mutex>
#include <set>

#include "output/Durability.h"
#include "output/RunLedger.h"

namespace zorvik {

namespace {

// Every directory is tried, also after one failed; the first failure is
// told. Called with the ledger's syncing lock held.
bool SyncAll(RunLedger& ledger, FileFailure* failure) {
  std::set<std::string> dirs;
  {
    // Taking the whole set out lets the slow syncs below run without the records lock.
    const std::lock_guard lock(ledger.records);
    dirs.swap(ledger.directories_to_sync);
  }
  bool synced = true;
  for (const std::string& dir : dirs) {
    FileFailure why;
    if (SyncDirectory(dir, &why)) continue;
    if (synced && failure) *failure = why;
    synced = false;
  }
  return synced;
}

}  // namespace

bool NoteEntryMadeIn(const std::string& Dir, FileFailure* Failure) {
  if (NoteEntryInJournal(Dir)) return true;
  RunLedger& ledger = TheRunLedger();
  const std::lock_guard syncing(ledger.syncing);
  bool noted = false;
  {
    const std::lock_guard lock(ledger.records);
    noted = ledger.directories_to_sync.count(Dir) > 0;
  }
  // Entries in A, A, then B: only B's syncs A, and the set is then B alone.
  const bool synced = noted || SyncAll(ledger, Failure);
  const std::lock_guard lock(ledger.records);
  ledger.directories_to_sync.insert(Dir);
  return synced;
}

bool SyncNotedDirectories(FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  const std::lock_guard syncing(ledger.syncing);
  const bool synced = SyncAll(ledger, Failure);
  // The commit runs even after a failed sync, but with nullptr, so that the first failure stays in
  // *Failure.
  return CommitNotedEntries(synced ? Failure : nullptr) && synced;
}

}  // namespace zorvik
