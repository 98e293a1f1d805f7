#pragma once
// One output file, from its making to its final name. Its state says where
// it stands:
//   kNameless   made without a name (where the system allows it): nothing
//               of it outlives the process
//   kTemporary  under a temporary name in the destination's directory,
//               recorded in the run's ledger, which removes it at an early
//               end
//   kNamed      under its final name, given only once its data was durable
//   kKept       left under its temporary name for good: the final name
//               could not be given, and the data stays there
//   kRemoved    dropped: its data could not be written, no name could ever
//               hold it, or it was never published
// It is made once, in the destination's directory (made when missing), and
// open for writing: a writer fills it. Publishing makes its data durable
// (Durability), then names it, replacing the old file in one step or taking
// the first free name, and notes the name to be made durable with the run's
// others (DirectorySync); or keeps it under a temporary name and says why.
// The destructor removes what was not published, so an error leaves no
// partial file behind. Only these public members throw (zorvik::Error), with
// the file and the system's reason as detail.

#include <memory>
#include <string>
#include <system_error>

#include "output/Durability.h"
#include "output/OutputNaming.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"

namespace zorvik {

enum class OutputState { kNameless, kTemporary, kNamed, kKept, kRemoved };

// Whether a missing destination directory is made, and what becomes of data
// that cannot be given its name: kept under a temporary name (after a free
// name was tried where a directory holds the destination), or dropped, no
// other name tried.
enum class MissingDirectory { kMake, kRefuse };
enum class Unnamed { kKeep, kDrop };

class OutputFile {
 public:
  // Makes the file for the output named Destination (MakeTempFileName).
  // Throws "Can't create temporary file" when it cannot be made.
  explicit OutputFile(const std::string& Destination, MissingDirectory Missing = MissingDirectory::kMake);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Runs the writer on the open file, then sends the data on its way to
  // stable storage. The output is removed when either fails. An error whose
  // cause the system explained gets the file (the output it was for, while
  // it has no name) and the reason as its detail: the writer knows neither.
  template <class Writer>
  void Fill(Writer write) {
    try {
      write(*temp_.File);
      FinishWriting();
    } catch (const Error& error) {
      if (!Explains(error)) {
        Remove();
        throw;
      }
      const Error explained = Explained(error);
      Remove();
      throw explained;
    }
  }

  // Gives the filled output its final name once its data is durable: with
  // Replace the destination, replacing an existing file in one step (a
  // directory in the way leads to a free name); without it the destination
  // or, when an entry has that name, the first free one
  // (MakeUniqueFileName), never replacing an entry. When no name can be
  // given the data is kept under a temporary name, or dropped when no name
  // could ever hold it or when asked to. Throws "Can't write file" when the data or the
  // directory of the name cannot be made durable, and "Can't create
  // temporary file" when the data is to be kept and cannot have a
  // temporary name.
  Publication Publish(bool Replace, Unnamed IfUnnamed = Unnamed::kKeep);

  OutputState State() const { return state_; }

 private:
  void FinishWriting();
  // True when the system gave a reason the error does not tell yet.
  bool Explains(const Error& error) const;
  Error Explained(const Error& error) const;
  RenameOutcome GiveName(const std::string& name, bool replace, FileFailure& failure);
  bool GiveTemporaryName();
  std::string Keep();
  void Remove();

  OutputInProgress in_progress_;  // first: counted while the file is made
  std::string destination_;
  TemporaryFile temp_;
  OutputState state_ = OutputState::kRemoved;
  DataState data_;
  FileFailure no_temporary_name_;  // why the file could not be given one
};

}  // namespace zorvik
