#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/FileStream.h"
#include "platform/SystemPath.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>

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

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code failure;
  return std::filesystem::equivalent(WidePath(a), WidePath(b), failure);
}

bool EntryExists(const std::string& name) { return Attributes(name) != INVALID_FILE_ATTRIBUTES; }

// Windows names no FIFOs or devices by paths of the file system.
FileCheck CheckFile(const std::string& name) {
  const DWORD attributes = Attributes(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (name.empty() || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {FileState::kUnknown, std::error_code(static_cast<int>(error), std::system_category())};
  }
  return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileState::kDirectory : FileState::kRegularFile, {}};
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

bool CreateDirectoryLevel(const std::string& name, std::error_code* reason) {
  if (::CreateDirectoryW(WidePath(name).c_str(), nullptr) != 0) return true;
  if (reason) *reason = LastError();
  return false;
}

bool DeleteFileName(const std::string& name) { return ::DeleteFileW(WidePath(name).c_str()) != 0; }

bool RemoveEmptyDirectory(const std::string& name) { return ::RemoveDirectoryW(WidePath(name).c_str()) != 0; }

// MOVEFILE_WRITE_THROUGH: the move is on disk when the call returns, as a
// directory sync makes it on POSIX.
bool RenameReplacing(const std::string& from, const std::string& to, std::error_code* reason) {
  if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
    return true;
  }
  if (reason) *reason = LastError();
  return false;
}

// Without MOVEFILE_REPLACE_EXISTING the call itself refuses an existing
// target, in the same step as the move.
RenameOutcome RenameNoReplace(const std::string& from, const std::string& to, std::error_code* reason) {
  if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
    return RenameOutcome::kRenamed;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return RenameOutcome::kNameTaken;
  if (reason) *reason = std::error_code(static_cast<int>(error), std::system_category());
  return RenameOutcome::kFailed;
}

// The renames above write their entries through.
bool SyncDirectory(const std::string&, FileFailure*) { return true; }

// Each file is flushed on its own (FlushFileBuffers).
FileSystemInfo DescribeFileSystem(const std::string&) { return {}; }

