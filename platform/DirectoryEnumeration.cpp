#include "platform/DirectoryEnumeration.h"

#include <algorithm>
#include <utility>

#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "platform/SystemPath.h"

// The two services of the operating system that an enumeration needs:
// reading a directory's names, and classifying one entry.
#if defined(_WIN32)
#include <windows.h>

#include <memory>

#include "platform/Utf8.h"

namespace zorvik {
namespace {

// Every name in dir, in the order the system returns them; false when the
// directory cannot be read. All names are taken ("*") and matched by the
// program itself, so that the short 8.3 names Windows also matches against
// never let an unrelated file through.
bool ReadNames(const std::string& dir, std::vector<ListedName>& names, std::error_code& reason) {
  // An empty name is no directory, as on POSIX, and not the drive's root that
  // "\*" would list.
  if (dir.empty()) {
    reason = std::make_error_code(std::errc::no_such_file_or_directory);
    return false;
  }
  const bool ends_in_separator = IsPathSeparator(dir.back());
  const std::wstring pattern = WidePath(ends_in_separator ? dir + "*" : dir + kPathDelimiter + "*");
  WIN32_FIND_DATAW found{};
  const HANDLE handle = ::FindFirstFileW(pattern.c_str(), &found);
  // A drive's root has no "." and "..": when empty, it has no entry at all.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    reason = std::error_code(static_cast<int>(error), std::system_category());
    return false;
  }
  const std::unique_ptr<void, decltype(&::FindClose)> search(handle, ::FindClose);
  do {
    names.push_back({Narrow(found.cFileName), found.dwFileAttributes});
  } while (::FindNextFileW(search.get(), &found));
  return true;
}

// The attribute bits of what a link points to; false when it leads nowhere.
bool LinkTargetAttributes(const std::wstring& path, DWORD& attributes) {
  const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  attributes = info.dwFileAttributes;
  return known;
}

// True for a reparse point that stands for another place: a symbolic link, a
// junction, a mount point. Others, such as the placeholders of cloud storage
// folders, are the entries themselves and are walked like any other.
bool IsLink(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE handle = ::FindFirstFileW(path.c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::FindClose(handle);
  return IsReparseTagNameSurrogate(found.dwReserved0);
}

// Sets the entry's kind, following a link. The listing's attribute bits
// settle it, except for a reparse point, which the file system is asked
// about. Hidden and system entries are ordinary ones; a device or a link
// that leads nowhere is of no kind.
bool Classify(const std::string& path, std::uint32_t listed, DirectoryEntry& entry, std::error_code& /*reason*/) {
  DWORD attributes = listed;
  entry.IsSymbolicLink = false;
  if ((listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const std::wstring wide = WidePath(path);
    attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    entry.IsSymbolicLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLink(wide);
    if (entry.IsSymbolicLink && !LinkTargetAttributes(wide, attributes)) return false;
  }
  entry.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

}  // namespace
}  // namespace zorvik
#else
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <memory>

namespace zorvik {
namespace {

// d_type is no POSIX field, though Linux, the BSDs and macOS all have it;
// without it every entry is asked about.
std::uint32_t ListedKind([[maybe_unused]] const dirent& entry) {
#if defined(DT_UNKNOWN)
  return entry.d_type;
#else
  return 0;
#endif
}

// Every name in dir, in the order the system returns them; false when the
// directory cannot be opened (missing, not a directory, access refused).
bool ReadNames(const std::string& dir, std::vector<ListedName>& names, std::error_code& reason) {
  const int fd = [&dir] {
    const SystemPath path(dir);
    return ::openat(path.Dir(), path.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }();
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(fd >= 0 ? ::fdopendir(fd) : nullptr, ::closedir);
  if (!stream) {
    reason = std::error_code(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
    return false;
  }
  // readdir tells its end from a failure only by errno.
  errno = 0;
  while (const dirent* entry = ::readdir(stream.get())) names.push_back({entry->d_name, ListedKind(*entry)});
  if (errno == 0) return true;
  reason = std::error_code(errno, std::generic_category());
  return false;
}

// A failure to classify an entry that is worth a word: not one that is gone
// meanwhile.
void NoteFailure(std::error_code& reason) {
  if (errno != ENOENT) reason = std::error_code(errno, std::generic_category());
}

// Sets the entry's kind, following a link. False for anything but a regular
// file or a directory, with the reason: "not a regular file" for FIFOs,
// sockets and devices, ENOENT for a link that leads nowhere, the system's for
// an entry it would not tell about, none for an entry that is gone. A plain
// file or directory is known from the listing; a link, or an entry whose
// d_type the file system left unknown, is asked about.
bool Classify(const std::string& path, [[maybe_unused]] std::uint32_t listed, DirectoryEntry& entry,
              std::error_code& reason) {
  entry.IsSymbolicLink = false;
#if defined(DT_UNKNOWN)
  if (listed != DT_UNKNOWN && listed != DT_LNK) {
    entry.IsDirectory = listed == DT_DIR;
    if (listed == DT_DIR || listed == DT_REG) return true;
    reason = UnusableFile::kNotRegularFile;
    return false;
  }
#endif
  struct stat info {};
  const SystemPath name(path);
  if (::fstatat(name.Dir(), name.Name(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    NoteFailure(reason);
    return false;
  }
  entry.IsSymbolicLink = S_ISLNK(info.st_mode);
  if (entry.IsSymbolicLink && ::fstatat(name.Dir(), name.Name(), &info, 0) != 0) {
    reason = std::error_code(errno, std::generic_category());
    return false;
  }
  entry.IsDirectory = S_ISDIR(info.st_mode);
  if (entry.IsDirectory || S_ISREG(info.st_mode)) return true;
  reason = UnusableFile::kNotRegularFile;
  return false;
}

}  // namespace
}  // namespace zorvik
#endif

namespace zorvik {

namespace {

unsigned char FoldCase(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = FoldCase(a[i]);
    const unsigned char y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// std::string compares its characters as unsigned bytes, so the tie-break
// does not depend on the signedness of char.
bool EntryNameLess(const std::string& a, const std::string& b) {
  const int folded = CompareIgnoringCase(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // Greedy match that backtracks only to the last "*": when a later part
  // fails, that "*" takes one more character. Linear in memory, no recursion.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNone;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

DirectoryEnumeration::DirectoryEnumeration(DirectoryEnumeration&& other) noexcept
    : open_(other.open_),
      dir_(std::move(other.dir_)),
      accepted_(other.accepted_),
      names_(std::move(other.names_)),
      next_(other.next_),
      failure_(other.failure_),
      unreadable_(std::move(other.unreadable_)) {
  other.Close();
}

DirectoryEnumeration& DirectoryEnumeration::operator=(DirectoryEnumeration&& other) noexcept {
  if (this != &other) {
    open_ = other.open_;
    dir_ = std::move(other.dir_);
    accepted_ = other.accepted_;
    names_ = std::move(other.names_);
    next_ = other.next_;
    failure_ = other.failure_;
    unreadable_ = std::move(other.unreadable_);
    other.Close();
  }
  return *this;
}

bool ListDirectory(const std::string& dir, std::vector<ListedName>& names, std::error_code& reason) {
  names.clear();
  if (!ReadNames(dir, names, reason)) {
    names.clear();
    return false;
  }
  std::erase_if(names, [](const ListedName& listed) { return listed.Name == "." || listed.Name == ".."; });
  std::sort(names.begin(), names.end(),
            [](const ListedName& a, const ListedName& b) { return EntryNameLess(a.Name, b.Name); });
  return true;
}

bool DirectoryEnumeration::Open(const std::string& dir, const std::string& pattern, EntryKinds accepted) {
  Close();
  if (!ListDirectory(dir, names_, failure_)) return false;
  std::erase_if(names_, [&pattern](const ListedName& listed) { return !MatchesWildcard(pattern, listed.Name); });
  dir_ = AddTrailingDelimiter(dir);
  accepted_ = accepted;
  open_ = true;
  return true;
}

std::optional<DirectoryEntry> DirectoryEnumeration::Next() {
  while (next_ < names_.size()) {
    ListedName& listed = names_[next_++];
    DirectoryEntry entry;
    entry.Name = std::move(listed.Name);
    std::error_code reason;
    if (Classify(dir_ + entry.Name, listed.Kind, entry, reason)) {
      if (Accepts(entry)) return entry;
    } else if (reason && (AcceptsFiles() || !IsOfNoKind(reason))) {
      unreadable_.push_back({dir_ + entry.Name, reason});
    }
  }
  return std::nullopt;
}

void DirectoryEnumeration::Close() noexcept {
  open_ = false;
  failure_.clear();
  unreadable_.clear();
  dir_.clear();
  names_.clear();
  next_ = 0;
}

bool IsOfNoKind(const std::error_code& reason) {
  return OpenedButUnusable(reason) || reason == std::errc::no_such_file_or_directory;
}

bool DirectoryEnumeration::AcceptsFiles() const {
  return (static_cast<unsigned>(accepted_) & static_cast<unsigned>(EntryKinds::kFiles)) != 0;
}

bool DirectoryEnumeration::Accepts(const DirectoryEntry& entry) const {
  const EntryKinds kind = entry.IsDirectory ? EntryKinds::kDirectories : EntryKinds::kFiles;
  return (static_cast<unsigned>(accepted_) & static_cast<unsigned>(kind)) != 0;
}

}  // namespace zorvik
