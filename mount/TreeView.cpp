/*
 * Maps view paths to source entries through a list, built for each folder asked about, of view
 * names and the source names behind them. Find and List get it from FolderOf, which reuses a
 * remembered folder of the same version or calls BuildFolder, which in turn asks Inspect whether a
 * file can show as WAV. One mutex guards the remembered folders and shapes but is not held during
 * file access, so two threads may build the same folder and the later result stays. Find and List
 * also check for files rewritten in place and then rebuild once.
 */
#include "mount/TreeView.h"

#include <cerrno>
#include <unordered_set>

#include "mount/NcwSource.h"
#include "platform/DirectoryEnumeration.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace zorvik::mount {

namespace {

// Past these the remembered folders and files are forgotten at once: the
// memory they take stays bounded in a tree of any size.
constexpr std::size_t kFoldersKept = 4096;
constexpr std::size_t kFilesKept = 65536;

std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

bool SameFolderVersion(const EntryStatus& a, const EntryStatus& b) {
  // Adding, removing or renaming an entry changes a folder's times. The device is compared because
  // inode numbers are unique only within one.
  return a.Inode == b.Inode && a.Device == b.Device && a.ModifyTime == b.ModifyTime && a.ChangeTime == b.ChangeTime;
}

// The name the program gives the output of an NCW file, then the names it
// falls back on (MakeUniqueFileName), the first that nothing else holds.
std::string FreeViewName(const std::string& source, const std::unordered_set<std::string>& taken) {
  const std::string wanted = ChangeExtension(source, ".wav");
  if (!taken.contains(wanted)) return wanted;
  const std::string stem = RemoveExtension(wanted);
  // For a.ncw with a.wav and a_1.wav taken, k = 1 fails and k = 2 gives a_2.wav. The loop ends
  // because taken is finite.
  for (unsigned long long k = 1;; ++k) {
    std::string candidate = stem + "_" + std::to_string(k) + ".wav";
    if (!taken.contains(candidate)) return candidate;
  }
}

}  // namespace

bool HasNcwExtension(const std::string& Name) { return AsciiLower(ExtractExtension(Name)) == ".ncw"; }

TreeView::TreeView(std::string SourceDir, std::uint8_t WavHeaderMode, MountLog& Log)
    : source_(std::move(SourceDir)), header_mode_(WavHeaderMode), log_(Log) {}

std::shared_ptr<const WavShape> TreeView::Inspect(const std::string& Path, const EntryStatus& Version) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = inspected_.find(Path);
    // The shape returned may be null: that a file can't show as WAV is remembered too, so its
    // header is not read again for the same version.
    if (found != inspected_.end() && found->second.Version.SameVersion(Version)) return found->second.Wav;
  }
  std::shared_ptr<const WavShape> wav;
  try {
    const NcwSource source(Path);
    wav = std::make_shared<const WavShape>(ShapeOf(source.Format(), header_mode_));
  } catch (const Error& error) {
    log_.WriteOnce(Path + ": shown as it is, not as a WAV file: " + error.what());
  }
  // What was read is of this version only if the file is still that one.
  EntryStatus now;
  std::error_code reason;
  // When the file has changed meanwhile, the result is still returned but not stored, and the next
  // call reads the file again.
  if (StatEntry(Path, now, reason) && now.SameVersion(Version)) {
    const std::lock_guard lock(mutex_);
    if (inspected_.size() >= kFilesKept) inspected_.clear();
    inspected_[Path] = {Version, wav};
  }
  return wav;
}

std::shared_ptr<const TreeView::Folder> TreeView::BuildFolder(const std::string& SourceDir,
                                                              const EntryStatus& Version, std::error_code& Reason) {
  std::vector<ListedName> names;
  if (!ListDirectory(SourceDir, names, Reason)) return nullptr;
  auto folder = std::make_shared<Folder>();
  folder->Version = Version;
  std::vector<bool> wav(names.size(), false);
  std::unordered_set<std::string> taken;
  for (std::size_t i = 0; i < names.size(); ++i) {
    EntryStatus status;
    std::error_code ignored;
    const std::string path = Join(SourceDir, names[i].Name);
    // Inspect comes last because it may open the file. A link named x.ncw is not of type kFile, so
    // it keeps its own name.
    wav[i] = HasNcwExtension(names[i].Name) && StatEntry(path, status, ignored) && status.Type == EntryType::kFile &&
             Inspect(path, status) != nullptr;
    // The names shown unchanged are all gathered before a view name is chosen. So a.ncw becomes
    // a_1.wav beside a real a.wav, even when it is listed first.
    if (!wav[i]) taken.insert(names[i].Name);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = wav[i] ? FreeViewName(names[i].Name, taken) : names[i].Name;
    // Also keeps two views apart: of a.ncw and a.NCW the first listed gets a.wav, the second
    // a_1.wav.
    taken.insert(name);
    // Before the push_back the size is the position the new entry will have. The name is copied
    // here and into taken first, as the next line moves it away.
    folder->Index.emplace(name, folder->Entries.size());
    folder->Entries.push_back({std::move(name), {names[i].Name, wav[i]}});
  }
  return folder;
}

