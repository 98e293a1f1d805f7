/*
 * Runs conversions one after another on the calling thread and carries on past a missing source or
 * a conversion that returns false.
 */
#include "app/ConversionLoop.h"

#include "app/Output.h"
#include "console/Console.h"
#include "platform/FileSystem.h"

namespace zorvik {

void RunNumberedConversions(const std::vector<ConversionJob>& Jobs, const RunSettings& Settings, std::ostream& Out) {
  StatusLine status(Out);
  const std::string count = std::to_string(Jobs.size());
  // An exception from Convert is not caught here: it ends the loop and the remaining jobs are not
  // run.
  for (std::size_t k = 0; k < Jobs.size(); ++k) {
    const ConversionJob& job = Jobs[k];
    status.Show("[" + std::to_string(k + 1) + " from " + count + "]  " + job.Source + "...");
    if (!FileExists(job.Source)) {
      WriteLine(Out);
      WriteLine(Out, "  ERROR: '" + job.Source + "' doesn't exist.  skipped");
      status.KeepShown();
    } else if (!Convert(job.Prepare, job.Source, job.Target, Settings, Out)) {
      status.KeepShown();
    }
  }
  status.Finish();
}

}  // namespace zorvik
