#include "output/Durability.h"

#include <map>
#include <mutex>
#include <system_error>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace zorvik {

namespace {

// Per file system: how many outputs were written out, and how many of them
// the last journal commit covered.
struct Journal {
  std::uint64_t written_out = 0;
  std::uint64_t committed = 0;
};

struct Journals {
  std::mutex mutex;  // guards the maps, never held through a system call
  std::map<std::string, FileSystemInfo> by_directory;
  std::map<std::uint64_t, Journal> by_file_system;
  // One commit at a time: a commit that waited for another is often no
  // longer needed.
  std::mutex committing;
};

// Never destroyed: outputs may be finished on other threads while the
// process exits.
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

}  // namespace

bool FinishData(FileStream& File, const std::string& Dir, bool Nameless, DataState& State) {
  Journals& journals = TheJournals();
  const FileSystemInfo info = FileSystemOf(journals, Dir);
  State = DataState{Dir, info.Id, 0};
  if (info.Kind == FileSystemKind::kMemory) return File.Complete();
  // A file with a temporary name is closed once finished, and the journal
  // of its file system is not committed for it: it is synced on its own.
  if (info.Kind != FileSystemKind::kOneJournal || !Nameless) return File.MakeDurable();
  if (!File.WriteOut()) return false;
  const std::lock_guard lock(journals.mutex);
  State.Ticket = ++journals.by_file_system[info.Id].written_out;
  return true;
}

void MakeDataDurable(const DataState& State) {
  if (State.Ticket == 0) return;
  Journals& journals = TheJournals();
  const std::lock_guard one_at_a_time(journals.committing);
  std::uint64_t covered = 0;
  {
    const std::lock_guard lock(journals.mutex);
    Journal& journal = journals.by_file_system[State.FileSystem];
    if (journal.committed >= State.Ticket) return;
    // Every output written out by now is in the journal's running
    // transaction, or in one before it: the commit covers them all.
    covered = journal.written_out;
  }
  std::error_code reason;
  if (!CommitJournal(State.Dir, reason)) {
    throw Error("Can't write file", FailureDetail(State.Dir.empty() ? "." : State.Dir, reason));
  }
  const std::lock_guard lock(journals.mutex);
  Journal& journal = journals.by_file_system[State.FileSystem];
  if (journal.committed < covered) journal.committed = covered;
}

}  // namespace zorvik
