#include "codec/ChunkPipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/Thread.h"
#include "platform/ThreadBudget.h"

namespace zorvik {

namespace {

// Chunks large enough to keep system calls and thread hand-overs rare, small
// enough to share a short file among threads.
constexpr std::uint64_t kMinChunkBytes = 64 * 1024;
constexpr std::uint64_t kMaxChunkBytes = 1024 * 1024;
// Chunks per thread, so that a thread whose chunks went slowly holds up the
// others only briefly at the end.
constexpr std::uint64_t kChunksPerThread = 4;
// A conversion of fewer chunks than this (under 1 MiB of samples) runs on
// its own thread: waking helpers and waiting for them costs more than they
// save, and in a tree the other files keep the cores busy
// (doc/performance.md, "What some constants rest on").
constexpr std::size_t kChunksForHelpers = 16;

// Threads kept for the whole run, so that thousands of small conversions do
// not each start and join their own.
class WorkerPool {
 public:
  // Made once and never destroyed: its threads wait until the process ends.
  static WorkerPool& Instance() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
  }

  // Runs task(1) to task(helpers) on pool threads and task(0) on the caller,
  // and returns when all have returned; false, with nothing run, while the
  // pool serves another caller. The task must not throw. Only as many threads
  // as the task needs are woken.
  bool TryRun(unsigned helpers, const std::function<void(unsigned)>& task) {
    const std::unique_lock busy(run_mutex_, std::try_to_lock);
    if (!busy) return false;
    Run(helpers, task);
    return true;
  }

 private:
  // Threads still missing are started once the task is there: each takes
  // its share as soon as it runs, while the caller starts the next.
  void Run(unsigned helpers, const std::function<void(unsigned)>& task) {
    unsigned missing = 0;
    {
      std::lock_guard lock(mutex_);
      task_ = &task;
      unclaimed_ = helpers;
      next_slot_ = 1;
      running_ = helpers;
      missing = helpers > started_ ? helpers - started_ : 0;
      started_ += missing;
    }
    for (unsigned i = missing; i < helpers; ++i) start_.notify_one();
    for (unsigned i = 0; i < missing; ++i) {
      if (!StartThread()) {
        GiveUpSlots(missing - i);
        break;
      }
    }
    task(0);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
  }

