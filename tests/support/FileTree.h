#pragma once
// Every entry below a directory, to check what a run added, changed or left
// behind.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zorvik::test {

// Every entry below a directory by its relative name: a file's bytes, or a
// mark for a directory, a link or another kind of entry. Files larger than
// 16 MiB are marked by their size and modification time instead of read.
using Tree = std::map<std::string, std::vector<std::uint8_t>>;

Tree Snapshot(const std::string& root);

// The entries of after that before does not have; every entry of before must
// still be in after, unchanged (a test failure names each one that is not).
std::vector<std::string> AddedEntries(const Tree& before, const Tree& after);

// A name the conversions give the file they write first and rename when it
// is complete.
bool IsTemporaryName(const std::string& name);

// The temporary files in a tree, by their relative names.
std::vector<std::string> TemporaryFilesIn(const Tree& tree);

// True when the program writes its outputs in dir without a name until they
// are complete (Linux, on a file system that makes such files); false where
// it writes them under a temporary name.
bool OutputsAreNamelessIn(const std::string& dir);

}  // namespace zorvik::test
