#include "platform/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/SystemPath.h"
#include "platform/UniqueNames.h"
#include "platform/OpenFiles.h"

// The system's file calls behind a descriptor, the one part that differs
// between Windows and POSIX. Opens and transfers return -1 on failure.
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#include <cstdint>


namespace zorvik {
namespace {

// _read and _write take an unsigned count and return an int.
constexpr std::size_t kMaxTransfer = INT_MAX;

// Opened with _SH_DENYNO: other processes may read and write the file meanwhile.
int OpenFile(const std::string& name, int flags) {
  int fd = -1;
  const int permissions = _S_IREAD | _S_IWRITE;
  if (::_wsopen_s(&fd, WidePath(name).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, permissions) != 0) {
    return -1;
  }
  return fd;
}

int OpenForReading(const std::string& name) { return OpenFile(name, _O_RDONLY); }

// The reason of a failed system call as the C runtime's calls give it.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    default:
      return EIO;
  }
}

// Shared for deletion as well as for reading and writing: the end of a run
// by Ctrl-C deletes its temporary files while they are still being written.
int OpenForWriting(const std::string& name, DWORD disposition) {
  const HANDLE file = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
  if (fd < 0) ::CloseHandle(file);
  return fd;
}

int CreateForWriting(const std::string& name) { return OpenForWriting(name, OPEN_ALWAYS); }

// CREATE_NEW: the call itself creates the file, never opens one that is
// there already. (GetTempFileNameW takes no name longer than MAX_PATH.)
int CreateUniqueFile(const std::string& dir, std::string& name) {
  return WithUniqueName(dir, name, [](const std::string& candidate) { return OpenForWriting(candidate, CREATE_NEW); });
}

// Windows makes no file without a name: every output gets a temporary one.
int CreateNamelessFile(const std::string&) {
  errno = ENOSYS;
  return -1;
}

int LinkNamelessFile(int, const std::string&) {
  errno = ENOSYS;
  return -1;
}

int LinkUniqueName(int, const std::string&, std::string&) {
  errno = ENOSYS;
  return -1;
}

// The system writes behind on its own; only the final flush is asked for.
void StartWriteBack(int, std::uint64_t, std::size_t) {}

bool SyncData(int fd) {
  if (::FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) != 0) return true;
  errno = ErrnoOf(::GetLastError());
  return false;
}

// Windows has no writing out without a flush.
bool WriteOutAndWait(int fd) { return SyncData(fd); }

bool TruncateToEmpty(int fd) { return ::_chsize_s(fd, 0) == 0; }

bool CopyModificationTime(const std::string& source, int fd) {
  WIN32_FILE_ATTRIBUTE_DATA info{};
  if (::GetFileAttributesExW(WidePath(source).c_str(), GetFileExInfoStandard, &info) == 0) return false;
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return ::SetFileTime(file, nullptr, nullptr, &info.ftLastWriteTime) != 0;
}

