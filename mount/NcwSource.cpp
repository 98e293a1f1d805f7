/*
 * Feeds the codec library from a FileStream through two callbacks and turns a failed open or read
 * into an Error with the library's last message.
 */
#include "mount/NcwSource.h"

#include "platform/Error.h"

namespace zorvik::mount {

namespace {

int64_t ReadFile(void* user, uint64_t offset, void* buffer, size_t size) {
  return static_cast<int64_t>(static_cast<const FileStream*>(user)->ReadAt(offset, buffer, size));
}

int64_t FileSize(void* user) { return static_cast<int64_t>(static_cast<const FileStream*>(user)->Size()); }

const zorvik_io kFileIo = {ReadFile, FileSize};

}  // namespace

NcwSource::NcwSource(const std::string& Path) {
  std::error_code reason;
  file_ = FileStream::OpenRead(Path, &reason);
  if (!file_) throw Error("can't open file (" + reason.message() + ")");
  if (zorvik_open_io(&kFileIo, file_.get(), &reader_) != ZORVIK_OK) throw Error(zorvik_last_error());
  zorvik_get_format(reader_, &format_);
}

// The reader holds the raw pointer to file_ as its user data, so it is closed here, before the
// members are destroyed.
NcwSource::~NcwSource() { zorvik_close(reader_); }

void NcwSource::Read(std::uint64_t First, std::uint64_t Count, void* Buffer, std::size_t Size) {
  if (zorvik_read(reader_, First, Count, Buffer, Size) != ZORVIK_OK) throw Error(zorvik_last_error());
}

}  // namespace zorvik::mount
