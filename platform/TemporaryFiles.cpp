#include "platform/TemporaryFiles.h"

#include <map>
#include <vector>

namespace zorvik {

namespace {

struct Registry {
  // Shared by all that make, name and delete, which may run at once on
  // several threads; held alone by the removal.
  std::shared_mutex operations;
  // Guards the records below, for as long as they are read or changed.
  std::mutex records;
  // Temporary files not yet named, deleted or kept, each with the first
  // failure met while writing it.
  std::map<std::string, std::error_code> files;
  // In the order they were made: a parent always before its children.
  std::vector<std::string> directories;
};

// Never destroyed: the thread that takes signals may still need it while
// the process exits.
Registry& TheRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

void RemoveRecorded(Registry& registry) {
  const std::lock_guard lock(registry.records);
  for (const auto& entry : registry.files) DeleteFileName(entry.first);
  registry.files.clear();
  // Children first; a directory that holds anything stays.
  for (auto dir = registry.directories.rbegin(); dir != registry.directories.rend(); ++dir) {
    RemoveEmptyDirectory(*dir);
  }
  registry.directories.clear();
}

void Forget(Registry& registry, const std::string& file) {
  const std::lock_guard lock(registry.records);
  registry.files.erase(file);
}

}  // namespace

std::string CreateTemporaryFile(const std::string& Dir, std::string* Failure) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  std::string name = CreateUniqueTempFile(Dir, Failure);
  if (!name.empty()) {
    const std::lock_guard lock(registry.records);
    registry.files.emplace(name, std::error_code());
  }
  return name;
}

RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace) {
  Registry& registry = TheRegistry();
  const std::shared_lock operation(registry.operations);
  RenameOutcome outcome = RenameOutcome::kFailed;
  if (!Replace) {
    outcome = RenameNoReplace(Temp, Name);
  } else if (RenameReplacing(Temp, Name)) {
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
  if (!CreateDirectoryLevel(Dir, Failure)) return false;
  const std::lock_guard lock(registry.records);
  registry.directories.push_back(Dir);
  return true;
}

std::shared_lock<std::shared_mutex> HoldFileCreation() { return std::shared_lock(TheRegistry().operations); }

void NoteWriteFailure(const std::string& Name, const std::error_code& Reason) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.records);
  const auto file = registry.files.find(Name);
  if (file != registry.files.end() && !file->second) file->second = Reason;
}

std::error_code WriteFailure(const std::string& Temp) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.records);
  const auto file = registry.files.find(Temp);
  return file == registry.files.end() ? std::error_code() : file->second;
}

void RemoveUnfinishedWork() {
  Registry& registry = TheRegistry();
  const std::lock_guard alone(registry.operations);
  RemoveRecorded(registry);
}

// Never given back: the process is about to end, and every thread that
// would make, name or delete a file waits for that.
void RemoveUnfinishedWorkForGood() {
  Registry& registry = TheRegistry();
  registry.operations.lock();
  RemoveRecorded(registry);
}

}  // namespace zorvik
