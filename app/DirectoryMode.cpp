#include <algorithm>
#include <cstddef>

#include "app/Conversions.h"
#include "app/ConversionsAhead.h"
#include "app/Modes.h"
#include "console/Console.h"
#include "platform/OpenFiles.h"
#include "platform/Paths.h"
#include "platform/ThreadBudget.h"
#include "search/FileSearch.h"

namespace zorvik {

namespace {

// The files of a tree are independent of one another (no output matches the
// source mask), so several are prepared at once while the outcomes are
// shown, and the outputs named, in the order the search finds the files.
//
// Enough files in hand to keep every worker busy while one is finished, and
// while a long one holds up the naming of those found after it (with two per
// worker, a tree of short samples took 15 % longer than with eight).
constexpr std::size_t kFilesPerWorker = 8;
// Open files kept for other things than conversions: standard input, output
// and error, the directory being searched, a journal commit, a directory
// sync, the terminal, and some to spare.
constexpr std::size_t kOtherOpenFiles = 10;

struct LookAhead {
  unsigned Workers;
  std::size_t Files;  // conversions added and not yet finished
};

// Within the process's limit of open files: a conversion being prepared
// holds its source and its output open, a prepared one its output until it
// is named, and a named one until a worker drops it (one per worker).
LookAhead LookAheadWithin(std::size_t open_files) {
  const std::size_t free = open_files > kOtherOpenFiles ? open_files - kOtherOpenFiles : 0;
  const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(free / 4, 1, ThreadBudget()));
  const std::size_t files =
      std::clamp<std::size_t>(free > 2 * workers ? free - 2 * workers : 1, 1, kFilesPerWorker * workers);
  return {workers, files};
}

}  // namespace

bool RunDirectoryMode(const RunSettings& Settings, std::ostream& Out) {
  const ConversionKind kind = ConversionFor(Settings.ConvertDirection);
  TFileSearch search;
  search.Recursive = Settings.RecursiveSearch;
  StatusLine status(Out);
  const std::string mask = AddTrailingDelimiter(Settings.ParamList[0]) + "*" + kind.SourceExt;
  const LookAhead look_ahead = LookAheadWithin(OpenFileLimit());
  ConversionsAhead ahead(Settings, look_ahead.Workers);
  // The search starts over once it has reported its end, so it is asked no
  // more after that.
  bool searching = true;
  // Files are added a worker's worth at a time, once there is room for
  // them: waking the workers costs a system call, on the thread that names
  // every output.
  const auto add_found_files = [&] {
    if (ahead.Pending() + look_ahead.Workers > look_ahead.Files) return;
    while (searching && ahead.Pending() < look_ahead.Files && (searching = search.NextFile(mask))) {
      const std::string& found = search.FoundFile;
      // The found name lies below the source directory: mirror it below the
      // destination directory.
      const std::string relative = found.substr(Settings.SourceDir.size());
      ahead.Add(found, ChangeExtension(Settings.DestDir + relative, kind.TargetExt), kind.Prepare);
    }
    ahead.StartAdded();
  };
  for (add_found_files(); ahead.Pending() > 0; add_found_files()) {
    const std::string source = ahead.NextSource();
    const std::string destination = ahead.NextDestination();
    status.Show(source + "...");
    PreparedConversion prepared = ahead.TakeNext();
    if (!FinishConversion(prepared, source, destination, Settings, Out)) status.KeepShown();
    ahead.Retire(std::move(prepared));
  }
  return true;
}

}  // namespace zorvik
