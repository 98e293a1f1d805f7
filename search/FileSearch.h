#pragma once
// TFileSearch hands out, one per call, the files that match a mask made of a
// directory and a name pattern: first those of the directory itself, then,
// when Recursive is set, those of every directory below it in pre-order of
// the tree. No list of files is built: the caller works on one file before
// the next is looked for.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DirectoryEnumeration.h"

namespace zorvik {

class TFileSearch {
 public:
  // The next match of SearchMask in FoundFile; false, with FoundFile empty,
  // when there is none left. A call after a false result, or with another
  // mask than the last call, starts the search over.
  bool NextFile(const std::string& SearchMask);

  // Starts over with the mask's directory and returns the first match; a
  // recursive search first walks the tree below that directory.
  bool StartSearch(const std::string& SearchMask);

  // Appends Dir and, in pre-order, every directory below it to Directories.
  // Links to directories are not followed, so a link loop ends. A directory
  // that cannot be listed goes to Unreadable instead, with what lies below it.
  void CollectDirectories(const std::string& Dir);

  bool Idle = true;                  // no enumeration open
  DirectoryEnumeration SearchRec;    // the files of CurrentDir
  std::string Mask;                  // as the caller passed it
  std::string CurrentDir;            // ends in a delimiter
  std::string NamePattern;           // the file-name part of Mask
  std::int32_t DirIndex = 0;         // CurrentDir's place in Directories
  std::string FoundFile;             // the last match, CurrentDir included
  bool Recursive = true;
  std::vector<std::string> Directories;  // the root, then the walk when Recursive
  // Directories and entries the search could not read, with the system's
  // reasons, as it met them: never passed over without a word. The caller
  // takes them out.
  std::vector<UnreadableEntry> Unreadable;

 private:
  bool SearchCurrentDir();
  bool TakeNextMatch();
  bool SearchFollowingDirectories();
  bool EndSearch();
  void TakeUnreadable(DirectoryEnumeration& enumeration);
};

}  // namespace zorvik
