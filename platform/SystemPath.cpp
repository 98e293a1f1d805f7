#include "platform/SystemPath.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/Utf8.h"

namespace zorvik {

namespace {

// Names shorter than this need no other form: MAX_PATH less the 12
// characters CreateDirectoryW keeps for a file name inside the directory.
constexpr std::size_t kShortName = MAX_PATH - 12;

}  // namespace

std::wstring WidePath(const std::string& name) {
  std::wstring wide = Widen(name);
  if (wide.size() < kShortName || wide.starts_with(L"\\\\?\\")) return wide;
  // The \\?\ form is taken as it stands: it must be absolute, with "\" only
  // and no "." or ".." steps, which the full name has.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace zorvik
#else
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace zorvik {

namespace {

// The most bytes of a name one call takes, its NUL not counted.
constexpr std::size_t kAtOnce = PATH_MAX - 1;

// A directory opened only to name things relative to it.
#if defined(O_PATH)
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kStepFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kStepFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

SystemPath::SystemPath(const std::string& name) : dir_(AT_FDCWD), name_(name.c_str()) {
  if (name.size() <= kAtOnce) return;
  int dir = AT_FDCWD;
  std::size_t start = 0;
  while (name.size() - start > kAtOnce) {
    // The longest run of whole steps that one call takes.
    const std::size_t cut = name.rfind('/', start + kAtOnce);
    if (cut == std::string::npos || cut < start) break;  // one step longer than a call takes
    const std::string step = cut == 0 ? "/" : name.substr(start, cut - start);
    const int next = ::openat(dir, step.c_str(), kStepFlags);
    if (dir != AT_FDCWD) ::close(dir);
    dir = next;
    if (dir < 0) break;
    // The rest must not begin with "/": it would be taken from the root.
    start = name.find_first_not_of('/', cut);
    if (start == std::string::npos) start = name.size();
  }
  if (dir < 0 || name.size() - start > kAtOnce) {
    if (dir >= 0 && dir != AT_FDCWD) ::close(dir);
    return;  // the whole name, which the call refuses as too long
  }
  dir_ = dir;
  rest_ = start < name.size() ? name.substr(start) : ".";
  name_ = rest_.c_str();
}

// The caller reads errno of its call after this has run.
SystemPath::~SystemPath() {
  if (dir_ == AT_FDCWD) return;
  const int saved = errno;
  ::close(dir_);
  errno = saved;
}

}  // namespace zorvik
#endif
