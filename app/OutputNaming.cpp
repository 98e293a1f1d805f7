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
  if (CreateDirectoryLevel(dir)) return true;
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

std::string MakeTempFileName(const std::string& Destination) {
  std::string dir = DirectoryPart(Destination);
  if (dir.empty()) dir = AddTrailingDelimiter(CurrentDirectory());
  if (!DirectoryExists(dir)) ForceDirectoryChain(dir.substr(0, dir.size() - 1));
  std::string name = CreateUniqueTempFile(dir);
  if (name.empty()) throw Error("Can't create temporary file");
  return name;
}

}  // namespace zorvik
