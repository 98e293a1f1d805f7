#include "compare/ComparisonsAhead.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/ThreadBudget.h"

namespace zorvik {

namespace {

// Files started ahead per worker: enough that no worker waits for the caller,
// who only prints.
constexpr std::size_t kAheadPerWorker = 16;

}  // namespace

// Where the system gives fewer threads than asked for, the comparison goes
// on with those it gave, or with none.
ComparisonsAhead::ComparisonsAhead(std::size_t Count, Comparison Compare, unsigned Workers)
    : count_(Count), compare_(std::move(Compare)), ahead_(kAheadPerWorker * Workers), slots_(Count) {
  try {
    for (unsigned w = 0; w < Workers; ++w) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

ComparisonsAhead::~ComparisonsAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  may_start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

FileOutcome ComparisonsAhead::TakeNext() {
  std::unique_lock lock(mutex_);
  const std::size_t index = taken_++;
  if (workers_.empty()) {
    next_ = taken_;
    lock.unlock();
    Run(index);
    lock.lock();
  }
  Slot& slot = slots_[index];
  done_.wait(lock, [&] { return slot.Outcome || slot.Error; });
  const std::exception_ptr error = std::move(slot.Error);
  std::optional<FileOutcome> outcome = std::move(slot.Outcome);
  slot = Slot{};
  lock.unlock();
  may_start_.notify_one();
  if (error) std::rethrow_exception(error);
  return std::move(*outcome);
}

bool ComparisonsAhead::MayStart() const { return next_ < count_ && next_ <= taken_ + ahead_; }

void ComparisonsAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    may_start_.wait(lock, [&] { return stopping_ || MayStart(); });
    if (stopping_) return;
    const std::size_t index = next_++;
    const bool more = MayStart();
    lock.unlock();
    if (more) may_start_.notify_one();
    Run(index);
    lock.lock();
  }
}

// Only the thread that started a file touches its slot until it is done.
void ComparisonsAhead::Run(std::size_t index) {
  Slot done;
  try {
    // A worker counts against the threads' budget while it compares, so
    // that the decoder's helpers take only the threads left.
    const BudgetShare at_work(1);
    done.Outcome = compare_(index);
  } catch (...) {
    done.Error = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  slots_[index] = std::move(done);
  const bool awaited = index + 1 == taken_;
  lock.unlock();
  if (awaited) done_.notify_one();
}

}  // namespace zorvik
