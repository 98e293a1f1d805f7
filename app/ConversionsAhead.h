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
#include <thread>
#include <vector>

#include "app/Conversions.h"
#include "app/Settings.h"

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
  // called first when the outcome is not ready.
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

  const RunSettings& settings_;
  mutable std::mutex mutex_;
  std::condition_variable job_added_;
  std::condition_variable job_done_;
  std::deque<Job> jobs_;  // oldest first; a deque keeps references to its elements
  std::size_t not_started_ = 0;
  std::vector<PreparedConversion> retired_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zorvik
