#pragma once
// The run settings: written only while the command line is parsed, read by the
// mode drivers and the conversions for the rest of the run.

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/Conversion.h"  // the directions and the header modes

namespace zorvik {

inline constexpr std::uint8_t kFileMode = 1;
inline constexpr std::uint8_t kDirectoryMode = 2;
inline constexpr std::uint8_t kListMode = 3;

struct RunSettings {
  std::uint8_t WorkMode = 0;          // 0 none chosen, then kFileMode, kDirectoryMode or kListMode
  std::uint8_t ConvertDirection = 0;  // 0 not given, kWavToNcw or kNcwToWav
  std::uint8_t WavHeaderMode = kStandardHeader;
  bool RecursiveSearch = false;
  bool RewriteExisting = false;
  bool SkipExisting = false;  // a source whose output name exists is skipped
  bool KeepGoing = false;     // a file that fails is reported and the run goes on
  std::vector<std::string> ParamList;  // non-flag parameters, unchanged, in order
  std::string SourceDir;               // directory mode, ends in one delimiter
  std::string DestDir;                 // directory mode, ends in one delimiter
};

}  // namespace zorvik
