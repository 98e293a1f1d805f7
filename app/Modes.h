#pragma once
// The three work modes. Each converts its pairs of names one after the other
// and shows its progress on the console status line.

#include <ostream>

#include "app/ConversionLoop.h"
#include "app/Settings.h"

namespace zorvik {

RunOutcome RunFileMode(const RunSettings& Settings, std::ostream& Out);
RunOutcome RunDirectoryMode(const RunSettings& Settings, std::ostream& Out);
RunOutcome RunListMode(const RunSettings& Settings, std::ostream& Out);

}  // namespace zorvik
