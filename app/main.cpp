// Process entry: parse the command line, run the chosen mode, and report an
// error that ends the run on standard error with exit code 1.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Modes.h"
#include "app/Settings.h"
#include "platform/MemoryReuse.h"
#include "platform/ProgramArguments.h"

namespace {

void RunMode(const zorvik::RunSettings& settings) {
  switch (settings.WorkMode) {
    case zorvik::kFileMode:
      zorvik::RunFileMode(settings, std::cout);
      break;
    case zorvik::kDirectoryMode:
      zorvik::RunDirectoryMode(settings, std::cout);
      break;
    case zorvik::kListMode:
      zorvik::RunListMode(settings, std::cout);
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  zorvik::KeepFreedMemoryForReuse();
  try {
    zorvik::RunSettings settings;
    const std::vector<std::string> args = zorvik::ProgramArguments(argc, argv);
    if (zorvik::ParseCommandLine(args, settings, std::cout)) RunMode(settings);
    std::cout.flush();
    return 0;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << error.what() << "\r\n";
    std::cerr.flush();
    return 1;
  }
}
