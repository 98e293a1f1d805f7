#include "output/DirectorySync.h"

#include <mutex>
#include <set>

#include "output/Durability.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace zorvik {

namespace {

struct NotedDirectories {
  // Held while the directories are synced, too: an entry noted meanwhile
  // waits for the batch it may belong to.
  std::mutex mutex;
  std::set<std::string> names;
};

// Never destroyed: the thread that takes signals may still sync while the
// process exits.
NotedDirectories& TheNoted() {
  static NotedDirectories* const noted = new NotedDirectories;
  return *noted;
}

// Every directory is tried, also after one failed; the first failure is told.
bool SyncAll(NotedDirectories& noted, std::string* failure) {
  bool synced = true;
  for (const std::string& dir : noted.names) {
    FileFailure why;
    if (SyncDirectory(dir, &why)) continue;
    if (synced && failure) *failure = FailureDetail(why.Path, why.Reason);
    synced = false;
  }
  noted.names.clear();
  return synced;
}

}  // namespace

bool NoteEntryMadeIn(const std::string& Dir, std::string* Failure) {
  if (NoteEntryInJournal(Dir)) return true;
  NotedDirectories& noted = TheNoted();
  const std::lock_guard lock(noted.mutex);
  const bool synced = noted.names.count(Dir) > 0 || SyncAll(noted, Failure);
  noted.names.insert(Dir);
  return synced;
}

bool SyncNotedDirectories(std::string* Failure) {
  NotedDirectories& noted = TheNoted();
  const std::lock_guard lock(noted.mutex);
  const bool synced = SyncAll(noted, Failure);
  return CommitNotedEntries(synced ? Failure : nullptr) && synced;
}

}  // namespace zorvik
