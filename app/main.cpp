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
#include "console/ShownText.h"
#include "output/DirectorySync.h"
#include "output/RunLedger.h"
#include "platform/Error.h"
#include "platform/Interruption.h"
#include "platform/MemoryReuse.h"
#include "platform/ProgramArguments.h"
#include "platform/StandardOutput.h"
#include "platform/Thread.h"

namespace {

zorvik::RunOutcome RunMode(const zorvik::RunSettings& settings) {
  switch (settings.WorkMode) {
    case zorvik::kFileMode:
      return zorvik::RunFileMode(settings, std::cout);
    case zorvik::kDirectoryMode:
      return zorvik::RunDirectoryMode(settings, std::cout);
    case zorvik::kListMode:
      return zorvik::RunListMode(settings, std::cout);
    default:
      return zorvik::RunOutcome::kNothingRun;
  }
}

// Exit code 0 for every run that ends normally, except that a run with -k
// says with 1 that some file was not converted.
int ExitCode(const zorvik::RunSettings& settings, zorvik::RunOutcome outcome) {
  return settings.KeepGoing && outcome == zorvik::RunOutcome::kSomeNotConverted ? 1 : 0;
}

// The outputs named last are on stable storage under their names before the
// run ends (see DirectorySync).
void SyncLastOutputs() {
  zorvik::FileFailure failure;
  if (!zorvik::SyncNotedDirectories(&failure)) {
    throw zorvik::Error("Can't write file", zorvik::FailureDetail(failure.Path, failure.Reason));
  }
}

// What a signal leaves: no unfinished output, and an ended last line.
void EndAfterSignal() {
  zorvik::RemoveUnfinishedWorkForGood();
  zorvik::EndStandardOutput();
}

// The message, then the file and the reason where they are known, on a
// line of its own that says ERROR, as the errors of single files do.
void Report(const std::exception& error) {
  std::cerr << zorvik::EscapeControlCharacters(zorvik::MessageOf(error)) << "\r\n";
  const auto* known = dynamic_cast<const zorvik::Error*>(&error);
  if (known && !known->Detail().empty()) {
    std::cerr << "  ERROR: " << zorvik::EscapeControlCharacters(known->Detail()) << "\r\n";
  }
  std::cerr.flush();
}

int Main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Both before any thread starts.
  zorvik::UseStandardOutput();
  zorvik::EndCleanlyOnSignals(EndAfterSignal);
  zorvik::KeepFreedMemoryForReuse();
  try {
    zorvik::RunSettings settings;
    const std::vector<std::string> args = zorvik::ProgramArguments(argc, argv);
    int exit_code = 0;
    if (zorvik::ParseCommandLine(args, settings, std::cout)) {
      exit_code = ExitCode(settings, RunMode(settings));
      SyncLastOutputs();
      zorvik::RemoveDirectoriesLeftEmpty();
    }
    std::cout.flush();
    return exit_code;
  } catch (const std::exception& error) {
    std::cout.flush();
    zorvik::RemoveUnfinishedWork();
    Report(error);
    return 1;
  }
}

}  // namespace

// The run has a stack of its own size, whatever the limit on the stack.
int main(int argc, char** argv) {
  zorvik::ShareOneHeapUnderAddressLimit();
  return zorvik::RunOnOwnStack(Main, argc, argv);
}
