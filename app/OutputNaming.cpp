#include "app/OutputNaming.h"

#include "platform/Error.h"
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

bool ForceDirectoryChain(const std::string& Dir) {
  const std::string dir = WithoutTrailingDelimiter(Dir);
  if (DirectoryExists(dir)) return true;
  // Made meanwhile by another thread or process counts as made.
  if (CreateDirectoryLevel(dir) || DirectoryExists(dir)) return true;
  // At the top of a path there is no shorter parent to walk up to.
  const std::string parent = WithoutTrailingDelimiter(DirectoryPart(dir));
  if (parent.empty() || parent == dir) return false;
  if (!ForceDirectoryChain(parent)) return false;
  return CreateDirectoryLevel(dir) || DirectoryExists(dir);
}

std::string MakeUniqueFileName(const std::string& Name) {
  if (!FileExists(Name)) return Name;
  const std::string stem = RemoveExtension(Name);
  const std::string ext = ExtractExtension(Name);
  for (unsigned long long k = 1;; ++k) {
    std::string candidate = stem + "_" + std::to_string(k) + ext;
    if (!FileExists(candidate)) return candidate;
  }
}

RenameResult RenameToUniqueFileName(const std::string& From, const std::string& Name) {
  if (RenameNoReplace(From, Name)) return {true, Name};
  // The name was taken (or the rename failed for another reason): the free
  // name is looked for only now, so an output whose name is free costs no
  // existence test. A name taken by a directory counts as free and fails
  // again, as it would have failed first.
  const std::string unique = MakeUniqueFileName(Name);
  if (unique == Name) return {false, Name};
  return {RenameNoReplace(From, unique), unique};
}

TemporaryFile MakeTempFileName(const std::string& Destination) {
  std::string dir = DirectoryPart(Destination);
  if (dir.empty()) dir = AddTrailingDelimiter(CurrentDirectory());
  // Most outputs go into a directory that is there already: only when the
  // file cannot be made is the directory chain created, and the file tried
  // once more.
  TemporaryFile temp;
  temp.File = FileStream::CreateTemporary(dir, temp.Name);
  if (!temp.File && ForceDirectoryChain(dir.substr(0, dir.size() - 1))) {
    temp.File = FileStream::CreateTemporary(dir, temp.Name);
  }
  if (!temp.File) throw Error("Can't create temporary file");
  return temp;
}

}  // namespace zorvik
