/*
 * Answers each call on a path by looking it up in the TreeView and turning the entry into
 * attributes, a link's target or an open file. Open hands out a raw pointer whose object the open_
 * map owns; Read uses it without lock or lookup, so a handle must not be released while a read on
 * it runs, nor read afterwards. The versions in told_ and opened_ let Open say which of the
 * kernel's caches still match the source.
 */
#include "mount/MountedTree.h"

#include <cerrno>

#include "mount/WavFile.h"
#include "platform/Error.h"
#include "platform/FileStream.h"

namespace zorvik::mount {

namespace {

// Idle decoders kept open beyond those the serving threads hold.
constexpr std::size_t kIdleDecoders = 4;
// Threads that decode ahead of sequential readers; each decoding spreads its
// blocks over the codec's threads.
constexpr unsigned kAheadThreads = 2;
constexpr std::uint32_t kWritePermissions = 0222;
constexpr std::size_t kVersionsKept = 65536;

// Records Version as the path's; true when it was another before.
bool Replace(std::unordered_map<std::string, EntryStatus>& versions, const std::string& path,
             const EntryStatus& version) {
  if (versions.size() >= kVersionsKept) versions.clear();
  const auto [at, added] = versions.try_emplace(path, version);
  // try_emplace leaves an existing entry alone, so this still compares with the old version. A
  // path without an entry counts as not changed.
  const bool changed = !added && !at->second.SameVersion(version);
  at->second = version;
  return changed;
}

}  // namespace

// A WAV view, or a file passed through as it is.
class OpenFile {
 public:
  std::unique_ptr<WavFile> Wav;
  std::unique_ptr<FileStream> Plain;
  std::string SourcePath;
};

MountedTree::MountedTree(std::string SourceDir, std::uint8_t WavHeaderMode, std::size_t CacheBytes, MountLog& Log)
    : log_(Log),
      cache_(CacheBytes),
      decoders_(kIdleDecoders),
      view_(std::move(SourceDir), WavHeaderMode, Log),
      ahead_(kAheadThreads) {}

// Members go in reverse order: the open files, then ahead_, whose destructor joins threads that
// may still use decoders_ and cache_, and those two later. It is defined here because destroying
// open_ needs the complete OpenFile.
MountedTree::~MountedTree() = default;

int MountedTree::GetAttributes(const std::string& Path, Attributes& Result) {
  ViewEntry entry;
  if (const int error = view_.Find(Path, entry)) return error;
  const EntryStatus& status = entry.Status;
  {
    const std::lock_guard lock(versions_mutex_);
    Replace(told_, Path, status);
  }
  // The values follow the order of the fields in Attributes. A source mode of 0644 becomes 0444,
  // and a WAV view reports the size of the WAV file, not that of its source.
  Result = {status.Type,       status.Mode & ~kWritePermissions,
            entry.Wav ? entry.Wav->Size() : status.Size,
            status.Links,      status.Owner,
            status.Group,      status.AccessTime,
            status.ModifyTime, status.ChangeTime};
  return 0;
}

int MountedTree::List(const std::string& Path, std::vector<std::string>& Names) { return view_.List(Path, Names); }

int MountedTree::ReadLink(const std::string& Path, std::string& Target) {
  ViewEntry entry;
  if (const int error = view_.Find(Path, entry)) return error;
  if (entry.Status.Type != EntryType::kLink) return EINVAL;
  std::error_code reason;
  return ReadLinkTarget(entry.SourcePath, Target, reason) ? 0 : reason.value();
}

int MountedTree::Open(const std::string& Path, bool ForWriting, OpenFile*& Handle, KernelCaches& Caches) {
  if (ForWriting) return EROFS;
  ViewEntry entry;
  if (const int error = view_.Find(Path, entry)) return error;
  if (entry.Status.Type == EntryType::kDirectory) return EISDIR;
  {
    const std::lock_guard lock(versions_mutex_);
    const auto last = opened_.find(Path);
    // Must come before Replace, which overwrites the version that last points to and may clear the
    // map. A first open finds no entry and so keeps no pages.
    Caches.KeepPages = last != opened_.end() && last->second.SameVersion(entry.Status);
    Replace(opened_, Path, entry.Status);
    Caches.AttributesStale = Replace(told_, Path, entry.Status);
  }
  auto file = std::make_unique<OpenFile>();
  file->SourcePath = entry.SourcePath;
  if (entry.Wav) {
    // This constructor opens no file, so a source that has become unreadable shows at the first
    // read; a plain file fails in the branch below.
    file->Wav = std::make_unique<WavFile>(entry.SourcePath, entry.Status, entry.Wav, ReadServices{cache_, decoders_, ahead_});
  } else {
    std::error_code reason;
    file->Plain = FileStream::OpenRead(entry.SourcePath, &reason);
    if (!file->Plain) return reason && !OpenedButUnusable(reason) ? reason.value() : EACCES;
  }
  Handle = file.get();
  const std::lock_guard lock(open_mutex_);
  // The map now owns the file. Moving the unique_ptr does not move the object, so Handle stays
  // valid until Release or the tree's end.
  open_.emplace(Handle, std::move(file));
  return 0;
}

long long MountedTree::Read(OpenFile& Handle, std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer) {
  if (Handle.Plain) return static_cast<long long>(Handle.Plain->ReadAt(Offset, Buffer, Size));
  // The caller gets only a number, so the reason for a failed read goes to the log and both kinds
  // of failure return -EIO.
  try {
    return static_cast<long long>(Handle.Wav->Read(Offset, Size, Buffer));
  } catch (const Error& error) {
    log_.WriteOnce(Handle.SourcePath + ": " + error.what());
  } catch (const std::bad_alloc&) {
    log_.WriteOnce(Handle.SourcePath + ": out of memory");
  }
  return -EIO;
}

void MountedTree::Release(OpenFile* Handle) {
  std::unique_ptr<OpenFile> closed;  // closed outside the lock
  // Declared after closed and therefore destroyed first: the mutex is free again when the file's
  // destructor runs.
  const std::lock_guard lock(open_mutex_);
  const auto found = open_.find(Handle);
  if (found == open_.end()) return;
  closed = std::move(found->second);
  open_.erase(found);
}

}  // namespace zorvik::mount
