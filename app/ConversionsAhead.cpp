#include "app/ConversionsAhead.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/Thread.h"
#include "platform/ThreadBudget.h"

namespace zorvik {

// Where the system gives fewer threads than asked for (a limit on threads
// or on memory), the run goes on with those it gave, or with none: the
// caller then prepares each conversion itself.
ConversionsAhead::ConversionsAhead(const RunSettings& Settings, unsigned Workers) : settings_(Settings) {
  try {
    for (unsigned w = 0; w < Workers; ++w) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {  // no room for the list of workers
  }
}

ConversionsAhead::~ConversionsAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_added_.notify_all();
  for (Thread& worker : workers_) worker.Join();
}

void ConversionsAhead::Add(const std::string& Source, const std::string& Destination, Preparation Prepare) {
  std::lock_guard lock(mutex_);
  jobs_.push_back({Source, Destination, Prepare, false, std::nullopt, nullptr});
  ++not_started_;
}

// One worker is woken here, and each one that takes a conversion wakes the
// next while some are left: the wakes cost system calls, and this is the
// thread that names every output.
void ConversionsAhead::StartAdded() {
  std::unique_lock lock(mutex_);
  const bool added = not_started_ > 0;
  lock.unlock();
  if (added) job_added_.notify_one();
}

// Jobs are only added and taken by the caller's thread, so their number and
// the front stay as they are while the caller reads them.
std::size_t ConversionsAhead::Pending() const { return jobs_.size(); }
const std::string& ConversionsAhead::NextSource() const { return jobs_.front().Source; }

namespace {

bool OutOfMemory(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

PreparedConversion ConversionsAhead::TakeNext(const std::function<void()>& BeforeWaiting) {
  std::unique_lock lock(mutex_);
  Job& job = jobs_.front();
  if (BeforeWaiting && !job.Outcome && !job.Error) {
    lock.unlock();
    BeforeWaiting();
    lock.lock();
  }
  if (workers_.empty() && !job.Started) {
    job.Started = true;
    --not_started_;
    lock.unlock();
    PrepareJob(job);
    lock.lock();
  }
  job_done_.wait(lock, [&] { return job.Outcome || job.Error; });
  if (!workers_.empty() && job.Error && OutOfMemory(job.Error)) {
    GoOnAlone(lock);
    job.Error = nullptr;
    lock.unlock();
    PrepareJob(job);
    lock.lock();
  }
  const std::exception_ptr error = std::move(job.Error);
  std::optional<PreparedConversion> outcome = std::move(job.Outcome);
  jobs_.pop_front();
  lock.unlock();
  if (error) std::rethrow_exception(error);
  return std::move(*outcome);
}

void ConversionsAhead::GoOnAlone(std::unique_lock<std::mutex>& lock) {
  stopping_ = true;
  lock.unlock();
  job_added_.notify_all();
  for (Thread& worker : workers_) worker.Join();
  workers_.clear();
  lock.lock();
  for (Job& later : jobs_) {
    if (&later == &jobs_.front() || !later.Started) continue;
    later.Started = false;
    later.Outcome.reset();
    later.Error = nullptr;
    ++not_started_;
  }
  retired_.clear();
}

void ConversionsAhead::Retire(PreparedConversion Finished) {
  std::vector<PreparedConversion> dropped;
  std::lock_guard lock(mutex_);
  // More waiting than workers to drop them: they are dropped here, after
  // the lock is given back.
  if (retired_.size() >= workers_.size()) dropped.swap(retired_);
  retired_.push_back(std::move(Finished));
}

void ConversionsAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    // Once stopping, no new conversion is started.
    job_added_.wait(lock, [&] {
      if (stopping_) return true;
      for (Job& j : jobs_) {
        if (!j.Started) {
          job = &j;
          return true;
        }
      }
      return false;
    });
    if (!job) return;
    job->Started = true;
    --not_started_;
    const bool more = not_started_ > 0;
    std::vector<PreparedConversion> retired = std::move(retired_);
    retired_.clear();
    lock.unlock();
    // Woken after the lock is given back, so that the next worker does not
    // wake only to wait for it.
    if (more) job_added_.notify_one();
    retired.clear();
    PrepareJob(*job);
    lock.lock();
  }
}

// Only the thread that started the job touches its outcome until it is done.
void ConversionsAhead::PrepareJob(Job& job) {
  std::optional<PreparedConversion> outcome;
  std::exception_ptr error;
  try {
    // A worker counts against the threads' budget while it prepares, so
    // that the codec's helpers take only the threads left.
    const BudgetShare at_work(1);
    outcome.emplace(job.Prepare(job.Source, job.Destination, settings_));
  } catch (...) {
    error = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  job.Outcome = std::move(outcome);
  // Moved, not copied: the thread that takes the outcome then holds the only
  // reference to the exception, and frees it after reading it, with nothing
  // left to free here.
  job.Error = std::move(error);
  // Only the caller waits, and only for the oldest conversion.
  const bool awaited = &job == &jobs_.front();
  lock.unlock();
  if (awaited) job_done_.notify_one();
}

}  // namespace zorvik
