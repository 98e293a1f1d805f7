// zorvik-compare-samples [--samples-only] ORIGINAL_DIR CONVERTED_DIR: the
// check of a converted tree before its WAV files are deleted
// (compare/TreeComparison.h). Exit code 0 when every file matched, 1 when
// one did not, 2 for a wrong command line.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "compare/TreeComparison.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/ProgramArguments.h"

namespace {

constexpr const char* kUsage = "usage: zorvik-compare-samples [--samples-only] ORIGINAL_DIR CONVERTED_DIR";

// The directory as named, without the delimiters it ends in ("/" stays).
std::string WithoutTrailingDelimiters(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = zorvik::ProgramArguments(argc, argv);
  zorvik::TreeComparison trees;
  if (!arguments.empty() && arguments.front() == "--samples-only") {
    trees.SamplesOnly = true;
    arguments.erase(arguments.begin());
  }
  if (arguments.size() != 2 || !zorvik::DirectoryExists(arguments[0]) || !zorvik::DirectoryExists(arguments[1])) {
    std::cerr << kUsage << '\n';
    return 2;
  }
  trees.Original = WithoutTrailingDelimiters(arguments[0]);
  trees.Converted = WithoutTrailingDelimiters(arguments[1]);
  try {
    return zorvik::CompareTrees(trees, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "zorvik-compare-samples: " << zorvik::MessageOf(error) << '\n';
    return 1;
  }
}
