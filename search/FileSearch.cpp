#include "search/FileSearch.h"

#include <cstddef>

#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace zorvik {

namespace {

// The pattern that every name matches, for the walk.
constexpr const char* kAllNames = "*";

// The directory a mask without a directory part refers to. When the current
// directory's name cannot be had (it was removed, say), "." still names it;
// an empty name would turn into the root directory.
std::string CurrentDirectoryOrDot() {
  const std::string current = CurrentDirectory();
  return current.empty() ? std::string(".") : current;
}

}  // namespace

bool TFileSearch::NextFile(const std::string& SearchMask) {
  if (Idle || SearchMask != Mask) return StartSearch(SearchMask);
  return TakeNextMatch() || SearchFollowingDirectories();
}

bool TFileSearch::StartSearch(const std::string& SearchMask) {
  SearchRec.Close();
  Idle = true;
  Mask = SearchMask;
  const std::string dir = DirectoryPart(Mask);
  CurrentDir = AddTrailingDelimiter(dir.empty() ? CurrentDirectoryOrDot() : dir);
  NamePattern = FileNamePart(Mask);
  Directories.clear();
  // Only a recursive search goes below the root: the walk of a large tree
  // would cost a flat search time for directories it never enters.
  if (Recursive) {
    CollectDirectories(CurrentDir);
  } else {
    Directories.push_back(CurrentDir);
  }
  DirIndex = 0;
  return SearchCurrentDir() || SearchFollowingDirectories();
}

void TFileSearch::CollectDirectories(const std::string& Dir) {
  // The name is used exactly as given, blanks at either end included: names
  // are bytes, and the root must be the very directory the file search
  // enumerates, or the walk would list another tree.
  const std::string dir = AddTrailingDelimiter(Dir);
  Directories.push_back(dir);
  DirectoryEnumeration subdirectories;
  if (!subdirectories.Open(dir, kAllNames, EntryKinds::kDirectories)) return;
  while (const auto entry = subdirectories.Next()) {
    if (!entry->IsSymbolicLink) CollectDirectories(dir + entry->Name);
  }
}

// Opens CurrentDir for NamePattern and takes its first match.
bool TFileSearch::SearchCurrentDir() {
  SearchRec.Open(CurrentDir, NamePattern, EntryKinds::kFiles);
  return TakeNextMatch();
}

bool TFileSearch::TakeNextMatch() {
  const auto entry = SearchRec.Next();
  if (!entry) return false;
  FoundFile = CurrentDir + entry->Name;
  Idle = false;
  return true;
}

// Moves on through the walk to the next directory with a match, when the
// search is recursive; ends the search when there is none.
bool TFileSearch::SearchFollowingDirectories() {
  if (Recursive) {
    for (++DirIndex; static_cast<std::size_t>(DirIndex) < Directories.size(); ++DirIndex) {
      CurrentDir = Directories[static_cast<std::size_t>(DirIndex)];
      if (SearchCurrentDir()) return true;
    }
  }
  return EndSearch();
}

bool TFileSearch::EndSearch() {
  SearchRec.Close();
  FoundFile.clear();
  Idle = true;
  return false;
}

}  // namespace zorvik
