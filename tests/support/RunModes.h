#pragma once
// The program's three ways of taking its files, as the end-to-end tests
// name the cases they run in each, and the names its outputs take.

#include <string>

namespace zorvik::test {

enum class Mode { kFile, kList, kDirectory };

inline const char* ModeName(Mode mode) {
  return mode == Mode::kFile ? "File" : mode == Mode::kList ? "List" : "Directory";
}

// The name with its extension (from its last dot) replaced by ext.
inline std::string ReplaceExtension(const std::string& name, const std::string& ext) {
  return name.substr(0, name.rfind('.')) + ext;
}

}  // namespace zorvik::test
