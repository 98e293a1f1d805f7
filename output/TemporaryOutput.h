#pragma once
// The file of one conversion, from its making to its final name. It is made
// once, in the destination's directory, and open for writing: the writer
// takes the open file. It has no name until it is complete where the system
// allows that, else a temporary one; the final name is given once the data
// is on stable storage (Durability), and the directory of the name is synced
// with the run's others (DirectorySync). Removed again unless it was named
// or kept, so an error leaves no partial file behind.

#include <memory>
#include <string>
#include <system_error>

#include "output/Durability.h"
#include "output/OutputNaming.h"
#include "platform/Error.h"
#include "platform/FileStream.h"

namespace zorvik {

// How naming an output ended.
struct Publication {
  bool Named = false;
  std::string Name;        // the name given, or the last one tried
  std::error_code Reason;  // why that name could not be given, when known
  // When not named: the temporary name the data stays under for good; empty
  // when nothing was kept, because the name could never have been given (a
  // name too long for the file system): the source is still there.
  std::string KeptAs;
};

class TemporaryOutput {
 public:
  // Makes the file for the output named Destination (MakeTempFileName).
  explicit TemporaryOutput(const std::string& Destination);
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Runs the writer on the open file, then sends the data on its way to
  // stable storage. An error whose cause the system explained gets the file
  // (the output it was for, while it has no name) and the reason as its
  // detail: the writer knows neither.
  template <class Writer>
  void Fill(Writer write) {
    try {
      write(*temp_.File);
      FinishWriting();
    } catch (const Error& error) {
      if (!Explains(error)) throw;
      throw Explained(error);
    }
  }

  // Gives the filled output its final name once its data is durable: with
  // Replace the destination, replacing an existing file in one step; without
  // it the destination or, when a file has that name, the first free one
  // (MakeUniqueFileName), never replacing an entry. Throws "Can't write file"
  // when the data or the directory of the name cannot be synced, and "Can't
  // create temporary file" when the data is to be kept and cannot have a
  // temporary name.
  Publication Publish(bool Replace);

 private:
  void FinishWriting();
  // True when the system gave a reason the error does not tell yet.
  bool Explains(const Error& error) const;
  Error Explained(const Error& error) const;
  RenameOutcome GiveName(const std::string& name, bool replace, std::error_code& reason);
  bool HasName();
  std::string KeepData();

  OutputInProgress in_progress_;  // first: counted while the file is made
  std::string destination_;
  TemporaryFile temp_;
  DataState data_;
  std::string failure_;  // why the file could not be given a temporary name
};

}  // namespace zorvik
