/*
 * Takes the files of a run through the same stages: announce the file, decide whether it is to be
 * converted, finish the conversion and count the result. The announcement comes first, since error
 * text is printed below the name it leaves on the status line. A rejected source is an ordinary
 * result and lets the run go on, while a thrown error ends it unless KeepGoing is set. The counts
 * gathered on the way give the run's outcome at the end, even when no report is printed.
 */
#include "app/ConversionLoop.h"

#include <cstddef>
#include <utility>

#include "app/Output.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// The error that ends the run names the file it arose with, where it does
// not name a file already (an output, with the system's reason).
std::string StatusText(const std::string& source, std::size_t k, std::size_t n) {
  const std::string number = n > 0 ? "[" + std::to_string(k) + " from " + std::to_string(n) + "]  " : "";
  return number + source + "...";
}

// An Error that already has a Detail is kept; anything else is rebuilt from its message, with the
// source in the detail. What leaves the loop is thus an Error, and a std::bad_alloc, for one,
// loses its type.
Error NamingTheFile(const std::exception& error, const std::string& source) {
  const auto* known = dynamic_cast<const Error*>(&error);
  if (known && !known->Detail().empty()) return *known;
  const std::string message = MessageOf(error);
  return Error(message, FailureDetail(source, message));
}

}  // namespace

// Settings and Out are kept by reference and must outlive the loop.
ConversionLoop::ConversionLoop(const RunSettings& Settings, std::ostream& Out)
    : settings_(Settings), out_(Out), reporting_(Settings.SkipExisting || Settings.KeepGoing), status_(Out) {}

void ConversionLoop::Announce(const std::string& Source, std::size_t K, std::size_t N) {
  status_.Show(StatusText(Source, K, N));
}

void ConversionLoop::AnnounceInTurn(const std::string& Source, std::size_t K, std::size_t N) {
  status_.ShowInTurn(StatusText(Source, K, N));
}

bool ConversionLoop::SkipsExisting(const std::string& Target) {
  if (!settings_.SkipExisting || !FileExists(Target)) return false;
  report_.Skipped();
  return true;
}

bool ConversionLoop::SourceIsAFile(const std::string& Source) {
  const FileCheck check = CheckFile(Source);
  if (check.State == FileState::kRegularFile) return true;
  if (check.State == FileState::kMissing || check.State == FileState::kDirectory) {
    ReportMissing(Source);
  } else {
    ReportUnreadable(Source, check.Reason.message());
  }
  return false;
}

void ConversionLoop::ReportSearchFailure(const UnreadableEntry& Entry) {
  // An entry stands on the status line first, as a file of the run would; a
  // directory that cannot be read (its name ends in a delimiter) was never
  // going to be converted.
  if (!Entry.Path.empty() && !IsPathSeparator(Entry.Path.back())) Announce(Entry.Path, 0, 0);
  // Comparing with std::errc tests the portable condition, not the system's own error number.
  if (Entry.Reason == std::errc::no_such_file_or_directory) {
    ReportMissing(Entry.Path);
  } else {
    ReportUnreadable(Entry.Path, Entry.Reason.message());
  }
}

void ConversionLoop::ReportMissing(const std::string& Source) {
  WriteLine(out_);
  WriteLine(out_, "  ERROR: '" + Source + "' doesn't exist.  skipped");
  status_.KeepShown();
  report_.Failed(Source);
}

void ConversionLoop::ReportUnreadable(const std::string& Name, const std::string& Reason) {
  WriteLine(out_);
  WriteLine(out_, "  ERROR: '" + Name + "' can't be read: " + Reason);
  status_.KeepShown();
  report_.Failed(Name);
}

void ConversionLoop::Finish(const std::function<PreparedConversion()>& TakeNext, const std::string& Source,
                            const std::function<void(PreparedConversion)>& Retire) {
  // The try also covers Finished and Retire, so an exception from either is treated like one from
  // TakeNext. Retire receives rejected and unnamed conversions too, because Finished returns
  // normally for them.
  try {
    PreparedConversion prepared = TakeNext();
    Finished(prepared, Source);
    if (Retire) Retire(std::move(prepared));
  } catch (const std::exception& error) {
    if (!settings_.KeepGoing) throw NamingTheFile(error, Source);
    Failed(error, Source);
  }
}

void ConversionLoop::Finished(PreparedConversion& Prepared, const std::string& Source) {
  // FinishConversion returns false both for a rejected source and for an output that could not be
  // named. The null Output tells the two apart, so that each is counted under its own heading.
  const bool rejected = !Prepared.Output;
  if (!FinishConversion(Prepared, Source, settings_, out_)) {
    status_.KeepShown();
    if (rejected) {
      report_.Rejected(Source);
    } else {
      report_.Failed(Source);
    }
    return;
  }
  const ConversionOutcome& outcome = Prepared.Outcome;
  report_.Converted(outcome.BytesRead, outcome.BytesWritten);
  if (outcome.UncarriedChunks.empty()) return;
  // The samples are all there; what else the source held is named, so that
  // nobody deletes it unwarned.
  WriteLine(out_);
  WriteLine(out_, "  " + NotCarriedWarning(Source, outcome.UncarriedChunks));
  status_.KeepShown();
  report_.ChunksNotCarried(Source, outcome.UncarriedChunks);
}

void ConversionLoop::Failed(const std::exception& Error, const std::string& Source) {
  WriteLine(out_);
  WriteLine(out_, "  ERROR: '" + Source + "' was not converted: " + MessageOf(Error));
  // The parameter Error hides the class of the same name, hence the qualified name.
  const auto* known = dynamic_cast<const zorvik::Error*>(&Error);
  if (known && !known->Detail().empty()) WriteLine(out_, "  ERROR: " + known->Detail());
  status_.KeepShown();
  report_.Failed(Source);
}

RunOutcome ConversionLoop::End(bool BlankStatus) {
  // The status line is ended before the report, which would otherwise start on it. Directory mode
  // passes false, so without -s or -k its last status text is left alone.
  if (BlankStatus || reporting_) status_.Finish();
  if (reporting_) report_.Print(out_);
  return report_.EveryFileConverted() ? RunOutcome::kEveryFileConverted : RunOutcome::kSomeNotConverted;
}

RunOutcome RunNumberedConversions(const std::vector<ConversionJob>& Jobs, const RunSettings& Settings,
                                  std::ostream& Out) {
  ConversionLoop loop(Settings, Out);
  for (std::size_t k = 0; k < Jobs.size(); ++k) {
    const ConversionJob& job = Jobs[k];
    loop.Announce(job.Source, k + 1, Jobs.size());
    // Tested before the source, so with -s a missing source whose target exists counts as skipped,
    // not failed. Jobs run strictly one after another: if a.wav is listed twice with the same
    // target, the second is skipped once the first has named its output.
    if (loop.SkipsExisting(job.Target)) continue;
    if (!loop.SourceIsAFile(job.Source)) continue;
    loop.Finish([&] { return job.Prepare(job.Source, job.Target, Settings); }, job.Source);
  }
  return loop.End(true);
}

}  // namespace zorvik
