#pragma once
// Compares the files of a tree on worker threads ahead of the caller, who
// takes the outcomes strictly in the order of the files: a tree of short
// files is checked on every core, as it was converted. The workers run no
// further ahead of the caller than a few files each.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorvik {

// What became of one file: the line to print about it, if any.
struct FileOutcome {
  std::string Line;
  bool Matched = false;  // its samples are all in the converted tree
  bool Keep = false;     // and some of its chunks are not
};

class ComparisonsAhead {
 public:
  using Comparison = std::function<FileOutcome(std::size_t)>;

  // Compares the files 0 to Count - 1 with Compare, on up to Workers threads;
  // with none (the system gave no thread) the caller compares each itself.
  ComparisonsAhead(std::size_t Count, Comparison Compare, unsigned Workers);
  // Waits for the comparisons under way; outcomes not taken are dropped.
  ~ComparisonsAhead();
  ComparisonsAhead(const ComparisonsAhead&) = delete;
  ComparisonsAhead& operator=(const ComparisonsAhead&) = delete;

  // The outcome of the next file, 0 first; rethrows what its comparison threw.
  FileOutcome TakeNext();

 private:
  struct Slot {
    std::optional<FileOutcome> Outcome;
    std::exception_ptr Error;
  };

  void Work();
  void Run(std::size_t index);
  bool MayStart() const;

  const std::size_t count_;
  const Comparison compare_;
  const std::size_t ahead_;  // files started beyond the one the caller awaits
  std::mutex mutex_;
  std::condition_variable may_start_;
  std::condition_variable done_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;   // the next file to start
  std::size_t taken_ = 0;  // the next file the caller takes
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zorvik
