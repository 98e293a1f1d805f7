#pragma once
// Names of any length for the system's calls. A POSIX system takes at most
// PATH_MAX bytes of a name in one call, and Windows MAX_PATH characters
// unless the name has the \\?\ form; a deep tree holds longer names. Only the
// platform layer uses these.

#include <string>

#if defined(_WIN32)
namespace zorvik {

// The name as the wide calls take it: as it is when short, else made
// absolute and given the \\?\ form (\\?\UNC\ for a network name), which
// takes names of up to 32,767 characters.
std::wstring WidePath(const std::string& name);

}  // namespace zorvik
#else
namespace zorvik {

// A name for the *at calls (openat, fstatat, mkdirat and the like): a short
// name as it is, relative to the current directory; a longer one as the
// rest of it relative to a directory near its end, opened step by step
// through its parents, each step short enough for one call. Where a step
// fails, the whole name is passed on, and the call says the name is too long.
class SystemPath {
 public:
  explicit SystemPath(const std::string& name);
  ~SystemPath();
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;

  int Dir() const { return dir_; }
  const char* Name() const { return name_; }

 private:
  int dir_;
  std::string rest_;
  const char* name_;
};

}  // namespace zorvik
#endif
