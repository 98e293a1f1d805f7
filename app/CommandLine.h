#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/Settings.h"

namespace zorvik {

// Reads the flags, then checks the non-flag parameters and chooses the work
// mode. Args are the program's parameters without its own path. True when a
// mode was chosen; false when usage, help or an error line was printed.
bool ParseCommandLine(const std::vector<std::string>& Args, RunSettings& Settings, std::ostream& Out);

}  // namespace zorvik
