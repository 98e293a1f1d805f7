#include "output/Durability.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace zorvik {

namespace {

// A batch is closed once this many outputs are written out and not yet
// committed, or after this long, whichever comes first; and at once when no
// other output is being written.
constexpr std::uint64_t kBatchFiles = 256;
constexpr auto kBatchWait = std::chrono::milliseconds(50);

// Per file system that commits all at once: how many outputs were written
// out and how many of them the last commit covered; and the entries (names,
// directories) made in it that no commit covered yet, with the directory of
// the last.
struct Journal {
  FileSystemKind kind = FileSystemKind::kOther;
  std::uint64_t written_out = 0;
  std::uint64_t committed = 0;
  std::uint64_t last_entry = 0;  // its number among all entries; 0: none
  std::string entry_dir;
};

struct Journals {
  std::mutex mutex;  // guards what follows, never held through a system call
  std::condition_variable written_out;
  unsigned in_progress = 0;
  std::uint64_t entries = 0;
  std::map<std::string, FileSystemInfo> by_directory;
  std::map<std::uint64_t, Journal> by_file_system;
  // One data commit at a time: a commit that waited for another is often
  // no longer needed.
  std::mutex committing;
};

// Never destroyed: outputs may be finished, and the signal thread may
// commit, while the process exits.
Journals& TheJournals() {
  static Journals* const journals = new Journals;
  return *journals;
}

// A tree's outputs lie in few directories: the file system is asked once
// for each.
FileSystemInfo FileSystemOf(Journals& journals, const std::string& dir) {
  {
    const std::lock_guard lock(journals.mutex);
    const auto known = journals.by_directory.find(dir);
    if (known != journals.by_directory.end()) return known->second;
  }
  const FileSystemInfo info = DescribeFileSystem(dir);
  const std::lock_guard lock(journals.mutex);
  journals.by_directory.emplace(dir, info);
  return info;
}

std::string Shown(const std::string& dir) { return dir.empty() ? "." : dir; }

}  // namespace

OutputInProgress::OutputInProgress() {
  Journals& journals = TheJournals();
  const std::lock_guard lock(journals.mutex);
  ++journals.in_progress;
}

void OutputInProgress::End() {
  if (ended_) return;
  ended_ = true;
  Journals& journals = TheJournals();
  bool none_left = false;
  {
    const std::lock_guard lock(journals.mutex);
    none_left = --journals.in_progress == 0;
  }
  // A batch waits for the last output, or for a full batch: waking it for
  // every output would cost a system call each.
  if (none_left) journals.written_out.notify_all();
}

bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State) {
  Journals& journals = TheJournals();
  const FileSystemInfo info = FileSystemOf(journals, Dir);
  State = DataState{Dir, info.Kind, info.Id, 0};
  if (info.Kind == FileSystemKind::kMemory) return File.Complete();
  // A file with a temporary name is closed once finished, and its file
  // system is not committed for it: it is synced on its own.
  if (!CommitsAllAtOnce(info.Kind) || !Nameless) return File.MakeDurable();
  if (!File.WriteOut()) return false;
  bool full = false;
  {
    const std::lock_guard lock(journals.mutex);
    Journal& journal = journals.by_file_system[info.Id];
    State.Ticket = ++journal.written_out;
    full = journal.written_out - journal.committed == kBatchFiles;
  }
  if (full) journals.written_out.notify_all();
  return true;
}

void MakeDataDurable(const DataState& State) {
  if (State.Ticket == 0) return;
  Journals& journals = TheJournals();
  const std::lock_guard one_at_a_time(journals.committing);
  std::uint64_t covered = 0;
  std::uint64_t entries = 0;
  {
    std::unique_lock lock(journals.mutex);
    Journal& journal = journals.by_file_system[State.FileSystem];
    if (journal.committed >= State.Ticket) return;
    journals.written_out.wait_for(lock, kBatchWait, [&] {
      return journals.in_progress == 0 || journal.written_out - journal.committed >= kBatchFiles;
    });
    // Every output written out by now is in the journal's running
    // transaction, or in one before it, and so is every entry made: the
    // commit covers them all.
    covered = journal.written_out;
    entries = journals.entries;
  }
  std::error_code reason;
  if (!CommitFileSystem(State.Dir, State.Kind, reason)) {
    throw Error("Can't write file", FailureDetail(Shown(State.Dir), reason));
  }
  const std::lock_guard lock(journals.mutex);
  Journal& journal = journals.by_file_system[State.FileSystem];
  if (journal.committed < covered) journal.committed = covered;
  if (journal.last_entry <= entries) journal.last_entry = 0;
}

bool NoteEntryInJournal(const std::string& Dir) {
  Journals& journals = TheJournals();
  const FileSystemInfo info = FileSystemOf(journals, Dir);
  if (!CommitsAllAtOnce(info.Kind)) return false;
  const std::lock_guard lock(journals.mutex);
  Journal& journal = journals.by_file_system[info.Id];
  journal.kind = info.Kind;
  journal.last_entry = ++journals.entries;
  journal.entry_dir = Dir;
  return true;
}

bool CommitNotedEntries(std::string* Failure) {
  Journals& journals = TheJournals();
  std::map<std::uint64_t, Journal> to_commit;  // with a directory on each
  std::uint64_t entries = 0;
  {
    const std::lock_guard lock(journals.mutex);
    for (const auto& [id, journal] : journals.by_file_system) {
      if (journal.last_entry != 0) to_commit.emplace(id, journal);
    }
    entries = journals.entries;
  }
  bool committed = true;
  for (const auto& [id, noted] : to_commit) {
    const std::string& dir = noted.entry_dir;
    std::error_code reason;
    if (!CommitFileSystem(dir, noted.kind, reason)) {
      if (committed && Failure) *Failure = FailureDetail(Shown(dir), reason);
      committed = false;
      continue;
    }
    const std::lock_guard lock(journals.mutex);
    Journal& journal = journals.by_file_system[id];
    if (journal.last_entry <= entries) journal.last_entry = 0;
  }
  return committed;
}

}  // namespace zorvik
