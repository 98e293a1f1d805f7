#pragma once
// The three work modes. Each converts its pairs of names one after the other
// and shows its progress on the console status line.

#include <ostream>

#include "app/Settings.h"

namespace zorvik {

bool RunFileMode(const RunSettings& Settings, std::ostream& Out);
bool RunDirectoryMode(const RunSettings& Settings, std::ostream& Out);
bool RunListMode(const RunSettings& Settings, std::ostream& Out);

}  // namespace zorvik
