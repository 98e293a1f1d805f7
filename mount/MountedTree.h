#pragma once
// The read-only file system the mount serves, as calls a FUSE layer (or any
// other) maps one to one: no FUSE type appears here. Errors are errno values
// (0 for success), as FUSE and WinFsp's FUSE layer take them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mount/BlockCache.h"
#include "mount/DecoderPool.h"
#include "mount/MountLog.h"
#include "mount/ReadAhead.h"
#include "mount/TreeView.h"

namespace zorvik::mount {

struct Attributes {
  EntryType Type = EntryType::kOther;
  std::uint32_t Mode = 0;  // the source's, without write permissions
  std::uint64_t Size = 0;
  std::uint64_t Links = 1;
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::int64_t AccessTime = 0;  // nanoseconds since 1970
  std::int64_t ModifyTime = 0;
  std::int64_t ChangeTime = 0;
};

class OpenFile;

// What the kernel may hold of a file it opens: its pages, kept from earlier
// opens, and its size and times, kept for a second after a lookup.
struct KernelCaches {
  bool KeepPages = false;         // the pages are of the version opened now
  bool AttributesStale = false;   // the kernel was last told of another version
};

class MountedTree {
 public:
  MountedTree(std::string SourceDir, std::uint8_t WavHeaderMode, std::size_t CacheBytes, MountLog& Log);
  ~MountedTree();

  int GetAttributes(const std::string& Path, Attributes& Result);
  int List(const std::string& Path, std::vector<std::string>& Names);
  int ReadLink(const std::string& Path, std::string& Target);
  // Opening for writing fails with EROFS.
  int Open(const std::string& Path, bool ForWriting, OpenFile*& Handle, KernelCaches& Caches);
  // The bytes read (fewer only at the end of the file), or minus an errno.
  long long Read(OpenFile& Handle, std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer);
  void Release(OpenFile* Handle);

  MountLog& Log() { return log_; }

 private:
  MountLog& log_;
  BlockCache cache_;
  DecoderPool decoders_;
  TreeView view_;
  ReadAhead ahead_;  // before the files, which may wait for it
  // The files open now. The kernel releases none of them when the mount
  // ends while they are open: they go with the tree.
  std::mutex open_mutex_;
  std::unordered_map<OpenFile*, std::unique_ptr<OpenFile>> open_;
  // Of each path: the version the kernel was last told of, and the version
  // of its last open, whose pages the kernel may keep. Bounded: forgotten
  // entries only cost the kernel's cache.
  std::mutex versions_mutex_;
  std::unordered_map<std::string, EntryStatus> told_;
  std::unordered_map<std::string, EntryStatus> opened_;
};

}  // namespace zorvik::mount
