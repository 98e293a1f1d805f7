#pragma once
// What the system says about one entry of a file system, without following
// a link, and the other calls a read-only view of a tree needs: a link's
// target and the system's log.

#include <cstdint>
#include <string>
#include <system_error>

namespace zorvik {

enum class EntryType { kFile, kDirectory, kLink, kOther };

struct EntryStatus {
  EntryType Type = EntryType::kOther;
  std::uint32_t Mode = 0;  // the system's mode: type and permission bits
  std::uint64_t Size = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint64_t Links = 0;
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  // Nanoseconds since 1970.
  std::int64_t AccessTime = 0;
  std::int64_t ModifyTime = 0;
  std::int64_t ChangeTime = 0;

  // The same file with the same content, as far as the system can tell:
  // any write or replacement changes one of these.
  bool SameVersion(const EntryStatus& other) const {
    return Device == other.Device && Inode == other.Inode && Size == other.Size && ModifyTime == other.ModifyTime &&
           ChangeTime == other.ChangeTime;
  }
};

// The entry itself (a link is not followed); false with the system's reason.
bool StatEntry(const std::string& name, EntryStatus& status, std::error_code& reason);

// The text of a symbolic link; false with the system's reason.
bool ReadLinkTarget(const std::string& name, std::string& target, std::error_code& reason);

// Lines for the system's log (syslog), under the program's name.
void OpenSystemLog(const char* program);
void WriteSystemLog(const std::string& line);

}  // namespace zorvik
