/*
 * Turns the program's arguments into a RunSettings in two passes over one shared object. The first
 * consumes leading flags; the first argument that is not a flag, and all after it, go to ParamList
 * as they are. The second settles the work mode from ParamList and the file system, and fills in
 * what that mode needs. It has to run after the first, because the flags decide which checks
 * apply. A step that returns false has already printed its text.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "app/HelpText.h"
#include "app/Output.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

enum class FlagResult { kNotAFlag, kApplied, kHelp };

// Flags are compared exactly and case-sensitively over the whole parameter.
FlagResult ApplyFlag(std::string_view param, RunSettings& s) {
  if (param == "-h" || param == "-?") return FlagResult::kHelp;
  if (param == "-r" || param == "-rec") {
    s.RecursiveSearch = true;
  } else if (param == "-rw" || param == "-rewrite") {
    s.RewriteExisting = true;
  } else if (param == "-w2n") {
    // Flags that set the same field overwrite one another, so the last one wins: -w2n -n2w leaves
    // kNcwToWav.
    s.ConvertDirection = kWavToNcw;
  } else if (param == "-n2w") {
    s.ConvertDirection = kNcwToWav;
  } else if (param == "-whs") {
    s.WavHeaderMode = kStandardHeader;
  } else if (param == "-whe") {
    s.WavHeaderMode = kExtensibleHeader;
  } else if (param == "-wha") {
    s.WavHeaderMode = kAutomaticHeader;
  } else if (param == "-l") {
    s.WorkMode = kListMode;
  } else if (param == "-s" || param == "-skip") {
    s.SkipExisting = true;
  } else if (param == "-k" || param == "-keepgoing") {
    s.KeepGoing = true;
  } else {
    // An unknown flag ends up here too and counts as a parameter: -x a.wav makes -x the first
    // entry, which CheckParameters then looks up as a file.
    return FlagResult::kNotAFlag;
  }
  return FlagResult::kApplied;
}

// Phase 1. False when help was printed.
bool ReadFlags(const std::vector<std::string>& args, RunSettings& s, std::ostream& out) {
  bool reading_flags = true;
  for (const std::string& param : args) {
    if (reading_flags) {
      const FlagResult flag = ApplyFlag(param, s);
      if (flag == FlagResult::kHelp) {
        PrintHelp(out);
        return false;
      }
      if (flag == FlagResult::kApplied) continue;
      // Not set back to true, so a flag after the first parameter is an ordinary parameter: with
      // a.wav -rw, the -rw lands in ParamList, and CheckFileMode refuses it for its extension.
      reading_flags = false;
    }
    s.ParamList.push_back(param);
  }
  return true;
}

// Needs a ParamList with at least one entry, which CheckParameters has made sure of: entry 0 is
// read without a test.
bool CheckListMode(const RunSettings& s, std::ostream& out) {
  if (s.ParamList.size() > 1) {
    WriteLine(out, "ERROR: For list mode only 1 parameter is allowed (list file name)");
    WriteLine(out, "       ZORVIK -l list_file");
    return false;
  }
  const FileCheck list = CheckFile(s.ParamList[0]);
  if (list.State == FileState::kMissing || list.State == FileState::kDirectory) {
    WriteLine(out, "ERROR: '" + s.ParamList[0] + "' list file doesn't exist");
    return false;
  }
  // Never opened: a FIFO would wait for a writer.
  if (list.State != FileState::kRegularFile) {
    WriteLine(out, "ERROR: '" + s.ParamList[0] + "' list file can't be read: " + list.Reason.message());
    return false;
  }
  return true;
}

bool CheckDirectoryMode(RunSettings& s, std::ostream& out) {
  if (s.ConvertDirection == 0) {
    WriteLine(out, "ERROR: Convert direction must be specified (-w2n or -n2w flags)");
    return false;
  }
  if (s.ParamList.size() > 2) {
    WriteLine(out, "ERROR: For directory mode only 1 or 2 parameters are allowed (source and dest directory)");
    WriteLine(out, "       ZORVIK source");
    WriteLine(out, "       ZORVIK source dest");
    return false;
  }
  // Directory mode cuts the source prefix off each found name by the length of SourceDir and
  // appends the rest to DestDir, so both must end in a delimiter. With one parameter the outputs
  // go beside their sources.
  s.SourceDir = AddTrailingDelimiter(s.ParamList[0]);
  s.DestDir = AddTrailingDelimiter(s.ParamList.size() == 2 ? s.ParamList[1] : s.ParamList[0]);
  return true;
}

bool CheckFileMode(RunSettings& s, std::ostream& out) {
  for (const std::string& entry : s.ParamList) {
    const std::string ext = AsciiUpper(ExtractExtension(entry));
    if (ext != ".WAV" && ext != ".NCW") {
      WriteLine(out, "ERROR: wrong parameter '" + entry + "' - files must be WAV or NCW");
      return false;
    }
  }
  // The first entry alone decides, and a direction flag is overridden: b.ncw a.wav gives kNcwToWav
  // even after -w2n.
  s.ConvertDirection = AsciiUpper(ExtractExtension(s.ParamList[0])) == ".WAV" ? kWavToNcw : kNcwToWav;
  return true;
}

// Phase 2: the first failing check is the only one reported.
bool CheckParameters(RunSettings& s, std::ostream& out) {
  if (s.ParamList.empty()) {
    WriteLine(out, "ERROR: At least one non-flag parameter must be used");
    WriteLine(out, "       ZORVIK [flags] file|dir [file|dir] [file|fir]...");
    return false;
  }
  // Skipping an existing output and replacing it contradict each other.
  if (s.SkipExisting && s.RewriteExisting) {
    WriteLine(out, "ERROR: -s (skip existing outputs) and -rw (rewrite existing files) can't be used together");
    return false;
  }
  // Has to come before the lookup below: the parameter names a list here, not a source, and the
  // code further down would replace WorkMode.
  if (s.WorkMode == kListMode) return CheckListMode(s, out);
  const std::string& first = s.ParamList[0];
  const FileState first_state = CheckFile(first).State;
  if (first_state == FileState::kMissing) {
    WriteLine(out, "ERROR: '" + first + "' file or directory doesn't exist");
    return false;
  }
  // An entry that is neither a file nor a directory (a FIFO, a link loop)
  // exists: file mode reports it with its reason and converts the others.
  if (first_state == FileState::kDirectory) {
    s.WorkMode = kDirectoryMode;
    return CheckDirectoryMode(s, out);
  }
  s.WorkMode = kFileMode;
  return CheckFileMode(s, out);
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& Args, RunSettings& Settings, std::ostream& Out) {
  if (Args.empty()) {
    PrintUsage(Out, true);
    return false;
  }
  if (!ReadFlags(Args, Settings, Out)) return false;
  return CheckParameters(Settings, Out);
}

}  // namespace zorvik
