/*
 * Reads a list file whole and makes two passes over the same raw text: one collects the trimmed,
 * non-blank lines, the other looks for a NUL byte. ReadListFile returns both results and leaves it
 * to the caller to refuse the list.
 */
#include "app/ListFile.h"

#include "platform/Error.h"
#include "platform/FileStream.h"

namespace zorvik {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trim(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// Calls each(line) for every line of the text, in order; CR LF ends one.
template <class Each>
void ForEachLine(std::string_view text, Each each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start));
    // At the end of the text substr gives an empty view and start passes the size, which ends the
    // loop. For "a\r\nb", end is 1 and start becomes 3.
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
}

}  // namespace

std::vector<std::string> SplitListText(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLine(text, [&](std::string_view line) {
    line = Trim(line);
    if (!line.empty()) lines.emplace_back(line);
  });
  return lines;
}

// Needs the raw text, since Trim also strips NUL bytes at the ends of a line.
std::optional<ListLine> FirstLineWithNul(std::string_view text) {
  std::optional<ListLine> found;
  std::size_t number = 0;
  ForEachLine(text, [&](std::string_view line) {
    // Blank lines count too, so the number matches the line's place in the file.
    ++number;
    if (!found && line.find('\0') != std::string_view::npos) found = ListLine{number, std::string(line)};
  });
  return found;
}

ListText ReadListFile(const std::string& name) {
  std::error_code reason;
  auto stream = FileStream::OpenRead(name, &reason);
  if (!stream) {
    throw Error("Can't open list file",
                OpenedButUnusable(reason) ? FailureDetail(name, "not a regular file") : FailureDetail(name, reason));
  }
  std::string text(static_cast<std::size_t>(stream->Size()), '\0');
  // Cuts the buffer to what was read; leftover zero bytes would be taken for NULs in the list.
  text.resize(stream->Read(text.data(), text.size()));
  return {SplitListText(text), FirstLineWithNul(text)};
}

}  // namespace zorvik
