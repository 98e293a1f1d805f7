#pragma once
// Work done ahead of the readers: a few threads that run what they are
// given in order, so that the pieces a sequential reader will want next are
// decoded while the kernel copies out the ones it has. The threads start
// with the first work, so that the process may still go into the background
// (fork) before: threads do not survive a fork. Destroying it waits for the
// work begun and drops the rest.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvik::mount {

class ReadAhead {
 public:
  explicit ReadAhead(unsigned Threads);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void Post(std::function<void()> Work);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  const unsigned thread_count_;
  std::vector<std::thread> threads_;
};

}  // namespace zorvik::mount
