#pragma once
// A file opened for reading or for writing, buffered, with a 64-bit position.
// Owns its descriptor: moving is not offered, the stream lives behind a
// unique_ptr. Other processes are never denied access to the file.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace zorvik {

// Why a file that the system did open is still refused: it is not a regular
// file (a directory, FIFO or device) or its state could not be read, or it
// could not be cut to empty for writing. Reasons of this kind never come from
// the system, so OpenedButUnusable tells them apart from the system's own.
enum class UnusableFile {
  kNotRegularFile = 1,
  kNotEmptied,
};
std::error_code make_error_code(UnusableFile reason);
bool OpenedButUnusable(const std::error_code& reason);

class FileStream final : public Stream {
 public:
  // Opens an existing regular file for reading. A FIFO or device is refused
  // without blocking. Null on failure, with *reason (when given) set to the
  // system's reason when the file could not be opened at all, and to an
  // UnusableFile reason when it was not a regular file.
  static std::unique_ptr<FileStream> OpenRead(const std::string& name, std::error_code* reason = nullptr);
  // Creates the file empty (replacing an existing one) and opens it for
  // writing; null on failure, with *reason set as by OpenRead.
  static std::unique_ptr<FileStream> Create(const std::string& name, std::error_code* reason = nullptr);
  // Creates a new, empty file for an output inside dir (which ends in a
  // delimiter) and opens it for writing. Where the system allows it (Linux)
  // the file has no name, and `name` is left empty: nothing of it outlives
  // the process unless Link names it. Elsewhere it gets a unique name inside
  // dir, which `name` receives. Null on failure, with *failure (when given)
  // set to the file or directory and the system's reason. The file gets the
  // usual permissions of a new file, not the private ones of a scratch file.
  // Its data starts on its way to the disk as it is written (see
  // MakeDurable).
  static std::unique_ptr<FileStream> CreateTemporary(const std::string& dir, std::string& name,
                                                     FileFailure* failure = nullptr);

  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(void* dst, std::size_t count) override;
  std::size_t ReadAt(std::uint64_t position, void* dst, std::size_t count) const override;
  bool Write(const void* src, std::size_t count) override;
  bool Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override;
  // Writes out what is buffered; false when any write of this stream failed.
  bool Flush() override;

  // Writes out what is buffered and gives the buffer back, for a file whose
  // data is complete; false as Flush.
  bool Complete();

  // Writes out what is buffered and puts the file's data on stable storage
  // (and gives the buffer back); the file stays open. False when any write of
  // this stream, the flush or the sync failed.
  bool MakeDurable();

  // Writes out what is buffered, then gives the file the modification time
  // of the file `source`, as copies keep it (so the file must not be
  // written to afterwards). False when it could not be had or given.
  bool TakeModificationTimeOf(const std::string& source);

  // The same up to the disk's own cache: the data is written out and waited
  // for, but not flushed, so a commit of the file system (CommitFileSystem)
  // makes it durable together with other files' data. Where
  // the system cannot write out without a flush, the same as MakeDurable.
  bool WriteOut();

  // Writes out what is buffered and closes the file. False when any write of
  // this stream, the flush or the close failed: the file is then incomplete.
  bool Close() override;

  // A file made without a name by CreateTemporary, while it is open: Link
  // gives it the name `name`, never replacing an entry (kNameTaken when one
  // is there; kFailed sets *reason, when given, to the system's reason);
  // LinkTemporaryName gives it a fresh unique name inside dir, which `name`
  // receives (false on failure, `name` left as it was and *failure set as by
  // CreateTemporary).
  RenameOutcome Link(const std::string& name, std::error_code* reason = nullptr);
  bool LinkTemporaryName(const std::string& dir, std::string& name, FileFailure* failure);

  // The system's reason for the first failure of writing, seeking or closing
  // in write mode; empty while there was none.
  const std::error_code& Failure() const { return failure_; }

 private:
  enum class Mode { kRead, kWrite };
  FileStream(int fd, Mode mode);
  std::uint8_t* Buffer();
  std::size_t RefillSize(std::uint64_t position) const;
  bool WriteThrough(const std::uint8_t* src, std::size_t count, std::uint64_t offset);
  void WriteBack(std::uint64_t offset, std::size_t count);
  bool Failed() const { return static_cast<bool>(failure_); }
  // Marks the output incomplete; the first reason is kept for the report.
  void Fail(const std::error_code& reason);

  int fd_;
  Mode mode_;
  std::error_code failure_;        // write mode: the first failure
  bool write_back_early_ = false;  // an output: written data goes to disk early
  std::uint64_t write_back_begin_ = 0;  // written, not yet sent to disk
  std::uint64_t write_back_end_ = 0;
  std::uint64_t position_ = 0;     // logical position seen by the caller
  std::uint64_t size_ = 0;         // file size known to this stream
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_begin_ = 0;   // read mode: unread part of the buffer
  std::size_t buffer_end_ = 0;     // read mode: valid bytes; write mode: pending bytes
};

}  // namespace zorvik

template <>
struct std::is_error_code_enum<zorvik::UnusableFile> : std::true_type {};