  // False when the system gives no more threads (a limit on threads or on
  // memory for their stacks or their state).
  bool StartThread() {
    try {
      Thread([this] { Loop(); }).Detach();
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // The task runs on fewer threads: `count` of them were not started. Slots
  // no thread has taken yet are dropped, as many as would have gone to them
  // (a thread that is done with its slot may already have taken another).
  void GiveUpSlots(unsigned count) {
    std::lock_guard lock(mutex_);
    started_ -= count;
    const unsigned dropped = std::min(count, unclaimed_);
    unclaimed_ -= dropped;
    running_ -= dropped;
  }

  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      start_.wait(lock, [this] { return unclaimed_ > 0; });
      --unclaimed_;
      const unsigned slot = next_slot_++;
      const auto* task = task_;
      lock.unlock();
      (*task)(slot);
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex run_mutex_;  // held by the caller being served
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* task_ = nullptr;
  unsigned started_ = 0;    // pool threads
  unsigned unclaimed_ = 0;  // slots of the current task no thread has taken yet
  unsigned next_slot_ = 1;
  unsigned running_ = 0;    // slots of the current task not finished yet
};

class ChunkRun {
 public:
  ChunkRun(std::size_t chunks, unsigned slots, ChunkStages& stages)
      : chunks_(chunks), stages_(stages), waiters_(slots) {}

  // One thread's share: takes chunks until none is left or one has failed.
  void Work(unsigned slot) {
    std::size_t chunk = 0;
    std::exception_ptr error;
    while (TakeAndRead(chunk, slot, error)) {
      if (!error) Attempt(error, [&] { stages_.Process(chunk, slot); });
      WriteInTurn(chunk, slot, error);
      error = nullptr;
    }
  }

  void RethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // A slot's chunk waiting to be written.
  struct Waiter {
    std::condition_variable written;
    std::size_t chunk = kNone;  // none once written
    std::exception_ptr error;   // of its reading or processing
  };

  template <class Stage>
  void Attempt(std::exception_ptr& error, Stage stage) {
    try {
      stage();
    } catch (...) {
      error = std::current_exception();
      stopping_ = true;
    }
  }

  // Reading and numbering happen together, so chunks are read in order.
  bool TakeAndRead(std::size_t& chunk, unsigned slot, std::exception_ptr& error) {
    std::lock_guard lock(read_mutex_);
    if (stopping_ || next_ == chunks_) return false;
    chunk = next_++;
    Attempt(error, [&] { stages_.Read(chunk, slot); });
    return true;
  }

  // Every chunk taken passes its turn, failed or not, so that no later
  // chunk waits for it forever. The thread whose chunk is due writes it, and
  // then each chunk due after it whose thread is waiting already: the writes
  // follow one another, and a waiting thread is woken only once its chunk
  // is written, with no hand-over in between.
  void WriteInTurn(std::size_t chunk, unsigned slot, std::exception_ptr error) {
    std::unique_lock lock(write_mutex_);
    Waiter& me = waiters_[slot];
    me.chunk = chunk;
    me.error = std::move(error);
    if (turn_ != chunk) {
      me.written.wait(lock, [&] { return me.chunk == kNone; });
      return;
    }
    for (Waiter* due = &me; due != nullptr; due = WaiterFor(turn_)) {
      WriteDue(*due, static_cast<unsigned>(due - waiters_.data()), lock);
      if (due != &me) due->written.notify_one();
    }
  }

  // Writes the waiter's chunk, without holding the lock meanwhile: others
  // may start to wait. Its chunk is the one whose turn it is.
  void WriteDue(Waiter& due, unsigned slot, std::unique_lock<std::mutex>& lock) {
    const std::size_t chunk = turn_;
    std::exception_ptr error = std::move(due.error);
    if (!error && failed_chunk_ == kNone) {
      lock.unlock();
      if (ChunkWriteWaiterForTests) ChunkWriteWaiterForTests(chunk);
      Attempt(error, [&] { stages_.Write(chunk, slot); });
      lock.lock();
    }
    if (error && chunk < failed_chunk_) {
      failed_chunk_ = chunk;
      failure_ = error;
    }
    due.chunk = kNone;
    ++turn_;
  }

  Waiter* WaiterFor(std::size_t chunk) {
    for (Waiter& waiter : waiters_) {
      if (waiter.chunk == chunk) return &waiter;
    }
    return nullptr;
  }

  const std::size_t chunks_;
  ChunkStages& stages_;
  std::mutex read_mutex_;
  std::size_t next_ = 0;  // the next chunk to read
  std::atomic<bool> stopping_ = false;
  std::mutex write_mutex_;
  std::vector<Waiter> waiters_;  // one per slot
  std::size_t turn_ = 0;  // the chunk whose turn it is to be written
  std::size_t failed_chunk_ = kNone;
  std::exception_ptr failure_;
};

unsigned ThreadsToUse(unsigned threads) { return threads != 0 ? threads : ThreadBudget(); }

}  // namespace

std::size_t ChunkUnits(std::size_t unit_bytes, std::uint64_t units, unsigned threads) {
  const std::uint64_t share = units * unit_bytes / (kChunksPerThread * ThreadsToUse(threads));
  const std::uint64_t bytes = std::clamp(share, kMinChunkBytes, kMaxChunkBytes);
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, bytes / unit_bytes));
}

unsigned ChunkSlots(std::size_t chunks, unsigned threads) {
  return static_cast<unsigned>(std::clamp<std::size_t>(chunks, 1, ThreadsToUse(threads)));
}

void RunChunks(std::size_t chunks, unsigned threads, ChunkStages& stages) {
  const unsigned slots = ChunkSlots(chunks, threads);
  ChunkRun run(chunks, slots, stages);
  // When another caller has the pool, this one works through its chunks alone.
  const auto work = [&run](unsigned slot) { run.Work(slot); };
  // Helpers come out of the threads' budget: in a tree, only what the
  // workers on other files leave.
  const unsigned helpers = std::min(slots - 1, SpareThreads());
  const BudgetShare at_work(helpers);
  if (helpers == 0 || chunks < kChunksForHelpers || !WorkerPool::Instance().TryRun(helpers, work)) run.Work(0);
  run.RethrowFailure();
}

}  // namespace zorvik
