#pragma once
// Runs a job cut into chunks on several threads at once, with the result of
// a sequential run. Every chunk passes three stages:
//   Read     in chunk order, one chunk at a time (a sequential source);
//   Process  on any number of chunks at once;
//   Write    in chunk order, one chunk at a time (a sequential sink).
// A chunk is read and processed by one thread, and written by it or by the
// thread that wrote the chunk before (writes then follow one another without
// waking a thread in between); every stage gets the chunk's slot number:
// each slot owns its own working buffers.
//
// The first failure in chunk order is the one rethrown, once every thread
// has stopped. Chunks before it are completed as a sequential run would have
// completed them; no chunk after it is written.

#include <cstddef>
#include <cstdint>

namespace zorvik {

class ChunkStages {
 public:
  virtual void Read(std::size_t chunk, unsigned slot) = 0;
  virtual void Process(std::size_t chunk, unsigned slot) = 0;
  virtual void Write(std::size_t chunk, unsigned slot) = 0;

 protected:
  ~ChunkStages() = default;
};

// How many units of unit_bytes make one chunk of a job of `units` units run
// on `threads` threads (0: as many as the machine runs at once). Always at
// least one.
std::size_t ChunkUnits(std::size_t unit_bytes, std::uint64_t units, unsigned threads);

// The slots RunChunks uses for a number of chunks: at most `threads` (0: as
// many as the machine runs at once), never more than there are chunks.
unsigned ChunkSlots(std::size_t chunks, unsigned threads);

// A seam for tests alone: when set, it is called with each chunk's number
// just before the chunk is written, and may hold the run up there, as a slow
// disk would. Nothing in the program sets it.
using ChunkWriteWaiter = void (*)(std::size_t chunk);
inline ChunkWriteWaiter ChunkWriteWaiterForTests = nullptr;

// Runs the chunks on ChunkSlots(chunks, threads) threads, the caller's among
// them; any thread may call it, and while the threads serve one caller,
// another works through its chunks on its own thread.
void RunChunks(std::size_t chunks, unsigned threads, ChunkStages& stages);

}  // namespace zorvik