int TreeView::FolderOf(const std::string& SourceDir, bool Rebuild, std::shared_ptr<const Folder>& Result) {
  EntryStatus version;
  std::error_code reason;
  if (!StatEntry(SourceDir, version, reason)) return reason.value();
  if (version.Type != EntryType::kDirectory) return ENOTDIR;
  if (!Rebuild) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(SourceDir);
    if (found != folders_.end() && SameFolderVersion(found->second->Version, version)) {
      Result = found->second;
      return 0;
    }
  }
  // The version was read before the listing, so a change to the folder during the listing leaves
  // the older version stored, and the next call builds again.
  Result = BuildFolder(SourceDir, version, reason);
  if (!Result) return reason.value();
  const std::lock_guard lock(mutex_);
  // Callers hold their folders by shared_ptr, so clearing the map does not take away one in use.
  if (folders_.size() >= kFoldersKept) folders_.clear();
  folders_[SourceDir] = Result;
  return 0;
}

int TreeView::Find(const std::string& ViewPath, ViewEntry& Entry) {
  if (ViewPath == "/" || ViewPath.empty()) {
    // The root has no parent folder to be looked up in, so its entry is made directly.
    Entry = {"/", source_, {}, nullptr};
    std::error_code reason;
    return StatEntry(source_, Entry.Status, reason) ? 0 : reason.value();
  }
  const std::size_t slash = ViewPath.rfind('/');
  // Folders keep their names, so the parent's source is the same path.
  const std::string parent = source_ + ViewPath.substr(0, slash);
  // "/a/b.wav" gives the parent source_ + "/a" and the name b.wav; "/b.wav" has its slash at 0,
  // which makes source_ itself the parent.
  const std::string name = ViewPath.substr(slash + 1);
  // The first round may use a remembered folder. If that lists a.wav for an a.ncw whose header no
  // longer reads, the second round builds the folder anew, the file goes by a.ncw there, and a.wav
  // ends in ENOENT.
  for (const bool rebuild : {false, true}) {
    std::shared_ptr<const Folder> folder;
    if (const int error = FolderOf(parent, rebuild, folder)) return error;
    const auto found = folder->Index.find(name);
    if (found == folder->Index.end()) return ENOENT;
    const Named& named = folder->Entries[found->second].second;
    Entry.Name = name;
    Entry.SourcePath = Join(parent, named.SourceName);
    std::error_code reason;
    if (!StatEntry(Entry.SourcePath, Entry.Status, reason)) return reason.value();
    const bool ncw = HasNcwExtension(named.SourceName) && Entry.Status.Type == EntryType::kFile;
    Entry.Wav = ncw ? Inspect(Entry.SourcePath, Entry.Status) : nullptr;
    // A file rewritten in place leaves its folder as it was.
    if ((Entry.Wav != nullptr) == named.Wav) return 0;
  }
  // Reached when a file's state differs from its listing even after the rebuild, as when it is
  // being rewritten at that moment.
  return ENOENT;
}

int TreeView::List(const std::string& ViewPath, std::vector<std::string>& Names) {
  const std::string dir = ViewPath == "/" ? source_ : source_ + ViewPath;
  std::shared_ptr<const Folder> folder;
  if (const int error = FolderOf(dir, false, folder)) return error;
  // FolderOf compares only the folder's own version, so the files are checked here. Names is left
  // untouched when an error is returned.
  if (!StillShown(dir, *folder)) {
    if (const int error = FolderOf(dir, true, folder)) return error;
  }
  Names.clear();
  for (const auto& entry : folder->Entries) Names.push_back(entry.first);
  return 0;
}

// Whether every NCW file of the folder is still shown as it was: a file
// rewritten in place leaves its folder's version as it was.
bool TreeView::StillShown(const std::string& SourceDir, const Folder& Listed) {
  // Costs one StatEntry for each NCW name; Inspect opens only files whose present version it does
  // not remember.
  for (const auto& [name, named] : Listed.Entries) {
    if (!HasNcwExtension(named.SourceName)) continue;
    const std::string path = Join(SourceDir, named.SourceName);
    EntryStatus status;
    std::error_code reason;
    const bool wav = StatEntry(path, status, reason) && status.Type == EntryType::kFile && Inspect(path, status);
    if (wav != named.Wav) return false;
  }
  return true;
}

}  // namespace zorvik::mount
