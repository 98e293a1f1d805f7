/*
 * Pairs the file-mode parameters into conversion jobs and hands them to RunNumberedConversions.
 * One conversion kind, chosen by Settings.ConvertDirection, holds for the whole run, and nothing
 * is converted until the parameters have been paired to the end. ParamList must hold at least one
 * name, because the first is taken as a source without a test.
 */
#include "app/ConversionLoop.h"
#include "app/Modes.h"
#include "app/Output.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// Pairs each source with the output name that follows it, or with its
// default name. False, after printing why, when two output names follow one
// another.
bool PairSources(const RunSettings& settings, const ConversionKind& kind, std::vector<ConversionJob>& jobs,
                 std::ostream& out) {
  const auto default_target = [&](const std::string& source) { return ChangeExtension(source, kind.TargetExt); };
  jobs.push_back({settings.ParamList[0], "", kind.Prepare});
  bool expecting_target = true;
  for (std::size_t i = 1; i < settings.ParamList.size(); ++i) {
    const std::string& param = settings.ParamList[i];
    const std::string ext = AsciiLower(ExtractExtension(param));
    // With .ncw to .wav, "a.ncw b.wav c.ncw" gives a.ncw to b.wav and, by default name, c.ncw to
    // c.wav.
    if (expecting_target && ext == kind.TargetExt) {
      jobs.back().Target = param;
      expecting_target = false;
    } else if (expecting_target) {
      // The new source still waits for a target, so expecting_target stays true.
      jobs.back().Target = default_target(jobs.back().Source);
      jobs.push_back({param, "", kind.Prepare});
    } else if (ext == kind.SourceExt) {
      jobs.push_back({param, "", kind.Prepare});
      expecting_target = true;
    } else {
      WriteLine(out, "ERROR: file '" + param + "' is expected to be '" + kind.SourceExt + "' file");
      return false;
    }
  }
  // A source that ends the list has no later parameter to settle its target.
  if (expecting_target) jobs.back().Target = default_target(jobs.back().Source);
  return true;
}

}  // namespace

RunOutcome RunFileMode(const RunSettings& Settings, std::ostream& Out) {
  std::vector<ConversionJob> jobs;
  if (!PairSources(Settings, ConversionFor(Settings.ConvertDirection), jobs, Out)) return RunOutcome::kNothingRun;
  return RunNumberedConversions(jobs, Settings, Out);
}

}  // namespace zorvik
