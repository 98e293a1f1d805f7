#include "SpareMemory.h"

#include <memory>
#include <mutex>

namespace zorvik::api {
namespace {

std::mutex spare_mutex;
std::unique_ptr<WorkingMemory> spare;
std::size_t spare_bytes = 0;

}  // namespace

void KeepDecodeMemory(TNCWParser& parser) noexcept {
  if (!parser.DecodeMemory || parser.DecodeMemoryBytes > kMaxSpareBytes) return;
  std::unique_ptr<WorkingMemory> older;  // freed outside the lock
  const std::lock_guard lock(spare_mutex);
  if (parser.DecodeMemoryBytes <= spare_bytes) return;
  older = std::move(spare);
  spare = std::move(parser.DecodeMemory);
  spare_bytes = parser.DecodeMemoryBytes;
  parser.DecodeMemoryBytes = 0;
}

void LendDecodeMemory(TNCWParser& parser) noexcept {
  if (parser.DecodeMemory) return;
  const std::lock_guard lock(spare_mutex);
  parser.DecodeMemory = std::move(spare);
  parser.DecodeMemoryBytes = spare_bytes;
  spare_bytes = 0;
}

}  // namespace zorvik::api
