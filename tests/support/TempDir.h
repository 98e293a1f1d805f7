#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing delimiter.
  const std::string& Path() const { return path_; }
  // Path() joined with a relative name.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Whole-file helpers for fixtures and checks.
std::vector<std::uint8_t> ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::string& name, const std::string& text);
// Names in a directory (not recursive), sorted; "." and ".." left out.
std::vector<std::string> ListDirectory(const std::string& dir);

}  // namespace zorvik::test
