// Every message the codec and the bridge raise about an NCW file, or while
// writing one, has its row in the README's table of messages, so that none
// falls under a row with the wrong advice: the fixed text of each, as it
// stands in the sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

TEST(MessagesTable, NamesEveryMessageOfTheCodecAndTheBridge) {
  const fs::path source = ZORVIK_SOURCE_DIR;
  const std::string readme = Text(source / "README.md");
  const std::string table = readme.substr(readme.find("## Messages and what to do"));
  // The first literal given to the error's constructor: all of the text, or
  // the part that comes before the numbers.
  const std::regex raised(R"re((Error|WrongHeader|EncodingMismatch)\("((?:[^"\\]|\\.)+)")re");
  std::vector<fs::path> files;
  for (const char* dir : {"codec", "codec/private/codec", "bridge"}) {
    for (const auto& entry : fs::directory_iterator(source / dir)) {
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") files.push_back(entry.path());
    }
  }
  int messages = 0;
  for (const fs::path& file : files) {
    const std::string code = Text(file);
    for (auto m = std::sregex_iterator(code.begin(), code.end(), raised); m != std::sregex_iterator(); ++m) {
      const std::string text = (*m)[1] == "WrongHeader" ? "Wrong file header (" + (*m)[2].str() : (*m)[2].str();
      EXPECT_NE(table.find(text), std::string::npos) << file.filename() << ": " << text;
      ++messages;
    }
  }
  EXPECT_GT(messages, 30);  // the sources were found and read
}

}  // namespace
}  // namespace zorvik::test
