#pragma once
// Enumeration of one directory's entries whose names match a wildcard
// pattern, one entry at a time, in a reproducible order. The file search
// builds on it; no other module reads directories itself.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zorvik {

// The kinds of entry an enumeration returns. FIFOs, sockets, devices and
// links that lead nowhere are of neither kind and are never returned; an
// enumeration of files notes them as unreadable (see Next).
enum class EntryKinds : unsigned {
  kFiles = 1u << 0,        // regular files, and links to them
  kDirectories = 1u << 1,  // directories, and links to them
};

constexpr EntryKinds operator|(EntryKinds a, EntryKinds b) {
  return static_cast<EntryKinds>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// An entry that could not be looked at, and the system's reason.
struct UnreadableEntry {
  std::string Path;  // the directory's name and the entry's
  std::error_code Reason;
};

// True for the reasons an entry is of no kind an enumeration returns: a
// FIFO, socket or device ("not a regular file"), or a link that leads
// nowhere (ENOENT).
bool IsOfNoKind(const std::error_code& reason);

struct DirectoryEntry {
  std::string Name;             // the entry's own name, without its directory
  bool IsDirectory = false;     // a directory, or a link to one
  bool IsSymbolicLink = false;  // the entry itself is a link; a walk must not follow it
};

// A name as a directory listing gave it, with the listing's own word on its
// kind: d_type on POSIX (0 when unknown), the attribute bits on Windows.
struct ListedName {
  std::string Name;
  std::uint32_t Kind = 0;
};

// True when name matches pattern as a whole: "*" stands for any run of
// characters (none included), "?" for exactly one, every other character for
// itself, ASCII letters without regard to case. Names are bytes: no other
// character changes case.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Every name in dir but "." and "..", with the listing's word on its kind,
// in the order an enumeration hands them out (see below). False when the
// directory cannot be read, with the system's reason.
bool ListDirectory(const std::string& dir, std::vector<ListedName>& names, std::error_code& reason);

// One open enumeration. Move-only; closing never fails. The names are read
// when it opens, sorted without regard to ASCII case with ties broken by
// their bytes (so runs are reproducible), and the directory is closed again
// at once, so that the nested enumerations of a deep walk hold no
// descriptors. Where the listing itself tells a plain file or directory
// apart, that word is taken: asking the system about every entry of a large
// tree again would cost a call per file. Links, and entries of file systems
// that do not say, are asked about (following the link) only when they are
// handed out, so a link whose target vanished in the meantime is skipped.
class DirectoryEnumeration {
 public:
  DirectoryEnumeration() = default;
  ~DirectoryEnumeration() = default;
  DirectoryEnumeration(DirectoryEnumeration&& other) noexcept;
  DirectoryEnumeration& operator=(DirectoryEnumeration&& other) noexcept;
  DirectoryEnumeration(const DirectoryEnumeration&) = delete;
  DirectoryEnumeration& operator=(const DirectoryEnumeration&) = delete;

  // Closes any earlier enumeration, then reads the names in dir (with or
  // without a trailing delimiter) that match pattern; "." and ".." never do.
  // False, and closed, when the directory cannot be read: Failure() then
  // says why.
  bool Open(const std::string& dir, const std::string& pattern, EntryKinds accepted);

  // The next entry of an accepted kind; nothing at the end or when closed.
  // An entry whose kind the system would not tell (other than one gone
  // meanwhile) is passed over and noted in Unreadable(); so is, where files
  // are accepted, an entry of no kind (IsOfNoKind): with the reason "not a
  // regular file", or ENOENT for a link that leads nowhere.
  std::optional<DirectoryEntry> Next();

  const std::error_code& Failure() const noexcept { return failure_; }
  // Kept until Close or the next Open; the caller may empty it.
  std::vector<UnreadableEntry>& Unreadable() noexcept { return unreadable_; }

  void Close() noexcept;
  bool IsOpen() const noexcept { return open_; }

 private:
  bool Accepts(const DirectoryEntry& entry) const;
  bool AcceptsFiles() const;

  bool open_ = false;
  std::string dir_;  // ends in a delimiter
  EntryKinds accepted_ = EntryKinds::kFiles;
  std::vector<ListedName> names_;
  std::size_t next_ = 0;
  std::error_code failure_;  // why the last Open failed
  std::vector<UnreadableEntry> unreadable_;
};

}  // namespace zorvik
