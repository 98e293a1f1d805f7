#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(_WIN32)
#error "The Windows file system services are not written yet"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#endif

namespace zorvik {

bool FileExists(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
  struct stat info {};
  return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

bool CreateDirectoryLevel(const std::string& name) { return ::mkdir(name.c_str(), 0777) == 0; }

bool DeleteFileName(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// Linux's atomic rename that refuses an existing target; -1 with ENOSYS or
// EINVAL where the kernel or the file system lacks it.
int RenameAt2NoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;
  return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                                    kRenameNoReplace));
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (RenameAt2NoReplace(from, to) == 0) return true;
  if (errno != ENOSYS && errno != EINVAL) return false;
  // Portable form: a hard link fails when the target exists; then the old
  // name is dropped. Where links are not supported, a plain rename after a
  // last existence test is the best that remains.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string CreateUniqueTempFile(const std::string& dir) {
  std::string pattern = dir + ".zorvik-XXXXXX.tmp";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemps(buffer.data(), 4);
  if (fd < 0) return std::string();
  // mkstemps makes the file private; a finished output should carry the
  // permissions any new file gets under the user's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return std::string(buffer.data());
}

}  // namespace zorvik
