#include "app/Modes.h"

namespace zorvik {

bool RunFileMode(const RunSettings&, std::ostream&) { return false; }

}  // namespace zorvik
