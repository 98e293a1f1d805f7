#include "app/Modes.h"

namespace zorvik {

bool RunDirectoryMode(const RunSettings&, std::ostream&) { return false; }

}  // namespace zorvik
