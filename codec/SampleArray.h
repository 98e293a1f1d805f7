#pragma once
// An interleaved sample array: little-endian elements of 1, 2, 3 or 4 bytes
// held as plain bytes, so the layout is the file's on any host. New elements
// are zero, except where the caller asks for room it fills completely.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/LargePages.h"

namespace zorvik {

// Growing a vector with it leaves the new bytes unwritten, so that an array
// about to be filled from a file or a decoder costs no pass of zeroing. A
// large array starts on a large page and is made ready for writing in one
// call before its first byte is written (see platform/LargePages.h).
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) < kLargePageSize) return std::allocator<T>::allocate(n);
    void* p = ::operator new(n * sizeof(T), std::align_val_t{kLargePageSize});
    AdviseLargePages(p, n * sizeof(T));
    // Every caller fills the whole array (SetLength zeroes what it adds).
    PrepareForWriting(p, n * sizeof(T));
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kLargePageSize) return std::allocator<T>::deallocate(p, n);
    ::operator delete(p, std::align_val_t{kLargePageSize});
  }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

class SampleArray {
 public:
  explicit SampleArray(unsigned bytes_per_element) : element_size_(bytes_per_element) {}

  unsigned ElementSize() const { return element_size_; }
  std::size_t Length() const { return bytes_.size() / element_size_; }
  std::size_t ByteSize() const { return bytes_.size(); }
  // Sets the number of elements; elements added are zero.
  void SetLength(std::size_t elements) {
    const std::size_t old_size = bytes_.size();
    SetLengthForOverwrite(elements);
    if (bytes_.size() > old_size) std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(old_size), bytes_.end(), 0);
  }
  // Sets the number of elements; elements added hold no defined value until
  // the caller writes every one of them.
  void SetLengthForOverwrite(std::size_t elements) {
    if (elements == 0) {
      Bytes().swap(bytes_);  // gives the memory back
    } else {
      bytes_.resize(elements * element_size_);
    }
  }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }

 private:
  using Bytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;
  unsigned element_size_;
  Bytes bytes_;
};

}  // namespace zorvik
