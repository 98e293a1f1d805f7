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

}  // namespace

std::vector<std::string> SplitListText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    // CR LF counts as two line ends around an empty line, which is dropped.
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ReadListFile(const std::string& name) {
  std::error_code reason;
  auto stream = FileStream::OpenRead(name, &reason);
  if (!stream) {
    throw Error("Can't open list file",
                OpenedButUnusable(reason) ? FailureDetail(name, "not a regular file") : FailureDetail(name, reason));
  }
  std::string text(static_cast<std::size_t>(stream->Size()), '\0');
  text.resize(stream->Read(text.data(), text.size()));
  return SplitListText(text);
}

}  // namespace zorvik
