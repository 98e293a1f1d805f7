#include <algorithm>
#include <deque>
#include <thread>

#include "app/ConversionLoop.h"
#include "app/Conversions.h"
#include "app/ConversionsAhead.h"
#include "app/Modes.h"
#include "platform/Paths.h"
#include "search/FileSearch.h"

namespace zorvik {

namespace {

// The files of a tree are independent of one another (no output matches the
// source mask), so several are prepared at once while the outcomes are
// shown, and the outputs named, in the order the search finds the files.
unsigned WorkersForFiles() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }
constexpr unsigned kFilesPerWorker = 8;

// The files of the tree as the search finds them, one at a time, with what
// it could not read reported as it meets it. With a report at the end (-s,
// -k) the whole tree is walked at the start instead, so that each file shows
// its place among all of them.
class FoundFiles {
 public:
  FoundFiles(const RunSettings& settings, const ConversionKind& kind, ConversionLoop& loop)
      : settings_(settings), kind_(kind), loop_(loop) {
    search_.Recursive = settings.RecursiveSearch;
    mask_ = AddTrailingDelimiter(settings.ParamList[0]) + "*" + kind.SourceExt;
    if (!loop.Reporting()) return;
    while (Search()) all_.push_back(search_.FoundFile);
    searching_ = false;
  }

  // The number of files when the tree was walked at the start; 0 otherwise.
  std::size_t Count() const { return all_.size(); }

  // The next file, its output name and its place (counted from 1); false at
  // the end.
  bool Next(std::string& source, std::string& destination, std::size_t& place) {
    if (taken_ < all_.size()) {
      source = all_[taken_];
    } else if (!Search()) {
      return false;
    } else {
      source = search_.FoundFile;
    }
    place = ++taken_;
    // The found name lies below the source directory: mirror it below the
    // destination directory.
    destination = ChangeExtension(settings_.DestDir + source.substr(settings_.SourceDir.size()), kind_.TargetExt);
    return true;
  }

 private:
  // The search starts over once it has reported its end, so it is asked no
  // more after that.
  bool Search() {
    searching_ = searching_ && search_.NextFile(mask_);
    for (const UnreadableEntry& entry : search_.Unreadable) loop_.ReportUnreadable(entry.Path, entry.Reason.message());
    search_.Unreadable.clear();
    return searching_;
  }

  const RunSettings& settings_;
  const ConversionKind& kind_;
  ConversionLoop& loop_;
  TFileSearch search_;
  std::string mask_;
  bool searching_ = true;
  std::vector<std::string> all_;
  std::size_t taken_ = 0;
};

}  // namespace

RunOutcome RunDirectoryMode(const RunSettings& Settings, std::ostream& Out) {
  const ConversionKind kind = ConversionFor(Settings.ConvertDirection);
  ConversionLoop loop(Settings, Out);
  FoundFiles files(Settings, kind, loop);
  const unsigned workers = WorkersForFiles();
  ConversionsAhead ahead(Settings, workers);
  std::deque<std::size_t> places;  // of the files added and not taken
  // Enough files in hand to keep every worker busy while one is finished,
  // and while a long one holds up the naming of those found after it (with
  // two per worker, a tree of short samples took 15 % longer than with
  // eight).
  bool more = true;
  const auto add_found_files = [&] {
    std::string source;
    std::string destination;
    std::size_t place = 0;
    while (more && ahead.Pending() < kFilesPerWorker * workers && (more = files.Next(source, destination, place))) {
      if (loop.SkipsExisting(destination)) continue;
      ahead.Add(source, destination, kind.Prepare);
      places.push_back(place);
    }
  };
  for (add_found_files(); ahead.Pending() > 0; add_found_files()) {
    const std::string source = ahead.NextSource();
    const std::string destination = ahead.NextDestination();
    loop.Announce(source, places.front(), files.Count());
    places.pop_front();
    loop.Finish([&] { return ahead.TakeNext(); }, source, destination);
  }
  return loop.End(false);
}

}  // namespace zorvik
