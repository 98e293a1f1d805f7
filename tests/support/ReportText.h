#pragma once
// The report that ends a run with -s or -k, to build exact expectations.

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "support/Screen.h"

namespace zorvik::test {

// The time the report ends with, which differs from run to run, as "T".
inline std::string MaskTime(const std::string& out) {
  return std::regex_replace(out, std::regex(" in [0-9]+\\.[0-9] s\r\n"), " in T s\r\n");
}

inline std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// The report's first line, with the time masked.
inline std::string ReportLine(int converted, int skipped, int rejected, int failed, int not_carried,
                              std::uint64_t read, std::uint64_t written) {
  return screen::Line("Converted " + std::to_string(converted) + ", skipped " + std::to_string(skipped) +
                      ", rejected " + std::to_string(rejected) + ", failed " + std::to_string(failed) +
                      "; chunks not carried from " + std::to_string(not_carried) + "; read " + Megabytes(read) +
                      ", wrote " + Megabytes(written) + " in T s");
}

}  // namespace zorvik::test