bool CommitFileSystem(const std::string&, FileSystemKind, std::error_code& reason) {
  reason = std::make_error_code(std::errc::function_not_supported);
  return false;
}

}  // namespace zorvik
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return StatOf(a, first) && StatOf(b, second) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool EntryExists(const std::string& name) {
  struct stat info {};
  const SystemPath path(name);
  return !name.empty() && ::fstatat(path.Dir(), path.Name(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

FileCheck CheckFile(const std::string& name) {
  struct stat info {};
  if (!StatOf(name, info)) {
    // A name below something that is no directory is missing, as one below
    // a missing directory is.
    if (name.empty() || errno == ENOENT || errno == ENOTDIR) return {};
    return {FileState::kUnknown, std::error_code(errno, std::generic_category())};
  }
  if (S_ISREG(info.st_mode)) return {FileState::kRegularFile, {}};
  if (S_ISDIR(info.st_mode)) return {FileState::kDirectory, {}};
  return {FileState::kNotRegular, UnusableFile::kNotRegularFile};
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

bool CreateDirectoryLevel(const std::string& name, std::error_code* reason) {
  const SystemPath path(name);
  if (::mkdirat(path.Dir(), path.Name(), 0777) == 0) return true;
  if (reason) *reason = LastError();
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

bool RenameReplacing(const std::string& from, const std::string& to, std::error_code* reason) {
  const SystemPath old_path(from);
  const SystemPath new_path(to);
  if (::renameat(old_path.Dir(), old_path.Name(), new_path.Dir(), new_path.Name()) == 0) return true;
  if (reason) *reason = LastError();
  return false;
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

namespace {

RenameOutcome RenameNoReplaceOrErrno(const std::string& from_name, const std::string& to_name) {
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

}  // namespace

RenameOutcome RenameNoReplace(const std::string& from, const std::string& to, std::error_code* reason) {
  const RenameOutcome outcome = RenameNoReplaceOrErrno(from, to);
  if (outcome == RenameOutcome::kFailed && reason) *reason = LastError();
  return outcome;
}

bool SyncDirectory(const std::string& dir, FileFailure* failure) {
  const std::string name = dir.empty() ? "." : dir;
  const SystemPath path(name);
  const int fd = ::openat(path.Dir(), path.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A directory that may be written but not read cannot be opened to be
    // synced; nothing more can be done for it.
    if (errno == EACCES) return true;
    if (failure) *failure = {name, LastError()};
    return false;
  }
  int result = ::fsync(fd);
  while (result != 0 && errno == EINTR) result = ::fsync(fd);
  // Some file systems (network, user-space) keep no directory to sync and
  // say so with EINVAL.
  const bool synced = result == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!synced && failure) *failure = {name, LastError()};
  ::close(fd);
  return synced;
}

#if defined(__linux__)
namespace {

// The first line of a small system file; empty when it cannot be read.
std::string FirstLine(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (n <= 0) return {};
  const std::string line(text, static_cast<std::size_t>(n));
  return line.substr(0, line.find('\n'));
}

// ext2 has no journal, and ext4 can be made without one; the ext4 driver,
// which mounts all three, names the journal's thread in sysfs, or "<none>".
// Without the answer the file system counts as one without a journal.
bool ExtHasJournal(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return false;
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  std::vector<char> target(4096);
  const ssize_t n = ::readlink(device.c_str(), target.data(), target.size() - 1);
  if (n <= 0) return false;
  const std::string path(target.data(), static_cast<std::size_t>(n));
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string task = FirstLine("/sys/fs/ext4/" + name + "/journal_task");
  return !task.empty() && task != "<none>";
}

// Asked once for each file system.
bool HasJournal(std::uint64_t id, const std::string& dir) {
  static std::mutex mutex;
  static std::map<std::uint64_t, bool> known;
  const std::lock_guard lock(mutex);
  const auto it = known.find(id);
  if (it != known.end()) return it->second;
  return known[id] = ExtHasJournal(dir);
}

}  // namespace
#endif

FileSystemInfo DescribeFileSystem(const std::string& dir) {
  FileSystemInfo info;
#if defined(__linux__)
  // The magic numbers of linux/magic.h.
  constexpr unsigned long kTmpfs = 0x01021994;
  constexpr unsigned long kRamfs = 0x858458f6;
  constexpr unsigned long kExt4 = 0xEF53;  // ext2, ext3 and ext4 share it
  constexpr unsigned long kXfs = 0x58465342;  // always with its log
  const std::string name = dir.empty() ? "." : dir;
  struct statfs about {};
  if (::statfs(name.c_str(), &about) != 0) return info;
  const auto type = static_cast<unsigned long>(about.f_type);
  if (type == kTmpfs || type == kRamfs) info.Kind = FileSystemKind::kMemory;
  int id[2] = {};
  static_assert(sizeof(id) == sizeof(about.f_fsid));
  std::memcpy(id, &about.f_fsid, sizeof(id));
  info.Id = static_cast<std::uint64_t>(static_cast<unsigned>(id[0])) << 32 | static_cast<unsigned>(id[1]);
  if (type == kXfs) info.Kind = FileSystemKind::kOneJournal;
  if (type == kExt4) info.Kind = HasJournal(info.Id, name) ? FileSystemKind::kOneJournal : FileSystemKind::kWholeSync;
#else
  (void)dir;
#endif
  return info;
}

#if defined(__linux__)
namespace {

// Opens name, calls sync on it until it is not interrupted, and closes it.
bool OpenAndSync(const std::string& name, int flags, int (*sync)(int), std::error_code& reason) {
  const SystemPath path(name);
  const int fd = ::openat(path.Dir(), path.Name(), flags | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = LastError();
    return false;
  }
  int result = sync(fd);
  while (result != 0 && errno == EINTR) result = sync(fd);
  if (result != 0) reason = LastError();
  ::close(fd);
  return result == 0;
}

}  // namespace
#endif

bool CommitFileSystem(const std::string& dir, FileSystemKind kind, std::error_code& reason) {
  const std::string name = dir.empty() ? "." : dir;
#if defined(__linux__) && defined(O_TMPFILE)
  // An fsync of a new file always finds a change to commit in the running
  // transaction, where one of an output the journal committed by itself
  // meanwhile would find nothing, and commit nothing later.
  if (kind == FileSystemKind::kOneJournal) return OpenAndSync(name, O_TMPFILE | O_WRONLY, ::fsync, reason);
#endif
#if defined(__linux__)
  if (kind == FileSystemKind::kWholeSync) return OpenAndSync(name, O_RDONLY | O_DIRECTORY, ::syncfs, reason);
#endif
  (void)name;
  (void)kind;
  reason = std::make_error_code(std::errc::function_not_supported);
  return false;
}

}  // namespace zorvik
#endif
