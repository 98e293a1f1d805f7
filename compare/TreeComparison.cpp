#include "compare/TreeComparison.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sstream>
#include <vector>

#include "compare/ComparisonsAhead.h"
#include "compare/SampleComparison.h"
#include "console/Console.h"
#include "console/ShownText.h"
#include "wav/ChunkIds.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Terminal.h"
#include "platform/ThreadBudget.h"
#include "search/FileSearch.h"

namespace zorvik {

namespace {

// Lines that stay, and below them, on a terminal, a status line that the
// next one overwrites. On a terminal the lines end as the program's do.
class Progress {
 public:
  explicit Progress(std::ostream& out) : out_(out) {
    int columns = 0;
    if (!QueryConsoleWidth(columns)) return;
    status_.emplace(out_);
    line_end_ = "\r\n";
  }

  void Show(std::size_t k, std::size_t n, const std::string& name) {
    if (status_) status_->ShowInTurn("[" + std::to_string(k) + " from " + std::to_string(n) + "]  " + name + "...");
  }

  // Each line of the text, in place of the status line.
  void Print(const std::string& text) {
    if (status_) status_->Show("");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out_ << EscapeControlCharacters(line) << line_end_;
    if (status_) status_->KeepShown();
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::optional<StatusLine> status_;
  const char* line_end_ = "\n";
};

// The names of the WAV files below the root, relative to it, in the order
// of their bytes; the directories and entries that could not be read go to
// Errors.
std::vector<std::string> WavFilesBelow(const std::string& root, std::ostream& errors, bool& complete) {
  const std::string prefix = AddTrailingDelimiter(root);
  TFileSearch search;
  search.Recursive = true;
  std::vector<std::string> names;
  const std::string mask = prefix + "*.wav";
  while (search.NextFile(mask)) names.push_back(search.FoundFile.substr(prefix.size()));
  for (const UnreadableEntry& entry : search.Unreadable) {
    errors << EscapeControlCharacters("zorvik-compare-samples: '" + entry.Path + "' can't be read: " +
                                      entry.Reason.message())
           << '\n';
    complete = false;
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The NCW file first, then a WAV file that is not the original itself (the
// trees may be one).
std::optional<std::string> Counterpart(const std::string& original, const std::string& stem) {
  for (const char* extension : {".ncw", ".wav"}) {
    const std::string candidate = stem + extension;
    if (FileExists(candidate) && !SameFile(candidate, original)) return candidate;
  }
  return std::nullopt;
}

FileOutcome CompareFile(const TreeComparison& trees, const std::string& name) {
  const std::string original = AddTrailingDelimiter(trees.Original) + name;
  const std::string stem = AddTrailingDelimiter(trees.Converted) + name.substr(0, name.size() - 4);
  const std::optional<std::string> counterpart = Counterpart(original, stem);
  if (!counterpart) return {"MISSING: " + name + ": no " + stem + ".ncw or .wav"};
  const SampleComparison result = CompareSamples(original, *counterpart);
  if (!result.Difference.empty()) return {"DIFFERENT: " + name + ": " + result.Difference};
  if (trees.SamplesOnly || result.NotCarried.empty()) return {"", true};
  return {"KEEP: " + name + ": chunks not carried into " + FileNamePart(*counterpart) + ": " +
              QuotedChunkIds(result.NotCarried),
          true, true};
}

}  // namespace

int CompareTrees(const TreeComparison& Trees, std::ostream& Out, std::ostream& Errors) {
  bool complete = true;
  const std::vector<std::string> names = WavFilesBelow(Trees.Original, Errors, complete);
  Progress progress(Out);
  if (names.empty()) {
    progress.Print("No WAV file below " + Trees.Original);
    return 1;
  }
  ComparisonsAhead comparisons(
      names.size(), [&](std::size_t i) { return CompareFile(Trees, names[i]); }, ThreadBudget());
  std::size_t matched = 0;
  std::size_t keep = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    progress.Show(i + 1, names.size(), names[i]);
    const FileOutcome outcome = comparisons.TakeNext();
    if (!outcome.Line.empty()) progress.Print(outcome.Line);
    matched += outcome.Matched;
    keep += outcome.Keep;
  }
  progress.Print(std::to_string(matched) + " of " + std::to_string(names.size()) + " WAV files below " +
                 Trees.Original + " have their samples in " + Trees.Converted);
  if (keep > 0) {
    progress.Print(std::to_string(keep) + (keep == 1 ? " WAV file holds" : " WAV files hold") + " chunks that " +
                   Trees.Converted + " does not carry: keep " + (keep == 1 ? "it" : "them"));
  }
  return complete && matched == names.size() && keep == 0 ? 0 : 1;
}

}  // namespace zorvik
