#pragma once
// Pure string operations on path names. The delimiter is "/" on POSIX and "\"
// on Windows, where ":" also ends a drive part and "/" is accepted as well.

#include <string>
#include <string_view>

namespace zorvik {

#if defined(_WIN32)
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// True for a character that ends a directory (or drive) part of a name.
bool IsPathSeparator(char c);

// Text up to and including the last separator; empty when there is none.
std::string DirectoryPart(std::string_view name);

// Text after the last separator.
std::string FileNamePart(std::string_view name);

// Text from the last "." that follows the last separator, dot included; empty
// when there is none.
std::string ExtractExtension(std::string_view name);

// The name cut before its extension's dot; unchanged without an extension.
std::string RemoveExtension(std::string_view name);

// The name with its extension replaced by (or, without one, followed by) ext.
std::string ChangeExtension(std::string_view name, std::string_view ext);

// The path with a delimiter appended unless its last character is one; an
// empty path gives the delimiter alone.
std::string AddTrailingDelimiter(std::string_view path);

// ASCII-only case conversion: names pass through as bytes.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

}  // namespace zorvik
