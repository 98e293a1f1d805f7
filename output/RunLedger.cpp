/*
 * Pairs the system calls that make, name or delete output files and directories with their records
 * in the ledger. The functions an output uses hold the removal lock shared from the system call
 * until the record is updated, so they can run side by side. The functions that clean up take the
 * same lock alone, so they never see a file that was made here but not yet recorded. They swap the
 * recorded names out and work on their own copy.
 */
#include "output/RunLedger.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "output/DirectorySync.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// Called by the removal, which alone holds the ledger: no record changes
// meanwhile, and the records' lock is not held through the system's calls.
void RemoveEmptyRecordedDirectories(RunLedger& ledger) {
  std::vector<std::string> directories;
  {
    const std::lock_guard lock(ledger.records);
    directories.swap(ledger.made_directories);
  }
  // Children first: a child's name extends its parent's, so the longer
  // names go first. A directory that holds anything stays.
  std::sort(directories.begin(), directories.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // Names of equal length may come in either order, as neither can hold the other: out, out/a/b
  // and out/c have sizes 3, 7 and 5 and go as out/a/b, out/c, out.
  for (const std::string& dir : directories) RemoveEmptyDirectory(dir);
}

void RemoveRecorded(RunLedger& ledger) {
  std::set<std::string> files;
  {
    const std::lock_guard lock(ledger.records);
    files.swap(ledger.temporary_names);
  }
  // Files go before directories: a directory that held only temporary files is empty, and so
  // removable, only after this loop.
  for (const std::string& file : files) DeleteFileName(file);
  RemoveEmptyRecordedDirectories(ledger);
}

void Record(RunLedger& ledger, const std::string& file) {
  const std::lock_guard lock(ledger.records);
  ledger.temporary_names.insert(file);
}

void Forget(RunLedger& ledger, const std::string& file) {
  const std::lock_guard lock(ledger.records);
  ledger.temporary_names.erase(file);
}

}  // namespace

RunLedger& TheRunLedger() {
  static RunLedger* const ledger = new RunLedger;
  return *ledger;
}

std::unique_ptr<FileStream> CreateTemporaryFile(const std::string& Dir, std::string& Name, FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  std::unique_ptr<FileStream> file = FileStream::CreateTemporary(Dir, Name, Failure);
  // A file made without a name leaves Name empty and gets no record, as there is no name to delete
  // it by.
  if (file && !Name.empty()) Record(ledger, Name);
  return file;
}

bool LinkTemporaryFile(FileStream& File, const std::string& Dir, std::string& Name, FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  if (!File.LinkTemporaryName(Dir, Name, Failure)) return false;
  Record(ledger, Name);
  return true;
}

RenameOutcome LinkFinalName(FileStream& File, const std::string& Name, FileFailure* Failure) {
  const std::shared_lock operation(TheRunLedger().removal);
  std::error_code reason;
  const RenameOutcome outcome = File.Link(Name, &reason);
  // kNameTaken leaves *Failure as it was: NameUniquely answers it by trying the next free name.
  if (outcome == RenameOutcome::kFailed && Failure) *Failure = {Name, reason};
  return outcome;
}

RenameOutcome RenameTemporaryFile(const std::string& Temp, const std::string& Name, bool Replace,
                                  FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  std::error_code reason;
  RenameOutcome outcome = RenameOutcome::kFailed;
  if (!Replace) {
    outcome = RenameNoReplace(Temp, Name, &reason);
  } else if (RenameReplacing(Temp, Name, &reason)) {
    outcome = RenameOutcome::kRenamed;
  }
  // After kNameTaken or kFailed the file still has its temporary name, so it stays recorded until
  // a later call names, deletes or keeps it.
  if (outcome == RenameOutcome::kRenamed) Forget(ledger, Temp);
  if (outcome == RenameOutcome::kFailed && Failure) *Failure = {Name, reason};
  return outcome;
}

void DeleteTemporaryFile(const std::string& Temp) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  DeleteFileName(Temp);
  Forget(ledger, Temp);
}

void KeepTemporaryFile(const std::string& Temp) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  Forget(ledger, Temp);
}

bool CreateOutputDirectory(const std::string& Dir, FileFailure* Failure) {
  RunLedger& ledger = TheRunLedger();
  const std::shared_lock operation(ledger.removal);
  std::error_code reason;
  if (!CreateDirectoryLevel(Dir, &reason)) {
    // Returning before the record keeps a directory that this call did not make out of the list to
    // remove.
    if (Failure) *Failure = {Dir, reason};
    return false;
  }
  {
    const std::lock_guard lock(ledger.records);
    ledger.made_directories.push_back(Dir);
  }
  return NoteEntryMadeIn(DirectoryPart(Dir), Failure);
}

void RemoveUnfinishedWork() {
  RunLedger& ledger = TheRunLedger();
  {
    const std::lock_guard alone(ledger.removal);
    RemoveRecorded(ledger);
  }
  // The removal lock is already released here, so other threads can make and name files during the
  // sync.
  SyncNotedDirectories();
}

void RemoveDirectoriesLeftEmpty() {
  RunLedger& ledger = TheRunLedger();
  const std::lock_guard alone(ledger.removal);
  RemoveEmptyRecordedDirectories(ledger);
}

// Never given back: the process is about to end, and every thread that
// would make, name or delete a file waits for that.
void RemoveUnfinishedWorkForGood() {
  RunLedger& ledger = TheRunLedger();
  // Waits for calls under way to finish; with no guard object, returning does not unlock it.
  ledger.removal.lock();
  RemoveRecorded(ledger);
  SyncNotedDirectories();
}

}  // namespace zorvik
