/*
 * Reduces a directory tree to a map from relative name to bytes, so that states before and after a
 * run can be compared by lookup. Snapshot fills the map, and AddedEntries and TemporaryFilesIn
 * work on such maps without touching the disk. OutputsAreNamelessIn instead probes the file system
 * itself.
 */
#include "support/FileTree.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>

#include "support/TempDir.h"

namespace zorvik::test {

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Mark(const std::string& text) { return {text.begin(), text.end()}; }

constexpr std::uintmax_t kLargestFileRead = 16u << 20;

std::vector<std::uint8_t> FileMark(const fs::directory_entry& entry) {
  if (entry.file_size() <= kLargestFileRead) return ReadFileBytes(entry.path().string());
  const auto modified = entry.last_write_time().time_since_epoch();
  return Mark("<" + std::to_string(entry.file_size()) + " bytes, modified at " +
              std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(modified).count()) + ">");
}

}  // namespace

Tree Snapshot(const std::string& root) {
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    // Lexically: a link loop in the tree cannot be resolved.
    const std::string name = entry.path().lexically_relative(root).string();
    // Links are tested first because is_directory and is_regular_file follow them: a link to a
    // directory would otherwise be marked as a directory.
    if (entry.is_symlink()) {
      tree[name] = Mark("<link to " + fs::read_symlink(entry.path()).string() + ">");
    } else if (entry.is_directory()) {
      tree[name] = Mark("<directory>");
    } else if (entry.is_regular_file()) {
      tree[name] = FileMark(entry);
    } else {
      tree[name] = Mark("<other>");
    }
  }
  return tree;
}

std::vector<std::string> AddedEntries(const Tree& before, const Tree& after) {
  std::vector<std::string> added;
  // Neither check in this loop is fatal, so it names each difference and the added names are still
  // returned.
  for (const auto& [name, content] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << name << " was removed";
    } else {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte vectors.
      EXPECT_TRUE(it->second == content) << name << " was changed";
    }
  }
  for (const auto& [name, content] : after) {
    if (!before.count(name)) added.push_back(name);
  }
  return added;
}

bool IsTemporaryName(const std::string& name) {
  return name.find(".zorvik-") != std::string::npos && name.size() > 4 && name.ends_with(".tmp");
}

std::vector<std::string> TemporaryFilesIn(const Tree& tree) {
  std::vector<std::string> found;
  for (const auto& [name, content] : tree) {
    // Only the last path component counts, so an ordinary file inside a directory with a temporary
    // name is not listed.
    if (IsTemporaryName(fs::path(name).filename().string())) found.push_back(name);
  }
  return found;
}

bool OutputsAreNamelessIn(const std::string& dir) {
#if defined(O_TMPFILE)
  // Such a file is named later through its entry in /proc.
  if (::access("/proc/self/fd", X_OK) != 0) return false;
  // The probe file has no name and vanishes when closed, so it leaves no entry in dir.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}

}  // namespace zorvik::test
