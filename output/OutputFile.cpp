#include "output/OutputFile.h"

#include "output/DirectorySync.h"
#include "output/RunLedger.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// The error of a failed step of the output, with the system's reason.
Error Failed(const char* message, const FileFailure& failure) {
  return Error(message, FailureDetail(failure.Path, failure.Reason), failure.Reason);
}

}  // namespace

OutputFile::OutputFile(const std::string& Destination, MissingDirectory Missing) : destination_(Destination) {
  FileFailure failure;
  if (!MakeTempFileName(Destination, temp_, &failure, Missing == MissingDirectory::kMake)) {
    throw Failed("Can't create temporary file", failure);
  }
  state_ = temp_.Name.empty() ? OutputState::kNameless : OutputState::kTemporary;
}

OutputFile::~OutputFile() { Remove(); }

void OutputFile::Remove() {
  if (state_ != OutputState::kNameless && state_ != OutputState::kTemporary) return;
  const bool named = state_ == OutputState::kTemporary;
  state_ = OutputState::kRemoved;
  temp_.File.reset();
  if (named) DeleteTemporaryFile(temp_.Name);
}

void OutputFile::FinishWriting() {
  const bool nameless = state_ == OutputState::kNameless;
  const bool finished = FinishData(*temp_.File, temp_.Dir, nameless, data_);
  in_progress_.End();
  if (!finished) throw Error("Can't write file");
  // A file without a name stays open: it is named through it.
  if (!nameless && !temp_.File->Close()) throw Error("Can't write file");
}

bool OutputFile::Explains(const Error& error) const {
  return temp_.File && temp_.File->Failure() && error.Detail().empty();
}

Error OutputFile::Explained(const Error& error) const {
  const std::error_code& reason = temp_.File->Failure();
  return Error(error.what(), FailureDetail(temp_.Name.empty() ? destination_ : temp_.Name, reason), reason);
}

Publication OutputFile::Publish(bool Replace, Unnamed IfUnnamed) {
  FileFailure failure;
  if (!MakeDataDurable(data_, &failure)) throw Failed("Can't write file", failure);
  Publication publication;
  if (Replace) {
    publication.Name = destination_;
    publication.Named = GiveName(destination_, true, publication.Failed) == RenameOutcome::kRenamed;
  }
  // A directory holds the name: it is no file to replace, and the output
  // gets a free name instead, unless only the destination will do.
  if (!Replace || (!publication.Named && IfUnnamed == Unnamed::kKeep && DirectoryExists(destination_))) {
    publication = NameUniquely(destination_, [&](const std::string& name, FileFailure& failed) {
      return GiveName(name, false, failed);
    });
  }
  if (publication.Named) {
    state_ = OutputState::kNamed;
    if (!NoteEntryMadeIn(DirectoryPart(publication.Name), &failure)) throw Failed("Can't write file", failure);
  } else if (IfUnnamed == Unnamed::kDrop || publication.Failed.Reason == std::errc::filename_too_long) {
    // A name the file system can never hold would fail under any temporary
    // name as well: the data goes, as for any output not made.
    Remove();
  } else {
    publication.KeptAs = Keep();
  }
  return publication;
}

// A file without a name is linked to its final name, which never replaces
// an entry; one rename replaces the old file, and it needs a name to rename
// from.
RenameOutcome OutputFile::GiveName(const std::string& name, bool replace, FileFailure& failure) {
  failure = {name, {}};
  if (state_ == OutputState::kNameless && !replace) return LinkFinalName(*temp_.File, name, &failure);
  if (!GiveTemporaryName()) return RenameOutcome::kFailed;
  return RenameTemporaryFile(temp_.Name, name, replace, &failure);
}

bool OutputFile::GiveTemporaryName() {
  if (state_ == OutputState::kTemporary) return true;
  if (!LinkTemporaryFile(*temp_.File, temp_.Dir, temp_.Name, &no_temporary_name_)) return false;
  state_ = OutputState::kTemporary;
  return true;
}

std::string OutputFile::Keep() {
  if (!GiveTemporaryName()) throw Failed("Can't create temporary file", no_temporary_name_);
  KeepTemporaryFile(temp_.Name);
  state_ = OutputState::kKept;
  return temp_.Name;
}

}  // namespace zorvik
