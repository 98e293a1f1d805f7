#pragma once
// Files mapped into memory, so that a large source is read and a large
// output stored in place, without a copy through a system call on the way.
// The file streams map (platform/FileStream.h); nothing else does.
//
// Another program may shorten a mapped file meanwhile. Its pages beyond the
// new end then fault when touched (SIGBUS on POSIX), so every access of
// mapped memory runs inside AccessMappedFiles, which turns that fault into a
// failure the caller reports.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zorvik {

class FileMapping {
 public:
  // The whole file open as `descriptor`, `size` bytes, mapped for reading.
  // Null where the system cannot map it: the file is then read as usual.
  static std::unique_ptr<FileMapping> ForReading(int descriptor, std::uint64_t size);
  // Makes the empty file open as `descriptor` (for reading and writing)
  // `size` bytes long, allocated on its disk so that a full disk fails here
  // and never at a store into the mapping, and maps it for storing its
  // content. Null where the system cannot, the disk included: the file is
  // then left empty, to be written as usual.
  static std::unique_ptr<FileMapping> ForWriting(int descriptor, std::uint64_t size);

  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  std::uint8_t* Data() const { return data_; }
  std::uint64_t Size() const { return size_; }

 private:
  FileMapping(std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}

  std::uint8_t* data_;
  std::uint64_t size_;
};

// Makes the pages of mapped memory that [begin, begin + bytes) touches
// present, for reading or for storing, in one step: a fault every few pages
// costs more. Only a hint: a page that cannot be had faults when touched.
void PreparePages(const void* begin, std::size_t bytes, bool for_storing) noexcept;

// Runs access(context) and returns true, or false when it touched a page of
// a mapped file that the file no longer holds; access was then abandoned at
// that point, so it must hold nothing there that needs a destructor or a
// release (plain loops over buffers). `fault`, when given, then receives the
// address touched. Exceptions pass through.
bool RunMappedAccess(void (*access)(void*), void* context, const void** fault);

template <class Access>
bool AccessMappedFiles(Access access, const void** fault = nullptr) {
  return RunMappedAccess([](void* context) { (*static_cast<Access*>(context))(); }, &access, fault);
}

}  // namespace zorvik
