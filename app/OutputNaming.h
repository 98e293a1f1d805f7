#pragma once
// Where converted data is written and under which name.

#include <memory>
#include <string>

#include "platform/FileStream.h"

namespace zorvik {

// Creates Dir with any missing parents; true when the directory exists at the
// end. Creation is tried at the deepest level first and walks up only on
// failure.
bool ForceDirectoryChain(const std::string& Dir);

// Name itself when no file of that name exists; otherwise the first of
// NAME_1.EXT, NAME_2.EXT, ... for which no file exists.
std::string MakeUniqueFileName(const std::string& Name);

struct RenameResult {
  bool Renamed = false;
  std::string Name;  // the name given, or the last one tried
};

// Renames From to Name when no entry of that name exists, else to the name
// MakeUniqueFileName gives; never replaces a file. The same outcome as
// renaming to MakeUniqueFileName(Name), without an existence test when Name
// is free.
RenameResult RenameToUniqueFileName(const std::string& From, const std::string& Name);

struct TemporaryFile {
  std::string Name;
  std::unique_ptr<FileStream> File;  // open for writing
};

// Creates a new, empty temporary file in the directory of Destination
// (creating that directory when needed) and opens it. Throws "Can't create
// temporary file" on failure.
TemporaryFile MakeTempFileName(const std::string& Destination);

}  // namespace zorvik
