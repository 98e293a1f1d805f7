#pragma once
// What every mode does with each of its files: the status line, skipping an
// output that exists (-s), going on after a file that fails (-k), and with
// either of them the report at the end of the run.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Conversions.h"
#include "app/RunReport.h"
#include "app/Settings.h"
#include "console/Console.h"
#include "platform/DirectoryEnumeration.h"

namespace zorvik {

// What a mode reports back to the entry, which sets the exit code by it.
enum class RunOutcome {
  kNothingRun,        // the mode stopped at its checks
  kEveryFileConverted,  // or skipped
  kSomeNotConverted,  // rejected, failed, or not found
};

struct ConversionJob {
  std::string Source;
  std::string Target;
  Preparation Prepare;
};

class ConversionLoop {
 public:
  // The status line begins where the cursor stands.
  ConversionLoop(const RunSettings& Settings, std::ostream& Out);

  // True when the run ends with a report (-s or -k).
  bool Reporting() const { return reporting_; }

  // Shows "[k from N]  SOURCE..." for the k-th of N files, or "SOURCE..."
  // when N is not known (0).
  void Announce(const std::string& Source, std::size_t K, std::size_t N);
  // The same for a file whose text the next soon replaces: it reaches the
  // console as fast as a console shows texts, and with the next flush of
  // Out, which the caller makes before it waits.
  void AnnounceInTurn(const std::string& Source, std::size_t K, std::size_t N);

  // With -s, true when Target (the output name the rules give) exists: the
  // source is skipped, and counted.
  bool SkipsExisting(const std::string& Target);

  // True when Source is a regular file (links followed), to be converted.
  // Otherwise it is reported and counted as failed, and never opened: a
  // source that does not exist, a link that leads nowhere or a directory
  // with "  ERROR: 'SOURCE' doesn't exist.  skipped"; a FIFO, socket or
  // device, or an entry the system would not tell about (a link loop), as
  // unreadable.
  bool SourceIsAFile(const std::string& Source);

  // An entry the search met (see DirectoryEnumeration::Next), reported as
  // a source that is no file would be, after its name on the status line;
  // or a directory it could not read.
  void ReportSearchFailure(const UnreadableEntry& Entry);

  // Takes the next prepared conversion from TakeNext (which may rethrow what
  // a preparation on another thread threw) and finishes it. An error ends the
  // run, naming the file, unless -k asks to go on: then it is reported with
  // its file and reason, and counted. Retire, when given, takes the
  // finished conversion, to release it on another thread.
  void Finish(const std::function<PreparedConversion()>& TakeNext, const std::string& Source,
              const std::function<void(PreparedConversion)>& Retire = nullptr);

  // Blanks the status line and ends it when BlankStatus or when reporting,
  // then prints the report.
  RunOutcome End(bool BlankStatus);

 private:
  void ReportMissing(const std::string& Source);
  // "  ERROR: 'NAME' can't be read: REASON", counted as failed.
  void ReportUnreadable(const std::string& Name, const std::string& Reason);
  void Finished(PreparedConversion& Prepared, const std::string& Source);
  void Failed(const std::exception& Error, const std::string& Source);

  const RunSettings& settings_;
  std::ostream& out_;
  const bool reporting_;
  StatusLine status_;
  RunReport report_;
};

// File mode and list mode: the jobs in order, each numbered.
RunOutcome RunNumberedConversions(const std::vector<ConversionJob>& Jobs, const RunSettings& Settings,
                                  std::ostream& Out);

}  // namespace zorvik
