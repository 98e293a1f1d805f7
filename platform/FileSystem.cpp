#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/Error.h"
#include "platform/SystemPath.h"

namespace zorvik {
namespace {

void SetFailure(std::string* failure, const std::string& name, const std::error_code& reason) {
  if (failure) *failure = FailureDetail(name, reason);
}

}  // namespace
}  // namespace zorvik

#if defined(_WIN32)
#include <windows.h>

#include "platform/Utf8.h"

namespace zorvik {

namespace {

// The entry's attribute bits, following no link; nothing when it is missing.
DWORD Attributes(const std::string& name) {
  return name.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(WidePath(name).c_str());
}

std::error_code LastError() { return std::error_code(static_cast<int>(::GetLastError()), std::system_category()); }

}  // namespace

bool FileExists(const std::string& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& name) {
  const DWORD attributes = Attributes(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string CurrentDirectory() {
  // A buffer too small makes the call return the size it needs; the
  // directory may change meanwhile, so the call is simply made again.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::string();
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    buffer.resize(length);
  }
}

bool CreateDirectoryLevel(const std::string& name, std::string* failure) {
  if (::CreateDirectoryW(WidePath(name).c_str(), nullptr) != 0) return true;
  SetFailure(failure, name, LastError());
  return false;
}

bool DeleteFileName(const std::string& name) { return ::DeleteFileW(WidePath(name).c_str()) != 0; }

bool RemoveEmptyDirectory(const std::string& name) { return ::RemoveDirectoryW(WidePath(name).c_str()) != 0; }

// MOVEFILE_WRITE_THROUGH: the move is on disk when the call returns, as a
// directory sync makes it on POSIX.
bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the call itself refuses an existing
// target, in the same step as the move.
RenameOutcome RenameNoReplace(const std::string& from, const std::string& to) {
  if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
    return RenameOutcome::kRenamed;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameOutcome::kNameTaken;
  return RenameOutcome::kFailed;
}

// The renames above write their entries through.
bool SyncDirectory(const std::string&, std::string*) { return true; }

}  // namespace zorvik
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace zorvik {

namespace {

// stat() for a name of any length.
bool StatOf(const std::string& name, struct stat& info) {
  const SystemPath path(name);
  return !name.empty() && ::fstatat(path.Dir(), path.Name(), &info, 0) == 0;
}

}  // namespace

bool FileExists(const std::string& name) {
  struct stat info {};
  return StatOf(name, info) && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat info {};
  return StatOf(name, info) && S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

}  // namespace

bool CreateDirectoryLevel(const std::string& name, std::string* failure) {
  const SystemPath path(name);
  if (::mkdirat(path.Dir(), path.Name(), 0777) == 0) return true;
  SetFailure(failure, name, LastError());
  return false;
}

bool DeleteFileName(const std::string& name) {
  const SystemPath path(name);
  return ::unlinkat(path.Dir(), path.Name(), 0) == 0;
}

bool RemoveEmptyDirectory(const std::string& name) {
  const SystemPath path(name);
  return ::unlinkat(path.Dir(), path.Name(), AT_REMOVEDIR) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  const SystemPath old_path(from);
  const SystemPath new_path(to);
  return ::renameat(old_path.Dir(), old_path.Name(), new_path.Dir(), new_path.Name()) == 0;
}

namespace {

// The system's own atomic rename that refuses an existing target (Linux's
// renameat2, macOS's renamex_np); -1 with ENOSYS, EINVAL or ENOTSUP where the
// system or the file system lacks it.
int AtomicRenameNoReplace(const SystemPath& from, const SystemPath& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;
  return static_cast<int>(::syscall(SYS_renameat2, from.Dir(), from.Name(), to.Dir(), to.Name(), kRenameNoReplace));
#elif defined(__APPLE__) && defined(RENAME_EXCL)
  return ::renameatx_np(from.Dir(), from.Name(), to.Dir(), to.Name(), RENAME_EXCL);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

RenameOutcome RenameNoReplace(const std::string& from_name, const std::string& to_name) {
  const SystemPath from(from_name);
  const SystemPath to(to_name);
  if (AtomicRenameNoReplace(from, to) == 0) return RenameOutcome::kRenamed;
  if (errno == EEXIST) return RenameOutcome::kNameTaken;
  if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP) return RenameOutcome::kFailed;
  // Portable form: a hard link fails when the target exists; then the old
  // name is dropped. Where links are not supported, a plain rename after a
  // last existence test is the best that remains.
  if (::linkat(from.Dir(), from.Name(), to.Dir(), to.Name(), 0) == 0) {
    ::unlinkat(from.Dir(), from.Name(), 0);
    return RenameOutcome::kRenamed;
  }
  if (errno == EEXIST) return RenameOutcome::kNameTaken;
  struct stat info {};
  if (::fstatat(to.Dir(), to.Name(), &info, AT_SYMLINK_NOFOLLOW) == 0) return RenameOutcome::kNameTaken;
  return ::renameat(from.Dir(), from.Name(), to.Dir(), to.Name()) == 0 ? RenameOutcome::kRenamed
                                                                       : RenameOutcome::kFailed;
}

bool SyncDirectory(const std::string& dir, std::string* failure) {
  const std::string name = dir.empty() ? "." : dir;
  const SystemPath path(name);
  const int fd = ::openat(path.Dir(), path.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A directory that may be written but not read cannot be opened to be
    // synced; nothing more can be done for it.
    if (errno == EACCES) return true;
    SetFailure(failure, name, LastError());
    return false;
  }
  int result = ::fsync(fd);
  while (result != 0 && errno == EINTR) result = ::fsync(fd);
  // Some file systems (network, user-space) keep no directory to sync and
  // say so with EINVAL.
  const bool synced = result == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!synced) SetFailure(failure, name, LastError());
  ::close(fd);
  return synced;
}

}  // namespace zorvik
#endif
