/*
 * Runs posted functions on threads that share one queue under a mutex; the first Post starts them,
 * and the destructor empties the queue and joins them.
 */
#include "mount/ReadAhead.h"

namespace zorvik::mount {

ReadAhead::ReadAhead(unsigned Threads) : thread_count_(Threads) {}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReadAhead::Post(std::function<void()> Work) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(Work));
    while (threads_.size() < thread_count_) threads_.emplace_back([this] { Serve(); });
  }
  wake_.notify_one();
}

void ReadAhead::Serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the mutex, so that Post and the other threads can go on; stopping_ is looked at
    // again afterwards.
    work();
  }
}

}  // namespace zorvik::mount
