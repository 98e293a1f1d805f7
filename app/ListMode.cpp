#include "app/Modes.h"

namespace zorvik {

bool RunListMode(const RunSettings&, std::ostream&) { return false; }

}  // namespace zorvik
