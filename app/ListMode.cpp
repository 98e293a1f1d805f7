/*
 * Runs the conversions named in a list file, where each source picks its own direction, so one
 * list can mix both. ReadListFile supplies the lines, BuildJobs checks them and turns them into
 * jobs, and RunNumberedConversions carries these out. When BuildJobs refuses the list, the jobs it
 * may already have added are dropped with the vector.
 */
#include <string_view>

#include "app/ConversionLoop.h"
#include "app/ListFile.h"
#include "app/Modes.h"
#include "app/Output.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

constexpr std::string_view kKind1 = "@zorviklist1";
constexpr std::string_view kKind2 = "@zorviklist2";

bool IsSampleName(const std::string& name) {
  const std::string ext = AsciiLower(ExtractExtension(name));
  return ext == ".wav" || ext == ".ncw";
}

// The direction of a source follows its own extension.
ConversionKind KindOfSource(const std::string& source) {
  // Every extension other than .wav counts as .ncw here, which holds only because BuildJobs has
  // passed each name through IsSampleName first.
  return ConversionFor(AsciiLower(ExtractExtension(source)) == ".wav" ? kWavToNcw : kNcwToWav);
}

// Checks the list and builds its jobs; false, after printing the one error
// line, when the list is not acceptable. Nothing is converted before the
// whole list has passed.
bool BuildJobs(const ListText& list, std::vector<ConversionJob>& jobs, std::ostream& out) {
  // Tested before anything else, because trimming may have removed the NUL from Lines and left a
  // name that looks whole.
  if (list.LineWithNul) {
    WriteLine(out, "ERROR: List file line " + std::to_string(list.LineWithNul->Number) + " contains a NUL byte: '" +
                       list.LineWithNul->Text + "'");
    return false;
  }
  const std::vector<std::string>& lines = list.Lines;
  if (lines.empty()) {
    WriteLine(out, "ERROR: List file must include at least two lines");
    return false;
  }
  if (lines[0] != kKind1 && lines[0] != kKind2) {
    WriteLine(out, "ERROR: List file must start with @zorviklist1 or @zorviklist2 (see help)");
    return false;
  }
  if (lines.size() == 1) {
    WriteLine(out, "ERROR: List file must include at least one file name");
    return false;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Covers sources and targets alike and ignores case, so a target "B.WAV" passes here and is
    // refused by the exact comparison below.
    if (!IsSampleName(lines[i])) {
      WriteLine(out, "ERROR: '" + lines[i] + "' - filename must have 'wav' or 'ncw' extension");
      return false;
    }
  }
  const bool pairs = lines[0] == kKind2;
  // The header line is not a name: 5 lines are 4 names, or 2 pairs. An even count is also what
  // keeps lines[i + 1] below within the vector.
  if (pairs && (lines.size() - 1) % 2 != 0) {
    WriteLine(out, "ERROR: file list in '@zorviklist2' format must have even number of file names");
    return false;
  }
  // Starts behind the header and steps over the target in the paired format, so i always stands on
  // a source.
  for (std::size_t i = 1; i < lines.size(); i += pairs ? 2 : 1) {
    const ConversionKind kind = KindOfSource(lines[i]);
    if (!pairs) {
      jobs.push_back({lines[i], ChangeExtension(lines[i], kind.TargetExt), kind.Prepare});
      continue;
    }
    const std::string& target = lines[i + 1];
    // The output extension is compared exactly: lower case only.
    if (ExtractExtension(target) != kind.TargetExt) {
      WriteLine(out, "ERROR: '" + target + "' entry must have '" + kind.TargetExt + "' extension");
      return false;
    }
    jobs.push_back({lines[i], target, kind.Prepare});
  }
  return true;
}

}  // namespace

RunOutcome RunListMode(const RunSettings& Settings, std::ostream& Out) {
  std::vector<ConversionJob> jobs;
  if (!BuildJobs(ReadListFile(Settings.ParamList[0]), jobs, Out)) return RunOutcome::kNothingRun;
  return RunNumberedConversions(jobs, Settings, Out);
}

}  // namespace zorvik
