#pragma once

#include <ostream>

namespace zorvik {

// The short usage text; with ShowHelpHint, followed by the hint about "-h".
void PrintUsage(std::ostream& out, bool ShowHelpHint);

// The usage text without the hint, then the detailed help.
void PrintHelp(std::ostream& out);

}  // namespace zorvik
