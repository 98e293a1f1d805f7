/*
 * Takes path names apart and rebuilds them purely as text, without asking the file system. A
 * backward scan finds where the last component starts. Directory and file name are cut there, so
 * joined they give the input back, and the extension is sought only after it.
 */
#include "platform/Paths.h"

namespace zorvik {

bool IsPathSeparator(char c) {
#if defined(_WIN32)
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

namespace {

// Index just past the last separator (0 when there is none).
std::size_t FileNameStart(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (IsPathSeparator(name[i - 1])) return i;
  }
  return 0;
}

// Index of the extension's dot, or npos.
std::size_t ExtensionDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot in a directory does not count: in "a.b/c" it is at 1 but the file name starts at 4. A
  // leading dot does, so ".rc" is all extension.
  if (dot == std::string_view::npos || dot < FileNameStart(name)) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string DirectoryPart(std::string_view name) {
  return std::string(name.substr(0, FileNameStart(name)));
}

std::string FileNamePart(std::string_view name) {
  return std::string(name.substr(FileNameStart(name)));
}

std::string ExtractExtension(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string RemoveExtension(std::string_view name) {
  // Without an extension the length is npos, which keeps the whole name.
  return std::string(name.substr(0, ExtensionDot(name)));
}

std::string ChangeExtension(std::string_view name, std::string_view ext) {
  return RemoveExtension(name) + std::string(ext);
}

std::string AddTrailingDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != kPathDelimiter) result += kPathDelimiter;
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // Bytes outside a to z, UTF-8 sequences included, pass unchanged in any locale.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace zorvik
