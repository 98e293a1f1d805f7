/*
 * Builds the list in input order, duplicates included; no IDs give an empty string.
 */
#include "wav/ChunkIds.h"

namespace zorvik {

std::string QuotedChunkIds(const std::vector<std::string>& Ids) {
  std::string list;
  for (const std::string& id : Ids) list += (list.empty() ? "'" : ", '") + id + "'";
  return list;
}

}  // namespace zorvik
