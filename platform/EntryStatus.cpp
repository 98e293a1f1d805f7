/*
 * Asks the system about one entry by name, without following a link, and writes lines to its log.
 * On POSIX both queries fill their output only on success and otherwise hand back errno as the
 * reason. On Windows they fail with function_not_supported and logging does nothing.
 */
#include "platform/EntryStatus.h"

#if defined(_WIN32)

namespace zorvik {

// The views of a tree that need these run on POSIX systems only.
bool StatEntry(const std::string&, EntryStatus&, std::error_code& reason) {
  reason = std::make_error_code(std::errc::function_not_supported);
  return false;
}
bool ReadLinkTarget(const std::string&, std::string&, std::error_code& reason) {
  reason = std::make_error_code(std::errc::function_not_supported);
  return false;
}
void OpenSystemLog(const char*) {}
void WriteSystemLog(const std::string&) {}

}  // namespace zorvik

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/SystemPath.h"

namespace zorvik {

namespace {

// Widened before multiplying, so a 32-bit tv_sec cannot overflow: 1 s and 500 ns give 1000000500.
std::int64_t Nanoseconds(const timespec& time) { return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }

EntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::kFile;
  if (S_ISDIR(mode)) return EntryType::kDirectory;
  if (S_ISLNK(mode)) return EntryType::kLink;
  return EntryType::kOther;
}

// Call it right after the failure, since a later library call may change errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

bool StatEntry(const std::string& name, EntryStatus& status, std::error_code& reason) {
  struct stat info {};
  const SystemPath path(name);
  if (::fstatat(path.Dir(), path.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    reason = LastError();
    return false;
  }
  status.Type = TypeOf(info.st_mode);
  status.Mode = info.st_mode;
  status.Size = static_cast<std::uint64_t>(info.st_size);
  status.Device = info.st_dev;
  status.Inode = info.st_ino;
  status.Links = info.st_nlink;
  status.Owner = info.st_uid;
  status.Group = info.st_gid;
  status.AccessTime = Nanoseconds(info.st_atim);
  status.ModifyTime = Nanoseconds(info.st_mtim);
  status.ChangeTime = Nanoseconds(info.st_ctim);
  return true;
}

bool ReadLinkTarget(const std::string& name, std::string& target, std::error_code& reason) {
  const SystemPath path(name);
  // A link's size is its target's length, except on file systems that
  // report 0 (procfs): grow until the text fits.
  for (std::vector<char> text(256);; text.resize(text.size() * 2)) {
    const ssize_t length = ::readlinkat(path.Dir(), path.Name(), text.data(), text.size());
    if (length < 0) {
      reason = LastError();
      return false;
    }
    // readlinkat cuts a long target silently, so a full buffer counts as too small: a 256-byte
    // target fills the first one and is read again with 512.
    if (static_cast<std::size_t>(length) < text.size()) {
      target.assign(text.data(), static_cast<std::size_t>(length));
      return true;
    }
  }
}

// openlog may keep the pointer, not a copy, so the string must outlive all logging.
void OpenSystemLog(const char* program) { ::openlog(program, LOG_PID, LOG_DAEMON); }

// The fixed format keeps a percent sign in the line from being read as a conversion.
void WriteSystemLog(const std::string& line) { ::syslog(LOG_WARNING, "%s", line.c_str()); }

}  // namespace zorvik

#endif
