#pragma once
// One NCW file opened through the library: its format and ranges of its
// frames. The file is read through a descriptor of its own, so that what is
// decoded comes from the file as it was when opened.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileStream.h"
#include "zorvik.h"

namespace zorvik::mount {

class NcwSource {
 public:
  // Opens and reads the header and block table. Throws zorvik::Error with
  // the library's (or the system's) words when the file cannot be read as
  // an NCW file.
  explicit NcwSource(const std::string& Path);
  ~NcwSource();
  NcwSource(const NcwSource&) = delete;
  NcwSource& operator=(const NcwSource&) = delete;

  const zorvik_format& Format() const { return format_; }
  // Frames First to First + Count - 1 into Buffer, decoded on the codec's
  // threads. Throws zorvik::Error with the library's words on failure (a
  // damaged block, a failed read).
  void Read(std::uint64_t First, std::uint64_t Count, void* Buffer, std::size_t Size);

 private:
  std::unique_ptr<FileStream> file_;
  zorvik_reader* reader_ = nullptr;
  zorvik_format format_{};
};

}  // namespace zorvik::mount
