#include "search/FileSearch.h"

#include <cstddef>
#include <iterator>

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
  DirIndex = -1;
  return SearchFollowingDirectories();
}

void TFileSearch::CollectDirectories(const std::string& Dir) {
  // The name is used exactly as given, blanks at either end included: names
  // are bytes, and the root must be the very directory the file search
  // enumerates, or the walk would list another tree.
  // A directory that cannot be listed is reported once, here, and not
  // searched: its files could not be listed either.
  // The levels being walked are kept here rather than in calls of their
  // own, so that no depth of the tree can exhaust the stack.
  struct Level {
    std::string Dir;
    DirectoryEnumeration Subdirectories;
  };
  std::vector<Level> walk;
  const auto enter = [&](std::string dir) {
    DirectoryEnumeration subdirectories;
    if (!subdirectories.Open(dir, kAllNames, EntryKinds::kDirectories)) {
      Unreadable.push_back({dir, subdirectories.Failure()});
      return;
    }
    Directories.push_back(dir);
    walk.push_back({std::move(dir), std::move(subdirectories)});
  };
  enter(AddTrailingDelimiter(Dir));
  while (!walk.empty()) {
    Level& level = walk.back();
    const auto entry = level.Subdirectories.Next();
    if (!entry) {
      TakeUnreadable(level.Subdirectories);
      walk.pop_back();
    } else if (!entry->IsSymbolicLink) {
      enter(AddTrailingDelimiter(level.Dir + entry->Name));
    }
  }
}

void TFileSearch::TakeUnreadable(DirectoryEnumeration& enumeration) {
  std::vector<UnreadableEntry>& found = enumeration.Unreadable();
  Unreadable.insert(Unreadable.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  found.clear();
}

// Opens CurrentDir for NamePattern and takes its first match.
bool TFileSearch::SearchCurrentDir() {
  if (!SearchRec.Open(CurrentDir, NamePattern, EntryKinds::kFiles)) {
    Unreadable.push_back({CurrentDir, SearchRec.Failure()});
    return false;
  }
  return TakeNextMatch();
}

bool TFileSearch::TakeNextMatch() {
  const auto entry = SearchRec.Next();
  // A recursive search met every entry in its walk already, and reported
  // those it could not read there; the walk, which looks for directories
  // only, passed over those of no kind.
  if (Recursive) {
    std::erase_if(SearchRec.Unreadable(), [](const UnreadableEntry& e) { return !IsOfNoKind(e.Reason); });
  }
  TakeUnreadable(SearchRec);
  if (!entry) return false;
  FoundFile = CurrentDir + entry->Name;
  Idle = false;
  return true;
}

// Moves on through the directories (the root alone when the search is not
// recursive) to the next with a match; ends the search when there is none.
bool TFileSearch::SearchFollowingDirectories() {
  for (++DirIndex; static_cast<std::size_t>(DirIndex) < Directories.size(); ++DirIndex) {
    CurrentDir = Directories[static_cast<std::size_t>(DirIndex)];
    if (SearchCurrentDir()) return true;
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
