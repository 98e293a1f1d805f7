/*
 * Closing a reader offers its decode memory to one process-wide slot, and opening a reader empties
 * that slot into the new parser, both under one mutex.
 */
#include "SpareMemory.h"

#include <memory>
#include <mutex>
#include <utility>

namespace zorvik::api {
namespace {

std::mutex spare_mutex;
DecodeMemory spare;

}  // namespace

void KeepDecodeMemory(TNCWParser& parser) noexcept {
  DecodeMemory memory = parser.TakeDecodeMemory();  // the smaller block is freed outside the lock
  if (!memory.Block || memory.Bytes > kMaxSpareBytes) return;
  const std::lock_guard lock(spare_mutex);
  if (memory.Bytes > spare.Bytes) std::swap(memory, spare);
}

void LendDecodeMemory(TNCWParser& parser) noexcept {
  if (parser.HasDecodeMemory()) return;
  const std::lock_guard lock(spare_mutex);
  // Emptying the slot in the same step keeps two parsers from getting one block.
  parser.GiveDecodeMemory(std::exchange(spare, {}));
}

}  // namespace zorvik::api
