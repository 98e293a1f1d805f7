// Process entry: parse the command line, run the chosen mode, and report an
// error that ends the run on standard error with exit code 1. A run that ends
// early, by an error or a signal, leaves none of its unfinished work behind.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Modes.h"
#include "app/Settings.h"
#include "output/DirectorySync.h"
#include "output/UnfinishedWork.h"
#include "platform/Error.h"
#include "platform/Interruption.h"
#include "platform/MemoryReuse.h"
#include "platform/ProgramArguments.h"
#include "platform/StandardOutput.h"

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

// The outputs named last are on stable storage under their names before the
// run ends (see DirectorySync).
void SyncLastOutputs() {
  std::string failure;
  if (!zorvik::SyncNotedDirectories(&failure)) throw zorvik::Error("Can't write file", failure);
}

// What a signal leaves: no unfinished output, and an ended last line.
void EndAfterSignal() {
  zorvik::RemoveUnfinishedWorkForGood();
  zorvik::EndStandardOutput();
}

// The message, then the file and the system's reason where they are known.
void Report(const std::exception& error) {
  std::cerr << error.what() << "\r\n";
  const auto* known = dynamic_cast<const zorvik::Error*>(&error);
  if (known && !known->Detail().empty()) std::cerr << known->Detail() << "\r\n";
  std::cerr.flush();
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Both before any thread starts.
  zorvik::UseStandardOutput();
  zorvik::EndCleanlyOnSignals(EndAfterSignal);
  zorvik::KeepFreedMemoryForReuse();
  try {
    zorvik::RunSettings settings;
    const std::vector<std::string> args = zorvik::ProgramArguments(argc, argv);
    if (zorvik::ParseCommandLine(args, settings, std::cout)) {
      RunMode(settings);
      SyncLastOutputs();
    }
    std::cout.flush();
    return 0;
  } catch (const std::exception& error) {
    std::cout.flush();
    zorvik::RemoveUnfinishedWork();
    Report(error);
    return 1;
  }
}
