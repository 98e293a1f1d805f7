#pragma once
// Where converted data is written and under which name.

#include <functional>
#include <memory>
#include <string>

#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

// Creates Dir with any missing parents; true when the directory exists at the
// end. Creation is tried at the deepest level first and walks up only on
// failure. The directories made are recorded in the run's ledger; on
// failure *Failure (when given) names the level that could not be made and
// the system's reason.
bool ForceDirectoryChain(const std::string& Dir, FileFailure* Failure = nullptr);

// Name itself when no entry of that name exists; otherwise the first of
// NAME_1.EXT, NAME_2.EXT, ... for which no entry exists. A directory or a
// link holds a name as a file does.
std::string MakeUniqueFileName(const std::string& Name);

// How naming an output ended.
struct Publication {
  bool Named = false;
  std::string Name;  // the name given, or the last one tried
  // When not named: that name and why it could not be given (no reason
  // when none is known).
  FileFailure Failed;
  // When not named: the temporary name the data stays under for good; empty
  // when nothing was kept, because the name could never have been given (a
  // name too long for the file system): the source is still there.
  std::string KeptAs;
};

// Gives converted data the name Name when no entry of that name exists, else
// the name MakeUniqueFileName gives; GiveName names the data, never
// replacing an entry. The same outcome as naming it MakeUniqueFileName(Name),
// without an existence test when Name is free. A name another process takes
// meanwhile only leads to the next free one; the result is false when the
// naming fails for another reason, which GiveName puts in its second
// argument with the name.
using NameGiver = std::function<RenameOutcome(const std::string& Name, FileFailure& Failure)>;
Publication NameUniquely(const std::string& Name, const NameGiver& GiveName);

// The file an output is written into, open for writing.
struct TemporaryFile {
  std::string Dir;                   // its directory, ending in a delimiter
  std::string Name;                  // empty while the file has no name
  std::unique_ptr<FileStream> File;
};

// Creates a new, empty file for an output in the directory of Destination
// (creating that directory when needed, unless MakeMissing is false) and
// opens it: without a name where
// the system allows it, else under a temporary name recorded in the run's
// ledger. False on failure, with *Failure set to the file or directory and
// the system's reason; the output object (OutputFile) raises "Can't create
// temporary file" with it.
bool MakeTempFileName(const std::string& Destination, TemporaryFile& Temp, FileFailure* Failure,
                      bool MakeMissing = true);

}  // namespace zorvik
