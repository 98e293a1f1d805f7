#pragma once
// The tree below the source folder as the mount shows it: folders, links and
// files as they are, except that every NCW file whose header can be read
// appears as the WAV file `zorvik -n2w` would write for it, under the name
// the program would give that output. A real file keeps its name; a view
// whose name is taken gets the next free one (NAME_1.wav, NAME_2.wav, ...),
// in the order the program converts a folder's files.
//
// Nothing here decodes: a listing reads the NCW files' headers and block
// tables, once for each version of a file (what the system reports of its
// size and times).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "mount/MountLog.h"
#include "mount/WavShape.h"
#include "platform/EntryStatus.h"

namespace zorvik::mount {

struct ViewEntry {
  std::string Name;        // in the view
  std::string SourcePath;  // the source entry
  EntryStatus Status;      // the source entry's, link not followed
  std::shared_ptr<const WavShape> Wav;  // set when it shows as a WAV file
};

class TreeView {
 public:
  // SourceDir without a trailing delimiter.
  TreeView(std::string SourceDir, std::uint8_t WavHeaderMode, MountLog& Log);

  // The entry of a view path ("/" or "/a/b.wav"); 0, or an errno value.
  int Find(const std::string& ViewPath, ViewEntry& Entry);
  // The names in a view folder, in listing order; 0, or an errno value.
  int List(const std::string& ViewPath, std::vector<std::string>& Names);

 private:
  struct Named {
    std::string SourceName;
    bool Wav = false;
  };
  struct Folder {
    EntryStatus Version;
    std::vector<std::pair<std::string, Named>> Entries;  // view name, source, in listing order
    std::unordered_map<std::string, std::size_t> Index;   // view name to its entry
  };
  struct Inspected {
    EntryStatus Version;
    std::shared_ptr<const WavShape> Wav;  // null: not shown as a WAV file
  };

  // The folder's names, built again when its version changed or Rebuild.
  int FolderOf(const std::string& SourceDir, bool Rebuild, std::shared_ptr<const Folder>& Result);
  std::shared_ptr<const Folder> BuildFolder(const std::string& SourceDir, const EntryStatus& Version,
                                            std::error_code& Reason);
  // The WAV shape of a source file of this version, or null when it is not
  // an NCW file whose header can be read (logged once for each version).
  bool StillShown(const std::string& SourceDir, const Folder& Listed);
  std::shared_ptr<const WavShape> Inspect(const std::string& Path, const EntryStatus& Version);

  const std::string source_;
  const std::uint8_t header_mode_;
  MountLog& log_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Folder>> folders_;
  std::unordered_map<std::string, Inspected> inspected_;
};

// True for a name with the extension ".ncw" in any letter case.
bool HasNcwExtension(const std::string& Name);

}  // namespace zorvik::mount
