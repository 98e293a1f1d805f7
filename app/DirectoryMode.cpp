#include <algorithm>
#include <thread>

#include "app/Conversions.h"
#include "app/ConversionsAhead.h"
#include "app/Modes.h"
#include "console/Console.h"
#include "platform/Paths.h"
#include "search/FileSearch.h"

namespace zorvik {

namespace {

// The files of a tree are independent of one another (no output matches the
// source mask), so several are prepared at once while the outcomes are
// shown, and the outputs named, in the order the search finds the files.
unsigned WorkersForFiles() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }
constexpr unsigned kFilesPerWorker = 8;

}  // namespace

bool RunDirectoryMode(const RunSettings& Settings, std::ostream& Out) {
  const ConversionKind kind = ConversionFor(Settings.ConvertDirection);
  TFileSearch search;
  search.Recursive = Settings.RecursiveSearch;
  StatusLine status(Out);
  const std::string mask = AddTrailingDelimiter(Settings.ParamList[0]) + "*" + kind.SourceExt;
  const unsigned workers = WorkersForFiles();
  ConversionsAhead ahead(Settings, workers);
  // Enough files in hand to keep every worker busy while one is finished,
  // and while a long one holds up the naming of those found after it (with
  // two per worker, a tree of short samples took 15 % longer than with
  // eight). The search starts over once it has reported its end, so it is
  // asked no more after that.
  bool searching = true;
  const auto add_found_files = [&] {
    while (searching && ahead.Pending() < kFilesPerWorker * workers && (searching = search.NextFile(mask))) {
      const std::string& found = search.FoundFile;
      // The found name lies below the source directory: mirror it below the
      // destination directory.
      const std::string relative = found.substr(Settings.SourceDir.size());
      ahead.Add(found, ChangeExtension(Settings.DestDir + relative, kind.TargetExt), kind.Prepare);
    }
  };
  for (add_found_files(); ahead.Pending() > 0; add_found_files()) {
    const std::string source = ahead.NextSource();
    const std::string destination = ahead.NextDestination();
    status.Show(source + "...");
    PreparedConversion prepared = ahead.TakeNext();
    if (!FinishConversion(prepared, source, destination, Settings, Out)) status.KeepShown();
  }
  return true;
}

}  // namespace zorvik
