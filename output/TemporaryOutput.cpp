#include "output/TemporaryOutput.h"

#include <utility>

#include "output/DirectorySync.h"
#include "output/UnfinishedWork.h"
#include "platform/Paths.h"

namespace zorvik {

TemporaryOutput::TemporaryOutput(const std::string& Destination)
    : destination_(Destination), temp_(MakeTempFileName(Destination)) {}

TemporaryOutput::~TemporaryOutput() {
  temp_.File.reset();
  if (!temp_.Name.empty()) DeleteTemporaryFile(temp_.Name);
}

void TemporaryOutput::FinishWriting() {
  const bool nameless = temp_.Name.empty();
  const bool finished = FinishData(*temp_.File, temp_.Dir, nameless, data_);
  in_progress_.End();
  if (!finished) throw Error("Can't write file");
  // A file without a name stays open: it is named through it.
  if (!nameless && !temp_.File->Close()) throw Error("Can't write file");
}

bool TemporaryOutput::Explains(const Error& error) const {
  return temp_.File->Failure() && error.Detail().empty();
}

Error TemporaryOutput::Explained(const Error& error) const {
  return Error(error.what(), FailureDetail(temp_.Name.empty() ? destination_ : temp_.Name, temp_.File->Failure()));
}

Publication TemporaryOutput::Publish(bool Replace) {
  MakeDataDurable(data_);
  RenameResult result;
  if (Replace) {
    result.Name = destination_;
    result.Renamed = GiveName(destination_, true, result.Reason) == RenameOutcome::kRenamed;
  }
  // A directory holds the name: it is no file to replace, and the output
  // gets a free name instead.
  if (!Replace || (!result.Renamed && DirectoryExists(destination_))) {
    result = NameUniquely(destination_, [&](const std::string& name, std::error_code& reason) {
      return GiveName(name, false, reason);
    });
  }
  Publication publication{result.Renamed, result.Name, result.Reason, {}};
  // A name the file system can never hold would fail under any temporary
  // name as well: the data goes, as for any output not made.
  if (!result.Renamed && result.Reason != std::errc::filename_too_long) publication.KeptAs = KeepData();
  return publication;
}

// A file without a name is linked to its final name, which never replaces
// an entry; one rename replaces the old file, and it needs a name to rename
// from.
RenameOutcome TemporaryOutput::GiveName(const std::string& name, bool replace, std::error_code& reason) {
  RenameOutcome outcome = RenameOutcome::kFailed;
  if (temp_.Name.empty() && !replace) {
    outcome = LinkFinalName(*temp_.File, name, &reason);
  } else if (HasName()) {
    outcome = RenameTemporaryFile(temp_.Name, name, replace, &reason);
  }
  if (outcome != RenameOutcome::kRenamed) return outcome;
  // The file is closed with this object: whoever drops it.
  temp_.Name.clear();
  std::string failure;
  if (!NoteEntryMadeIn(DirectoryPart(name), &failure)) throw Error("Can't write file", failure);
  return outcome;
}

// Links a file without a name under a temporary name; true when it has one.
bool TemporaryOutput::HasName() {
  return !temp_.Name.empty() || LinkTemporaryFile(*temp_.File, temp_.Dir, temp_.Name, &failure_);
}

std::string TemporaryOutput::KeepData() {
  if (!HasName()) throw Error("Can't create temporary file", failure_);
  KeepTemporaryFile(temp_.Name);
  return std::exchange(temp_.Name, std::string());
}

}  // namespace zorvik
