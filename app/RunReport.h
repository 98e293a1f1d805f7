#pragma once
// The report that ends a run with -s or -k: what became of every file, the
// bytes read and written and the time taken, on one line, and then the
// names of the files that were not converted and of those whose chunks were
// not carried, so that they do not scroll away in a long run.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zorvik {

class RunReport {
 public:
  // The time counts from here.
  RunReport();

  void Converted(std::uint64_t bytes_read, std::uint64_t bytes_written);
  // A converted file whose chunks the NCW could not carry (counted once more),
  // with the identifiers of those chunks.
  void ChunksNotCarried(const std::string& source, const std::vector<std::string>& chunks);
  void Skipped() { ++skipped_; }
  // A WAV file the reader refused.
  void Rejected(const std::string& source);
  // Any other file that was not converted.
  void Failed(const std::string& source);

  // True when no file was rejected or failed.
  bool EveryFileConverted() const { return not_converted_.empty(); }

  // "Converted 3, skipped 1, rejected 1, failed 1; chunks not carried from 2;
  // read 1.2 MB, wrote 0.8 MB in 0.4 s", then "  rejected: 'NAME'" or
  // "  failed: 'NAME'" for each file not converted, in the order of the run,
  // and after them "  chunks not carried: 'NAME': 'smpl', 'cue '" for each
  // file whose chunks were not carried.
  void Print(std::ostream& out) const;
  // The same with the given time in place of the time taken.
  void Print(std::ostream& out, double seconds) const;

 private:
  std::chrono::steady_clock::time_point start_;
  std::uint64_t converted_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t rejected_ = 0;
  std::uint64_t failed_ = 0;
  std::uint64_t not_carried_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::vector<std::string> not_converted_;  // "rejected: 'NAME'", "failed: 'NAME'"
  std::vector<std::string> not_carried_names_;  // "chunks not carried: 'NAME': 'smpl'"
};

}  // namespace zorvik
