#include "platform/MappedFile.h"

#if defined(_WIN32)

namespace zorvik {

// Windows reads and writes its files through the streams.
std::unique_ptr<FileMapping> FileMapping::ForReading(int, std::uint64_t) { return nullptr; }
std::unique_ptr<FileMapping> FileMapping::ForWriting(int, std::uint64_t) { return nullptr; }
FileMapping::~FileMapping() = default;

void PreparePages(const void*, std::size_t, bool) noexcept {}

bool RunMappedAccess(void (*access)(void*), void* context, const void**) {
  access(context);
  return true;
}

}  // namespace zorvik

#else
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <limits>

namespace zorvik {
namespace {

// The mapped files of the process, for the fault handler to recognise their
// pages: a fixed table of atomic entries, which a signal handler may read.
// A process maps few files at once (a source and an output per conversion
// in progress); a file that finds no free entry is not mapped.
struct MappedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0 while the entry is being filled or emptied
};
constexpr std::size_t kMaxMappings = 64;
MappedRange mapped_ranges[kMaxMappings];

bool RegisterRange(std::uintptr_t begin, std::uintptr_t end) {
  for (MappedRange& range : mapped_ranges) {
    std::uintptr_t free = 0;
    if (range.begin.compare_exchange_strong(free, begin)) {
      range.end.store(end);
      return true;
    }
  }
  return false;
}

void UnregisterRange(std::uintptr_t begin) {
  for (MappedRange& range : mapped_ranges) {
    if (range.begin.load() == begin) {
      range.end.store(0);
      range.begin.store(0);
      return;
    }
  }
}

bool IsMapped(std::uintptr_t address) {
  for (const MappedRange& range : mapped_ranges) {
    const std::uintptr_t begin = range.begin.load();
    if (begin != 0 && address >= begin && address < range.end.load()) return true;
  }
  return false;
}

// Where a fault inside RunMappedAccess returns to, on each thread.
thread_local sigjmp_buf* access_return = nullptr;
thread_local const void* access_fault = nullptr;
struct sigaction action_before{};

// A fault on a mapped file's page inside RunMappedAccess returns there. Any
// other is handed to what handled the signal before (the default action
// ends the process): this handler steps aside and the access runs again.
extern "C" void OnBusError(int, siginfo_t* info, void*) {
  sigjmp_buf* const target = access_return;
  if (target != nullptr && IsMapped(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    access_fault = info->si_addr;
    siglongjmp(*target, 1);
  }
  sigaction(SIGBUS, &action_before, nullptr);
}

// Once per process, before the first file is mapped. SA_NODEFER: the jump
// out of the handler leaves the signal unblocked, with no call to restore
// the mask. The signal stays unblocked everywhere: a synchronous fault while
// it is blocked ends the process.
bool HandleFaults() {
  static const bool handled = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &action_before) == 0;
  }();
  return handled;
}

std::uintptr_t PageSize() {
  static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

void* MapFile(int descriptor, std::uint64_t size, int protection) {
  if (size == 0 || size > std::numeric_limits<std::size_t>::max() || !HandleFaults()) return MAP_FAILED;
  return ::mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, descriptor, 0);
}

// Linux allocates the blocks in one call and says when a file system cannot
// (where posix_fallocate would write every block instead); elsewhere the
// output is written as usual.
bool Allocate(int descriptor, std::uint64_t size) {
#if defined(__linux__)
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  int result = 0;
  do {
    result = ::fallocate(descriptor, 0, 0, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
#else
  (void)descriptor;
  (void)size;
  return false;
#endif
}

// After a failure, which may have allocated part of the file. Only a file
// that is not empty is cut: ext4 takes any cut to zero as a file being
// replaced, and writes it to disk early.
void LeaveEmpty(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || info.st_size == 0) return;
  // Should the cut fail, the writer still writes the whole file, or fails.
  const int cut = ::ftruncate(descriptor, 0);
  static_cast<void>(cut);
}

}  // namespace

std::unique_ptr<FileMapping> FileMapping::ForReading(int descriptor, std::uint64_t size) {
  void* const data = MapFile(descriptor, size, PROT_READ);
  if (data == MAP_FAILED) return nullptr;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  if (!RegisterRange(begin, begin + size)) {
    ::munmap(data, static_cast<std::size_t>(size));
    return nullptr;
  }
  return std::unique_ptr<FileMapping>(new FileMapping(static_cast<std::uint8_t*>(data), size));
}

std::unique_ptr<FileMapping> FileMapping::ForWriting(int descriptor, std::uint64_t size) {
  void* data = MAP_FAILED;
  if (Allocate(descriptor, size)) data = MapFile(descriptor, size, PROT_READ | PROT_WRITE);
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  if (data != MAP_FAILED && RegisterRange(begin, begin + size)) {
    return std::unique_ptr<FileMapping>(new FileMapping(static_cast<std::uint8_t*>(data), size));
  }
  if (data != MAP_FAILED) ::munmap(data, static_cast<std::size_t>(size));
  LeaveEmpty(descriptor);
  return nullptr;
}

FileMapping::~FileMapping() {
  UnregisterRange(reinterpret_cast<std::uintptr_t>(data_));
  ::munmap(data_, static_cast<std::size_t>(size_));
}

void PreparePages(const void* begin, std::size_t bytes, bool for_storing) noexcept {
#if defined(MADV_POPULATE_READ)
  if (bytes == 0) return;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first_page = start & ~(PageSize() - 1);
  ::madvise(reinterpret_cast<void*>(first_page), start + bytes - first_page,
            for_storing ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
  (void)begin;
  (void)bytes;
  (void)for_storing;
#endif
}

bool RunMappedAccess(void (*access)(void*), void* context, const void** fault) {
  sigjmp_buf here;
  sigjmp_buf* const outer = access_return;
  if (sigsetjmp(here, 0) != 0) {
    access_return = outer;
    if (fault != nullptr) *fault = access_fault;
    return false;
  }
  access_return = &here;
  try {
    access(context);
  } catch (...) {
    access_return = outer;
    throw;
  }
  access_return = outer;
  return true;
}

}  // namespace zorvik
#endif
