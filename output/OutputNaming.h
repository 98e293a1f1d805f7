#pragma once
// Where converted data is written and under which name.

#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

// Creates Dir with any missing parents; true when the directory exists at the
// end. Creation is tried at the deepest level first and walks up only on
// failure. The directories made are recorded as the run's (UnfinishedWork);
// on failure *Failure (when given) names the level that could not be made
// and the system's reason.
bool ForceDirectoryChain(const std::string& Dir, std::string* Failure = nullptr);

// Name itself when no entry of that name exists; otherwise the first of
// NAME_1.EXT, NAME_2.EXT, ... for which no entry exists. A directory or a
// link holds a name as a file does.
std::string MakeUniqueFileName(const std::string& Name);

struct RenameResult {
  bool Renamed = false;
  std::string Name;        // the name given, or the last one tried
  std::error_code Reason;  // why that name could not be given, when known
};

// Gives converted data the name Name when no entry of that name exists, else
// the name MakeUniqueFileName gives; GiveName names the data, never
// replacing an entry. The same outcome as naming it MakeUniqueFileName(Name),
// without an existence test when Name is free. A name another process takes
// meanwhile only leads to the next free one; the result is false when the
// naming fails for another reason, which GiveName puts in its second
// argument.
using NameGiver = std::function<RenameOutcome(const std::string& Name, std::error_code& Reason)>;
RenameResult NameUniquely(const std::string& Name, const NameGiver& GiveName);

// The file an output is written into, open for writing.
struct TemporaryFile {
  std::string Dir;                   // its directory, ending in a delimiter
  std::string Name;                  // empty while the file has no name
  std::unique_ptr<FileStream> File;
};

// Creates a new, empty file for an output in the directory of Destination
// (creating that directory when needed) and opens it: without a name where
// the system allows it, else under a temporary name recorded as the run's
// (UnfinishedWork). Throws "Can't create temporary file" on failure, with
// the file or directory and the system's reason as detail.
TemporaryFile MakeTempFileName(const std::string& Destination);

}  // namespace zorvik
