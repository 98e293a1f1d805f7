#pragma once
// Where converted data is written and under which name.

#include <memory>
#include <string>

#include "platform/FileStream.h"

namespace zorvik {

// Creates Dir with any missing parents; true when the directory exists at the
// end. Creation is tried at the deepest level first and walks up only on
// failure. The directories made are recorded as the run's (TemporaryFiles);
// on failure *Failure (when given) names the level that could not be made
// and the system's reason.
bool ForceDirectoryChain(const std::string& Dir, std::string* Failure = nullptr);

// Name itself when no file of that name exists; otherwise the first of
// NAME_1.EXT, NAME_2.EXT, ... for which no file exists.
std::string MakeUniqueFileName(const std::string& Name);

struct RenameResult {
  bool Renamed = false;
  std::string Name;  // the name given, or the last one tried
};

// Renames the temporary file From to Name when no entry of that name exists,
// else to the name MakeUniqueFileName gives; never replaces a file. The same
// outcome as renaming to MakeUniqueFileName(Name), without an existence test
// when Name is free. A name another process takes before the rename only
// leads to the next free one; the result is false when an entry that is no
// file stands in the way, or the rename fails for another reason.
RenameResult RenameToUniqueFileName(const std::string& From, const std::string& Name);

struct TemporaryFile {
  std::string Name;
  std::unique_ptr<FileStream> File;  // open for writing
};

// Creates a new, empty temporary file in the directory of Destination
// (creating that directory when needed), opens it and records it as the
// run's (TemporaryFiles). Throws "Can't create temporary file" on failure,
// with the file or directory and the system's reason as detail.
TemporaryFile MakeTempFileName(const std::string& Destination);

}  // namespace zorvik