// False for a device such as CON or NUL, or when the state cannot be read.
bool RegularFileSize(int fd, std::uint64_t& size) {
  struct _stat64 info {};
  if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// At a position of its own: the file pointer, which this read moves as well,
// serves writing only.
long long ReadSomeAt(int fd, std::uint8_t* dst, std::size_t count, std::uint64_t position) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  if (::ReadFile(file, dst, static_cast<DWORD>(std::min(count, kMaxTransfer)), &done, &at)) return done;
  if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

// At the position given, as ReadSomeAt reads.
long long WriteSomeAt(int fd, const std::uint8_t* src, std::size_t count, std::uint64_t position) {
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD done = 0;
  if (::WriteFile(file, src, static_cast<DWORD>(std::min(count, kMaxTransfer)), &done, &at)) return done;
  errno = ErrnoOf(::GetLastError());
  return -1;
}

bool CloseFile(int fd) { return ::_close(fd) == 0; }

}  // namespace
}  // namespace zorvik
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {
namespace {

// Non-blocking, so that a FIFO named as a source cannot stall the run; the
// caller refuses anything but a regular file before the first read. The flag
// stays: reads of a regular file do not heed it (see ReadSomeAt).
int OpenForReading(const std::string& name) {
  const SystemPath path(name);
  return ::openat(path.Dir(), path.Name(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

int CreateForWriting(const std::string& name) {
  const SystemPath path(name);
  return ::openat(path.Dir(), path.Name(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

bool TruncateToEmpty(int fd) { return ::ftruncate(fd, 0) == 0; }

// What mkstemp does, but with the mode of any new file (0666 less the umask)
// given at creation: mkstemp makes the file private, and changing that
// afterwards would cost a call per output file. O_EXCL: the call itself
// creates the file, never opens one that is there already, and follows no
// link.
int CreateUniqueFile(const std::string& dir, std::string& name) {
  return WithUniqueName(dir, name, [](const std::string& candidate) {
    const SystemPath path(candidate);
    return ::openat(path.Dir(), path.Name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  });
}

// Linux makes a file without a name in a directory (O_TMPFILE) and gives it
// one later by a link from the descriptor's entry in /proc, which never
// replaces an entry. Where either is missing the output gets a temporary name.
#if defined(O_TMPFILE)
int CreateNamelessFile(const std::string& dir) {
  static const bool can_link = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_link) {
    errno = ENOTSUP;
    return -1;
  }
  const SystemPath path(dir);
  return ::openat(path.Dir(), path.Name(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

int LinkNamelessFile(int fd, const std::string& name) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const SystemPath target(name);
  return ::linkat(AT_FDCWD, path.c_str(), target.Dir(), target.Name(), AT_SYMLINK_FOLLOW);
}
#else
int CreateNamelessFile(const std::string&) {
  errno = ENOTSUP;
  return -1;
}

int LinkNamelessFile(int, const std::string&) {
  errno = ENOTSUP;
  return -1;
}
#endif

int LinkUniqueName(int fd, const std::string& dir, std::string& name) {
  return WithUniqueName(dir, name, [fd](const std::string& candidate) { return LinkNamelessFile(fd, candidate); });
}

// Linux starts writing a range to disk at once when asked; elsewhere the
// final sync does all the work.
void StartWriteBack(int fd, std::uint64_t offset, std::size_t count) {
#if defined(__linux__)
  ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)count;
#endif
}

// macOS's fsync leaves the data in the drive's cache; F_FULLFSYNC, where the
// file system has it, asks the drive to write it out.
bool SyncData(int fd) {
  int result = -1;
  do {
#if defined(__APPLE__)
    result = ::fcntl(fd, F_FULLFSYNC) == 0 ? 0 : ::fsync(fd);
#else
    result = ::fdatasync(fd);
#endif
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// The access time is left as it is.
bool CopyModificationTime(const std::string& source, int fd) {
  struct stat info {};
  const SystemPath path(source);
  if (::fstatat(path.Dir(), path.Name(), &info, 0) != 0) return false;
#if defined(__APPLE__)
  const timespec modified = info.st_mtimespec;
#else
  const timespec modified = info.st_mtim;
#endif
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  return ::futimens(fd, times) == 0;
}

// Linux writes a file's data out and waits for it without flushing the
// disk's cache; what it allocated for the data is then in the journal's
// running transaction. Elsewhere a full sync does it.
bool WriteOutAndWait(int fd) {
#if defined(__linux__)
  constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  int result = -1;
  do {
    result = ::sync_file_range(fd, 0, 0, kWriteAndWait);
  } while (result != 0 && errno == EINTR);
  return result == 0;
#else
  return SyncData(fd);
#endif
}

bool RegularFileSize(int fd, std::uint64_t& size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Local file systems never make a reader of a regular file wait, so the
// non-blocking flag of the open costs nothing there. A network or user-space
// file system may heed it and answer EAGAIN: the flag is then dropped and the
// read made again, now waiting for the data. Reads name their position, so
// that several threads may read one file at once.
long long ReadSomeAt(int fd, std::uint8_t* dst, std::size_t count, std::uint64_t position) {
  const auto offset = static_cast<off_t>(position);
  const long long n = ::pread(fd, dst, count, offset);
  if (n >= 0 || errno != EAGAIN) return n;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
  return ::pread(fd, dst, count, offset);
}

// Writes name their position too: a writer that goes back to fill in a
// header costs no call to move there and back.
long long WriteSomeAt(int fd, const std::uint8_t* src, std::size_t count, std::uint64_t position) {
  return ::pwrite(fd, src, count, static_cast<off_t>(position));
}

bool CloseFile(int fd) { return ::close(fd) == 0; }

}  // namespace
}  // namespace zorvik
#endif

namespace zorvik {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
// Reads and writes of at least this size go straight to the file: one
// system call either way, and through the buffer they would be copied once
// more.
constexpr std::size_t kDirectSize = 64 * 1024;
// The start of a file is read for its header, in a smaller piece: its
// samples are then read straight from the file by position, not copied
// again out of a buffer that holds much of a short file.
constexpr std::uint64_t kHeadSize = 16 * 1024;

// An output's data is sent on its way to the disk in runs of this size:
// asking for every buffer costs more calls, and time in the one thread that
// writes, for nothing gained.
constexpr std::uint64_t kWriteBackSize = 8u << 20;

// Both systems' file calls report their reason in errno.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Reads and writes of the whole span, retrying after signals and short counts.
std::size_t ReadFully(int fd, std::uint8_t* dst, std::size_t count, std::uint64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const long long n = ReadSomeAt(fd, dst + done, count - done, position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The system's reason when not all could be written; none when all was.
std::error_code WriteFully(int fd, const std::uint8_t* src, std::size_t count, std::uint64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const long long n = WriteSomeAt(fd, src + done, count - done, position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LastError();
    // Nothing written and no error: the device takes no more.
    if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Keeps a fresh descriptor when it names a regular file, and says nothing;
// closes it otherwise, and says why it cannot be kept. A failed open always
// has a reason, even where the system gave none.
std::error_code CheckOpened(int fd, std::uint64_t& size) {
  if (fd < 0) return errno != 0 ? LastError() : std::make_error_code(std::errc::io_error);
  if (RegularFileSize(fd, size)) return {};
  CloseFile(fd);
  NoteFileClosed();
  return UnusableFile::kNotRegularFile;
}

class UnusableFileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "unusable file"; }
  std::string message(int value) const override {
    return static_cast<UnusableFile>(value) == UnusableFile::kNotEmptied ? "could not be emptied"
                                                                         : "not a regular file";
  }
};

const std::error_category& TheUnusableFileCategory() {
  static const UnusableFileCategory category;
  return category;
}

}  // namespace

std::error_code make_error_code(UnusableFile reason) {
  return {static_cast<int>(reason), TheUnusableFileCategory()};
}

bool OpenedButUnusable(const std::error_code& reason) { return reason.category() == TheUnusableFileCategory(); }

FileStream::FileStream(int fd, Mode mode) : fd_(fd), mode_(mode) {}

// Made on first use and left unzeroed: a stream that only ever moves large
// blocks, or a small file opened among thousands, never pays for it.
std::uint8_t* FileStream::Buffer() {
  if (!buffer_) buffer_.reset(new std::uint8_t[kBufferSize]);
  return buffer_.get();
}

FileStream::~FileStream() {
  if (fd_ >= 0) Close();
}

std::unique_ptr<FileStream> FileStream::OpenRead(const std::string& name, std::error_code* reason) {
  std::uint64_t size = 0;
  const int fd = OpenWhenADescriptorIsFree([&] { return OpenForReading(name); });
  if (const std::error_code refused = CheckOpened(fd, size)) {
    if (reason) *reason = refused;
    return nullptr;
  }
  std::unique_ptr<FileStream> stream(new FileStream(fd, Mode::kRead));
  stream->size_ = size;
  return stream;
}

std::unique_ptr<FileStream> FileStream::Create(const std::string& name, std::error_code* reason) {
  std::uint64_t size = 0;
  const int fd = CreateForWriting(name);
  if (const std::error_code refused = CheckOpened(fd, size)) {
    if (reason) *reason = refused;
    return nullptr;
  }
  // Only a file with content is cut to empty. Opening with O_TRUNC would
  // truncate an empty file too (such as the temporary file made for the
  // output a moment ago), and ext4 takes any truncation to zero as a file
  // being replaced: it then starts writing the new data to disk at close,
  // which costs every conversion a disk request.
  if (size > 0 && !TruncateToEmpty(fd)) {
    CloseFile(fd);
    if (reason) *reason = UnusableFile::kNotEmptied;
    return nullptr;
  }
  return std::unique_ptr<FileStream>(new FileStream(fd, Mode::kWrite));
}

// Any other failure to make a nameless file (not supported by the system or
// the file system, or a directory that cannot be written) leads to a named
// one, whose failure is then the one reported. A missing directory is
// reported as it is: the caller makes it and asks again, for a nameless
// file, where a named one made because another thread made the directory
// meanwhile would leave its name behind after a crash.
std::unique_ptr<FileStream> FileStream::CreateTemporary(const std::string& dir, std::string& name,
                                                        FileFailure* failure) {
  name.clear();
  int fd = OpenWhenADescriptorIsFree([&] { return CreateNamelessFile(dir); });
  if (fd < 0 && errno != ENOENT) fd = OpenWhenADescriptorIsFree([&] { return CreateUniqueFile(dir, name); });
  if (fd < 0) {
    if (failure) *failure = {name.empty() ? dir : name, LastError()};
    return nullptr;
  }
  std::unique_ptr<FileStream> stream(new FileStream(fd, Mode::kWrite));
  stream->write_back_early_ = true;
  return stream;
}

RenameOutcome FileStream::Link(const std::string& name, std::error_code* reason) {
  if (LinkNamelessFile(fd_, name) == 0) return RenameOutcome::kRenamed;
  if (errno == EEXIST) return RenameOutcome::kNameTaken;
  if (reason) *reason = LastError();
  return RenameOutcome::kFailed;
}

bool FileStream::LinkTemporaryName(const std::string& dir, std::string& name, FileFailure* failure) {
  std::string tried;
  if (LinkUniqueName(fd_, dir, tried) == 0) {
    name = tried;
    return true;
  }
  if (failure) *failure = {tried.empty() ? dir : tried, LastError()};
  return false;
}

// No more than what is left of the size the file had when opened, nor, at
// the file's start, than its head: a short file then takes one read, not a
// second one that only reports the end. From that size on a whole buffer is
// asked for, so data appended meanwhile is still read.
std::size_t FileStream::RefillSize(std::uint64_t position) const {
  const std::uint64_t most = position < kHeadSize ? kHeadSize - position : kBufferSize;
  const std::uint64_t left = size_ > position ? size_ - position : 0;
  return static_cast<std::size_t>(left > 0 && left < most ? left : most);
}

std::size_t FileStream::Read(void* dst, std::size_t count) {
  if (fd_ < 0 || mode_ != Mode::kRead) return 0;
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < count) {
    if (buffer_begin_ == buffer_end_) {
      // Large requests bypass the buffer: one system call, no extra copy.
      // The buffer then holds nothing near the position any more.
      if (count - done >= kDirectSize) {
        done += ReadFully(fd_, out + done, count - done, position_ + done);
        buffer_begin_ = buffer_end_ = 0;
        break;
      }
      buffer_begin_ = 0;
      buffer_end_ = ReadFully(fd_, Buffer(), RefillSize(position_ + done), position_ + done);
      if (buffer_end_ == 0) break;
    }
    const std::size_t n = std::min(count - done, buffer_end_ - buffer_begin_);
    std::memcpy(out + done, Buffer() + buffer_begin_, n);
    buffer_begin_ += n;
    done += n;
  }
  position_ += done;
  return done;
}

// What the buffer holds of the part comes from there: a reader of a file's
// header has buffered the start of its data already, often the whole of a
// short file.
std::size_t FileStream::ReadAt(std::uint64_t position, void* dst, std::size_t count) const {
  if (fd_ < 0 || mode_ != Mode::kRead) return 0;
  auto* out = static_cast<std::uint8_t*>(dst);
  const std::uint64_t window_start = position_ - buffer_begin_;
  std::size_t buffered = 0;
  if (position >= window_start && position - window_start < buffer_end_) {
    const auto from = static_cast<std::size_t>(position - window_start);
    buffered = std::min(count, buffer_end_ - from);
    std::memcpy(out, buffer_.get() + from, buffered);
  }
  return buffered + ReadFully(fd_, out + buffered, count - buffered, position + buffered);
}

bool FileStream::WriteThrough(const std::uint8_t* src, std::size_t count, std::uint64_t offset) {
  if (const std::error_code reason = WriteFully(fd_, src, count, offset)) {
    Fail(reason);
  } else if (write_back_early_) {
    WriteBack(offset, count);
  }
  return !Failed();
}

// An output's data starts on its way to the disk while the rest is written,
// so that the sync before the output is named finds little left to do. Data
// written elsewhere than after the run so far (a header, after a seek) is
// left to that sync.
void FileStream::WriteBack(std::uint64_t offset, std::size_t count) {
  if (offset != write_back_end_) write_back_begin_ = offset;
  write_back_end_ = offset + count;
  if (write_back_end_ - write_back_begin_ < kWriteBackSize) return;
  StartWriteBack(fd_, write_back_begin_, static_cast<std::size_t>(write_back_end_ - write_back_begin_));
  write_back_begin_ = write_back_end_;
}

// A failure always counts, even one the system gave no reason for.
void FileStream::Fail(const std::error_code& reason) {
  if (!Failed()) failure_ = reason ? reason : std::make_error_code(std::errc::io_error);
}

bool FileStream::Flush() {
  if (mode_ != Mode::kWrite || buffer_end_ == 0) return !Failed();
  const std::size_t pending = buffer_end_;
  buffer_end_ = 0;
  return WriteThrough(Buffer(), pending, position_ - pending);
}

bool FileStream::Write(const void* src, std::size_t count) {
  if (fd_ < 0 || mode_ != Mode::kWrite || Failed()) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  if (count >= kDirectSize || buffer_end_ + count > kBufferSize) {
    if (!Flush()) return false;
    if (count >= kDirectSize) {
      if (!WriteThrough(in, count, position_)) return false;
      position_ += count;
      size_ = std::max(size_, position_);
      return true;
    }
  }
  std::memcpy(Buffer() + buffer_end_, in, count);
  buffer_end_ += count;
  position_ += count;
  size_ = std::max(size_, position_);
  return true;
}

bool FileStream::Seek(std::uint64_t position) {
  if (fd_ < 0) return false;
  if (mode_ == Mode::kRead) {
    // Reads name their position: only the buffered window, which a reader
    // that walks the file in order keeps using, is left when moving out of it.
    const std::uint64_t window_start = position_ - buffer_begin_;
    if (position >= window_start && position <= window_start + buffer_end_) {
      buffer_begin_ = static_cast<std::size_t>(position - window_start);
    } else {
      buffer_begin_ = buffer_end_ = 0;
    }
    position_ = position;
    return true;
  }
  if (!Flush()) return false;
  // Beyond what a file position can hold, as the system would refuse it.
  if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    Fail(std::make_error_code(std::errc::invalid_argument));
    return false;
  }
  buffer_begin_ = buffer_end_ = 0;
  position_ = position;
  return true;
}

std::uint64_t FileStream::Size() const { return size_; }

bool FileStream::MakeDurable() {
  if (fd_ < 0 || mode_ != Mode::kWrite || !Flush()) return false;
  if (!SyncData(fd_)) Fail(LastError());
  buffer_.reset();
  return !Failed();
}

bool FileStream::TakeModificationTimeOf(const std::string& source) {
  return fd_ >= 0 && mode_ == Mode::kWrite && Flush() && CopyModificationTime(source, fd_);
}

bool FileStream::Complete() {
  const bool flushed = Flush();
  buffer_.reset();
  return flushed;
}

bool FileStream::WriteOut() {
  if (fd_ < 0 || mode_ != Mode::kWrite || !Flush()) return false;
  if (!WriteOutAndWait(fd_)) Fail(LastError());
  buffer_.reset();
  return !Failed();
}

bool FileStream::Close() {
  if (fd_ < 0) return !Failed();
  Flush();
  if (!CloseFile(fd_) && mode_ == Mode::kWrite) Fail(LastError());
  fd_ = -1;
  NoteFileClosed();
  // A closed stream may be kept a while (an output waiting for its final
  // name); its buffer goes back at once for the next file to reuse.
  buffer_.reset();
  return !Failed();
}

}  // namespace zorvik
