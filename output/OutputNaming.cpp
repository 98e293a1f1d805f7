#include "output/OutputNaming.h"

#include <utility>
#include <vector>

#include "output/RunLedger.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// A drive's ":" is not a delimiter to remove; "/" is accepted as one on Windows too.
std::string WithoutTrailingDelimiter(const std::string& path) {
  if (!path.empty() && (path.back() == kPathDelimiter || path.back() == '/')) return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace

// The levels that could not be made at once are kept here, deepest first,
// rather than in calls of their own: no depth of a tree exhausts the stack.
bool ForceDirectoryChain(const std::string& Dir, FileFailure* Failure) {
  std::vector<std::string> missing;
  std::string dir = WithoutTrailingDelimiter(Dir);
  // Made meanwhile by another thread or process counts as made.
  while (!DirectoryExists(dir) && !CreateOutputDirectory(dir, Failure) && !DirectoryExists(dir)) {
    // At the top of a path there is no shorter parent to walk up to.
    std::string parent = WithoutTrailingDelimiter(DirectoryPart(dir));
    if (parent.empty() || parent == dir) return false;
    missing.push_back(std::exchange(dir, std::move(parent)));
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (!CreateOutputDirectory(*level, Failure) && !DirectoryExists(*level)) return false;
  }
  return true;
}

// A name held by a directory or a link (one that leads nowhere too) is
// taken as one held by a file is: the output could not get it.
std::string MakeUniqueFileName(const std::string& Name) {
  if (!EntryExists(Name)) return Name;
  const std::string stem = RemoveExtension(Name);
  const std::string ext = ExtractExtension(Name);
  for (unsigned long long k = 1;; ++k) {
    std::string candidate = stem + "_" + std::to_string(k) + ext;
    if (!EntryExists(candidate)) return candidate;
  }
}

Publication NameUniquely(const std::string& Name, const NameGiver& GiveName) {
  std::string candidate = Name;
  for (;;) {
    FileFailure failure;
    const RenameOutcome outcome = GiveName(candidate, failure);
    if (outcome != RenameOutcome::kNameTaken) return {outcome == RenameOutcome::kRenamed, candidate, failure, {}};
    // The free name is looked for only once the name proves taken, so an
    // output whose name is free costs no existence test. Another run may
    // take the free name before it is given: then the next one is looked for.
    const std::string next = MakeUniqueFileName(Name);
    // The name was taken, yet no entry holds it when looked for: it will
    // not be had.
    if (next == candidate) return {false, candidate, {candidate, std::make_error_code(std::errc::file_exists)}, {}};
    candidate = next;
  }
}

bool MakeTempFileName(const std::string& Destination, TemporaryFile& Temp, FileFailure* Failure, bool MakeMissing) {
  std::string dir = DirectoryPart(Destination);
  if (dir.empty()) dir = AddTrailingDelimiter(CurrentDirectory());
  // Most outputs go into a directory that is there already: only when the
  // file cannot be made is the directory chain created, and the file tried
  // once more.
  Temp = TemporaryFile{dir, {}, nullptr};
  Temp.File = CreateTemporaryFile(dir, Temp.Name, Failure);
  if (!Temp.File && MakeMissing && ForceDirectoryChain(dir.substr(0, dir.size() - 1), Failure)) {
    Temp.File = CreateTemporaryFile(dir, Temp.Name, Failure);
  }
  return Temp.File != nullptr;
}

}  // namespace zorvik
