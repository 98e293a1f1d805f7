#include "platform/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#error "The Windows file stream is not written yet"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zorvik {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

// read() and write() of the whole span, retrying after signals and short counts.
std::size_t ReadFully(int fd, std::uint8_t* dst, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, dst + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool WriteFully(int fd, const std::uint8_t* src, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, src + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileStream::FileStream(int fd, Mode mode) : fd_(fd), mode_(mode), buffer_(kBufferSize) {}

FileStream::~FileStream() {
  if (fd_ >= 0) Close();
}

std::unique_ptr<FileStream> FileStream::OpenRead(const std::string& name, OpenStatus* status) {
  OpenStatus ignored;
  OpenStatus& result = status ? *status : ignored;
  // Non-blocking, so that a FIFO named as a source cannot stall the run.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result = OpenStatus::kCannotOpen;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result = OpenStatus::kOtherError;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::unique_ptr<FileStream> stream(new FileStream(fd, Mode::kRead));
  stream->size_ = static_cast<std::uint64_t>(info.st_size);
  result = OpenStatus::kOk;
  return stream;
}

std::unique_ptr<FileStream> FileStream::Create(const std::string& name, OpenStatus* status) {
  OpenStatus ignored;
  OpenStatus& result = status ? *status : ignored;
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    result = OpenStatus::kCannotOpen;
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    result = OpenStatus::kOtherError;
    return nullptr;
  }
  result = OpenStatus::kOk;
  return std::unique_ptr<FileStream>(new FileStream(fd, Mode::kWrite));
}

std::size_t FileStream::Read(void* dst, std::size_t count) {
  if (fd_ < 0 || mode_ != Mode::kRead) return 0;
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < count) {
    if (buffer_begin_ == buffer_end_) {
      // Large requests bypass the buffer: one system call, no extra copy.
      if (count - done >= buffer_.size()) {
        const std::size_t n = ReadFully(fd_, out + done, count - done);
        done += n;
        break;
      }
      buffer_begin_ = 0;
      buffer_end_ = ReadFully(fd_, buffer_.data(), buffer_.size());
      if (buffer_end_ == 0) break;
    }
    const std::size_t n = std::min(count - done, buffer_end_ - buffer_begin_);
    std::memcpy(out + done, buffer_.data() + buffer_begin_, n);
    buffer_begin_ += n;
    done += n;
  }
  position_ += done;
  return done;
}

bool FileStream::WriteThrough(const std::uint8_t* src, std::size_t count) {
  if (!WriteFully(fd_, src, count)) failed_ = true;
  return !failed_;
}

bool FileStream::Flush() {
  if (mode_ != Mode::kWrite || buffer_end_ == 0) return !failed_;
  const std::size_t pending = buffer_end_;
  buffer_end_ = 0;
  return WriteThrough(buffer_.data(), pending);
}

bool FileStream::Write(const void* src, std::size_t count) {
  if (fd_ < 0 || mode_ != Mode::kWrite || failed_) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (buffer_end_ + count > buffer_.size()) {
    if (!Flush()) return false;
    if (count >= buffer_.size()) {
      if (!WriteThrough(in, count)) return false;
      position_ += count;
      size_ = std::max(size_, position_);
      return true;
    }
  }
  std::memcpy(buffer_.data() + buffer_end_, in, count);
  buffer_end_ += count;
  position_ += count;
  size_ = std::max(size_, position_);
  return true;
}

bool FileStream::Seek(std::uint64_t position) {
  if (fd_ < 0) return false;
  if (mode_ == Mode::kRead) {
    // A seek inside the buffered window (the usual case for a reader that
    // walks a file in order) costs no system call.
    const std::uint64_t window_start = position_ - buffer_begin_;
    if (position >= window_start && position <= window_start + buffer_end_) {
      buffer_begin_ = static_cast<std::size_t>(position - window_start);
      position_ = position;
      return true;
    }
  } else if (!Flush()) {
    return false;
  }
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  buffer_begin_ = buffer_end_ = 0;
  position_ = position;
  return true;
}

std::uint64_t FileStream::Size() const { return size_; }

bool FileStream::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  if (::close(fd_) != 0 && mode_ == Mode::kWrite) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace zorvik
