// Makes every conversion of more than one chunk slow, as a slow disk would:
// the program built with this file waits before writing each chunk after a
// file's first. A conversion of sixteen chunks then lasts three seconds, far
// longer than any signal or kill a test sends takes to arrive, however fast
// the machine, while files of one chunk convert at full speed.

#include <chrono>
#include <cstddef>
#include <thread>

#include "codec/ChunkPipeline.h"

namespace {

void WaitBeforeLaterChunks(std::size_t chunk) {
  if (chunk > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Set before main runs, while no thread converts yet.
[[maybe_unused]] const bool planted = [] {
  zorvik::ChunkWriteWaiterForTests = WaitBeforeLaterChunks;
  return true;
}();

}  // namespace
