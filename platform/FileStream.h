#pragma once
// A file opened for reading or for writing, buffered, with a 64-bit position.
// Owns its descriptor: moving is not offered, the stream lives behind a
// unique_ptr. Other processes are never denied access to the file.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace zorvik {

enum class OpenStatus {
  kOk,
  kCannotOpen,   // missing, not accessible, or the system refused the open
  kOtherError,   // opened, but not a regular file or its state unreadable
};

class FileStream final : public Stream {
 public:
  // Opens an existing regular file for reading. A FIFO or device is refused
  // without blocking.
  static std::unique_ptr<FileStream> OpenRead(const std::string& name, OpenStatus* status = nullptr);
  // Creates the file empty (replacing an existing one) and opens it for writing.
  static std::unique_ptr<FileStream> Create(const std::string& name, OpenStatus* status = nullptr);
  // Creates a new, empty file with a unique name inside dir (which ends in a
  // delimiter) and opens it for writing; `name` receives its full name. Null
  // on failure. The file gets the usual permissions of a new file, not the
  // private ones of a scratch file.
  static std::unique_ptr<FileStream> CreateTemporary(const std::string& dir, std::string& name);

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

  // Writes out what is buffered and closes the file. False when any write of
  // this stream, the flush or the close failed: the file is then incomplete.
  bool Close();

 private:
  enum class Mode { kRead, kWrite };
  FileStream(int fd, Mode mode);
  std::uint8_t* Buffer();
  std::size_t RefillSize(std::uint64_t position) const;
  bool WriteThrough(const std::uint8_t* src, std::size_t count);

  int fd_;
  Mode mode_;
  bool failed_ = false;
  std::uint64_t position_ = 0;     // logical position seen by the caller
  std::uint64_t size_ = 0;         // file size known to this stream
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t buffer_begin_ = 0;   // read mode: unread part of the buffer
  std::size_t buffer_end_ = 0;     // read mode: valid bytes; write mode: pending bytes
};

}  // namespace zorvik
