#pragma once
// Prepares conversions on worker threads ahead of the caller, who takes their
// outcomes strictly in the order the conversions were added, and finishes
// them (names the outputs, prints) itself. Only for conversions that do not
// depend on one another: no source may be the output of an earlier one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversions.h"
#include "app/Settings.h"
#include "platform/Thread.h"

namespace zorvik {

class ConversionsAhead {
 public:
  ConversionsAhead(const RunSettings& Settings, unsigned Workers);
  // Waits for the conversions being prepared; outcomes not taken are
  // dropped, and their temporary files with them.
  ~ConversionsAhead();
  ConversionsAhead(const ConversionsAhead&) = delete;
  ConversionsAhead& operator=(const ConversionsAhead&) = delete;

  // Conversions added are started once StartAdded is called.
  void Add(const std::string& Source, const std::string& Destination, Preparation Prepare);
  void StartAdded();
  // Conversions added and not taken yet.
  std::size_t Pending() const;
  const std::string& NextSource() const;
  // The outcome of the oldest conversion not taken yet, once it is prepared.
  // Rethrows what its preparation threw. BeforeWaiting, when given, is
  // called first when the outcome is not ready. A conversion that found no
  // memory while others were prepared beside it is prepared once more, alone,
  // and every later one after it is prepared the same way: a limit on memory
  // that is enough for one conversion at a time never fails for the
  // workers' sake.
  PreparedConversion TakeNext(const std::function<void()>& BeforeWaiting = nullptr);
  // Hands back an outcome once finished: a worker drops it (closes its
  // output's file) on its way to its next conversion, so that the thread
  // that names the outputs does not. At most one per worker waits for that.
  void Retire(PreparedConversion Finished);

 private:
  struct Job {
    std::string Source;
    std::string Destination;
    Preparation Prepare;
    bool Started = false;
    std::optional<PreparedConversion> Outcome;
    std::exception_ptr Error;
  };

  void Work();
  void PrepareJob(Job& job);
  // Ends the workers, once the conversions they prepare are done, and drops
  // those behind the oldest, to be prepared again one at a time: what the
  // workers held, their stacks too, is then free for them.
  void GoOnAlone(std::unique_lock<std::mutex>& lock);

  const RunSettings& settings_;
  mutable std::mutex mutex_;
  std::condition_variable job_added_;
  std::condition_variable job_done_;
  std::deque<Job> jobs_;  // oldest first; a deque keeps references to its elements
  std::size_t not_started_ = 0;
  std::vector<PreparedConversion> retired_;
  bool stopping_ = false;  // the workers end once they are done
  std::vector<Thread> workers_;
};

}  // namespace zorvik
