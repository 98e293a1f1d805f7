#pragma once
// An interleaved sample array: little-endian elements of 1, 2, 3 or 4 bytes
// held as plain bytes, so the layout is the file's on any host. New elements
// are zero.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvik {

class SampleArray {
 public:
  explicit SampleArray(unsigned bytes_per_element) : element_size_(bytes_per_element) {}

  unsigned ElementSize() const { return element_size_; }
  std::size_t Length() const { return bytes_.size() / element_size_; }
  std::size_t ByteSize() const { return bytes_.size(); }
  // Sets the number of elements; elements added are zero.
  void SetLength(std::size_t elements) {
    if (elements == 0) {
      std::vector<std::uint8_t>().swap(bytes_);  // gives the memory back
    } else {
      bytes_.resize(elements * element_size_);
    }
  }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }

 private:
  unsigned element_size_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zorvik
