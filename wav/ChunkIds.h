#pragma once

#include <string>
#include <vector>

namespace zorvik {

// Chunk IDs in quotes, separated by commas, as every message that names
// chunks shows them: "'smpl', 'cue ', 'LIST'".
std::string QuotedChunkIds(const std::vector<std::string>& Ids);

}  // namespace zorvik
