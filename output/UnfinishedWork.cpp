#include "output/UnfinishedWork.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "output/DirectorySync.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

struct Registry {
  // Shared by all that make, name and delete, which may run at once on
  // several threads; held alone by the removal.
  std::shared_mutex operations;
  // Guards the records below, for as long as they are read or changed.
  std::mutex records;
  // Temporary files not yet named, deleted or kept.
  std::set<std::string> files;
  // Directories this run made. Threads record them in the order their calls
  // end, which may put a child before its parent.
  std::vector<std::string> directories;
};

// Never destroyed: the thread that takes signals may still need it while
// the process exits.
Registry& TheRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

// With the records locked.
void RemoveEmptyRecordedDirectories(Registry& registry) {
  // Children first: a child's name extends its parent's, so the longer
  // names go first. A directory that holds anything stays.
  std::sort(registry.directories.begin(), registry.directories.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& dir : registry.directories) RemoveEmptyDirectory(dir);
  registry.directories.clear();
}

void RemoveRecorded(Registry& registry) {
  const std::lock_guard lock(registry.records);
  for (const std::string& file : registry.files) DeleteFileName(file);
  registry.files.clear();
  RemoveEmptyRecordedDirectories(registry);
}

void Forget(Registry& registry, const std::string& file) {
  const std::lock_guard lock(registry.records);
  registry.files.erase(file);
}

}  // namespace

std::unique_ptr<FileStream> CreateTemporaryFile(const std::string& Dir, std::string& Name, std::string* Failure) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  FileFailure why;
  std::unique_ptr<FileStream> file = FileStream::CreateTemporary(Dir, Name, &why);
  if (!file && Failure) *Failure = FailureDetail(why.Path, why.Reason);
  if (file && !Name.empty()) {
    const std::lock_guard lock(registry.records);
    registry.files.insert(Name);
  }
  return file;
}

bool LinkTemporaryFile(FileStream& File, const std::string& Dir, std::string& Name, std::string* Failure) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  FileFailure why;
  if (!File.LinkTemporaryName(Dir, Name, &why)) {
    if (Failure) *Failure = FailureDetail(why.Path, why.Reason);
    return false;
  }
  const std::lock_guard lock(registry.records);
  registry.files.insert(Name);
  return true;
}

RenameOutcome LinkFinalName(FileStream& File, const std::string& Name, std::error_code* Reason) {
  const std::shared_lock operation(TheRegistry().operations);
  return File.Link(Name, Reason);
}

RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace,
                                  std::error_code* Reason) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  RenameOutcome outcome = RenameOutcome::kFailed;
  if (!Replace) {
    outcome = RenameNoReplace(Temp, Name, Reason);
  } else if (RenameReplacing(Temp, Name, Reason)) {
    outcome = RenameOutcome::kRenamed;
  }
  if (outcome == RenameOutcome::kRenamed) Forget(registry, Temp);
  return outcome;
}

void DeleteTemporaryFile(const std::string& Temp) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  DeleteFileName(Temp);
  Forget(registry, Temp);
}

void KeepTemporaryFile(const std::string& Temp) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  Forget(registry, Temp);
}

bool CreateOutputDirectory(const std::string& Dir, std::string* Failure) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  std::error_code reason;
  if (!CreateDirectoryLevel(Dir, &reason)) {
    if (Failure) *Failure = FailureDetail(Dir, reason);
    return false;
  }
  {
    const std::lock_guard lock(registry.records);
    registry.directories.push_back(Dir);
  }
  return NoteEntryMadeIn(DirectoryPart(Dir), Failure);
}

void RemoveUnfinishedWork() {
  Registry& registry = TheRegistry();
  {
    const std::lock_guard alone(registry.operations);
    RemoveRecorded(registry);
  }
  SyncNotedDirectories();
}

void RemoveDirectoriesLeftEmpty() {
  Registry& registry = TheRegistry();
  const std::lock_guard alone(registry.operations);
  const std::lock_guard lock(registry.records);
  RemoveEmptyRecordedDirectories(registry);
}

// Never given back: the process is about to end, and every thread that
// would make, name or delete a file waits for that.
void RemoveUnfinishedWorkForGood() {
  Registry& registry = TheRegistry();
  registry.operations.lock();
  RemoveRecorded(registry);
  SyncNotedDirectories();
}

}  // namespace zorvik
