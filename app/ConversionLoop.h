#pragma once
// The conversion loop that file mode and list mode share.

#include <ostream>
#include <string>
#include <vector>

#include "app/Conversions.h"
#include "app/Settings.h"

namespace zorvik {

struct ConversionJob {
  std::string Source;
  std::string Target;
  Preparation Prepare;
};

// Converts the jobs in order, each announced on the status line as
// "[k from N]  SOURCE...". A missing source is reported and skipped; a failed
// conversion keeps its lines on screen. The status line is blanked at the end.
void RunNumberedConversions(const std::vector<ConversionJob>& Jobs, const RunSettings& Settings, std::ostream& Out);

}  // namespace zorvik
