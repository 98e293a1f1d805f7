// Fuzz target: the command-line parser. The input is split into parameters
// at NUL bytes (an empty input gives none). Whatever the parameters, the parse
// either chooses a mode with settings the mode drivers can rely on and prints
// nothing, or prints at least one line and chooses none. Names are only looked
// up in the file system, never changed. The target runs in a directory of its
// own that holds the names its seeds use, so every mode can be chosen.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Paths.h"

namespace zorvik::fuzz {
namespace {

// A directory in which a.wav, B.NCW and list.txt are files and dir is a
// directory. The parse runs inside it; the fuzzer's own relative paths (its
// corpus) need the former directory back afterwards.
class Playground {
 public:
  Playground() {
    for (const char* file : {"a.wav", "B.NCW", "list.txt"}) std::ofstream(dir_ / file).put('x');
    std::filesystem::create_directory(dir_ / "dir");
  }
  template <typename Fn>
  void RunInside(Fn fn) const {
    const std::filesystem::path former = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    fn();
    std::filesystem::current_path(former);
  }

 private:
  ScratchDir dir_;
};

std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (std::size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
    args.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  args.push_back(text.substr(start));
  return args;
}

bool EndsInDelimiter(const std::string& dir) { return !dir.empty() && IsPathSeparator(dir.back()); }

void CheckChosenMode(const RunSettings& s) {
  Require(!s.ParamList.empty(), "a mode has at least one parameter");
  switch (s.WorkMode) {
    case kFileMode:
      Require(s.ConvertDirection == kWavToNcw || s.ConvertDirection == kNcwToWav, "file mode has a direction");
      break;
    case kDirectoryMode:
      Require(s.ConvertDirection == kWavToNcw || s.ConvertDirection == kNcwToWav, "directory mode has a direction");
      Require(s.ParamList.size() <= 2, "directory mode has one or two parameters");
      Require(EndsInDelimiter(s.SourceDir) && EndsInDelimiter(s.DestDir), "the directories end in a delimiter");
      break;
    case kListMode:
      Require(s.ParamList.size() == 1, "list mode has one parameter");
      break;
    default:
      Require(false, "a successful parse chooses a mode");
  }
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  static const Playground playground;
  RunSettings settings;
  std::ostringstream out;
  bool chosen = false;
  playground.RunInside([&] { chosen = ParseCommandLine(SplitAtNul(data, size), settings, out); });
  const std::string printed = out.str();
  if (chosen) {
    Require(printed.empty(), "a successful parse prints nothing");
    CheckChosenMode(settings);
  } else {
    Require(printed.size() >= 2 && printed.compare(printed.size() - 2, 2, "\r\n") == 0,
            "a refused command line prints lines ended by CR LF");
  }
  return 0;
}
