#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

#include "app/ConversionLoop.h"
#include "app/Conversions.h"
#include "app/ConversionsAhead.h"
#include "app/Modes.h"
#include "output/Durability.h"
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
// while a long one holds up the naming of those found after it
// (doc/performance.md, "What some constants rest on"); where one commit
// makes a batch of outputs durable, also while the outputs to be named next
// wait for it (a few milliseconds each time, which a tree of short samples
// fills with hundreds of files).
constexpr std::size_t kFilesPerWorker = 8;
constexpr std::size_t kFilesPerWorkerForBatches = 64;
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
LookAhead LookAheadWithin(std::size_t open_files, std::size_t per_worker) {
  const std::size_t free = open_files > kOtherOpenFiles ? open_files - kOtherOpenFiles : 0;
  const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(free / 4, 1, ThreadBudget()));
  const std::size_t files =
      std::clamp<std::size_t>(free > 2 * workers ? free - 2 * workers : 1, 1, per_worker * workers);
  return {workers, files};
}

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
    for (const UnreadableEntry& entry : search_.Unreadable) loop_.ReportSearchFailure(entry);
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
  const std::size_t per_worker = CommitsBatchesIn(Settings.DestDir) ? kFilesPerWorkerForBatches : kFilesPerWorker;
  const LookAhead look_ahead = LookAheadWithin(OpenFileLimit(), per_worker);
  ConversionsAhead ahead(Settings, look_ahead.Workers);
  std::deque<std::size_t> places;  // of the files added and not taken
  bool more = true;
  // Files are added a worker's worth at a time, once there is room for
  // them: waking the workers costs a system call, on the thread that names
  // every output.
  const auto add_found_files = [&] {
    if (ahead.Pending() + look_ahead.Workers > look_ahead.Files) return;
    std::string source;
    std::string destination;
    std::size_t place = 0;
    while (more && ahead.Pending() < look_ahead.Files && (more = files.Next(source, destination, place))) {
      if (loop.SkipsExisting(destination)) continue;
      ahead.Add(source, destination, kind.Prepare);
      places.push_back(place);
    }
    ahead.StartAdded();
  };
  for (add_found_files(); ahead.Pending() > 0; add_found_files()) {
    const std::string source = ahead.NextSource();
    // In a tree of short samples, thousands of files a second: their status
    // texts reach the terminal in fewer writes, and at the latest when the
    // run waits for a file.
    loop.AnnounceInTurn(source, places.front(), files.Count());
    places.pop_front();
    loop.Finish([&] { return ahead.TakeNext([&] { Out.flush(); }); }, source,
                [&](PreparedConversion finished) { ahead.Retire(std::move(finished)); });
  }
  return loop.End(false);
}

}  // namespace zorvik
