/*
 * Gathers counts, byte totals and ready-made text lines while a run goes on, and prints them as
 * one summary line followed by the names. Files not converted and files with chunks left behind
 * are kept in separate lists, so the second kind does not affect EveryFileConverted.
 */
#include "app/RunReport.h"

#include <cstdio>

#include "app/Output.h"
#include "wav/ChunkIds.h"

namespace zorvik {

namespace {

// One decimal, whatever the locale: "812.4".
std::string OneDecimal(double value) {
  // Room enough for byte counts: the largest 64-bit one, divided by 1e6, has 14 digits before the
  // point.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// A megabyte is 1,000,000 bytes here, so 1,234,567 bytes show as "1.2 MB".
std::string Megabytes(std::uint64_t bytes) { return OneDecimal(static_cast<double>(bytes) / 1e6) + " MB"; }

}  // namespace

RunReport::RunReport() : start_(std::chrono::steady_clock::now()) {}

void RunReport::Converted(std::uint64_t bytes_read, std::uint64_t bytes_written) {
  ++converted_;
  bytes_read_ += bytes_read;
  bytes_written_ += bytes_written;
}

// Comes in addition to Converted for the same file, not in its place; converted_ is left unchanged
// here.
void RunReport::ChunksNotCarried(const std::string& source, const std::vector<std::string>& chunks) {
  ++not_carried_;
  not_carried_names_.push_back("chunks not carried: '" + source + "': " + QuotedChunkIds(chunks));
}

void RunReport::Rejected(const std::string& source) {
  ++rejected_;
  not_converted_.push_back("rejected: '" + source + "'");
}

void RunReport::Failed(const std::string& source) {
  ++failed_;
  not_converted_.push_back("failed: '" + source + "'");
}

void RunReport::Print(std::ostream& out) const {
  // A steady clock keeps the time right when the system clock is set during a run.
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start_;
  Print(out, taken.count());
}

void RunReport::Print(std::ostream& out, double seconds) const {
  WriteLine(out, "Converted " + std::to_string(converted_) + ", skipped " + std::to_string(skipped_) +
                     ", rejected " + std::to_string(rejected_) + ", failed " + std::to_string(failed_) +
                     "; chunks not carried from " + std::to_string(not_carried_) + "; read " +
                     Megabytes(bytes_read_) + ", wrote " + Megabytes(bytes_written_) + " in " +
                     OneDecimal(seconds) + " s");
  for (const std::string& entry : not_converted_) WriteLine(out, "  " + entry);
  for (const std::string& entry : not_carried_names_) WriteLine(out, "  " + entry);
}

}  // namespace zorvik
