#pragma once
// The check before WAV files are deleted: every WAV file below one directory
// (any letter case of .wav) against the file of the same name with .ncw or
// .wav at the same place below another, the NCW file first where both are
// there. Prints a line for each file that does not match ("DIFFERENT:",
// "MISSING:") and for each whose chunks the other does not carry ("KEEP:"),
// with a status line and a count as it goes where the output is a terminal,
// and the count of matching files at the end.

#include <ostream>
#include <string>

namespace zorvik {

struct TreeComparison {
  std::string Original;   // a directory, named without a trailing delimiter
  std::string Converted;  // the same
  // Chunks not carried are neither named nor counted against the trees.
  bool SamplesOnly = false;
};

// 0 when every file matched and, unless SamplesOnly, carries every chunk;
// 1 otherwise, also when no WAV file was found or a directory could not be
// read (said on Errors).
int CompareTrees(const TreeComparison& Trees, std::ostream& Out, std::ostream& Errors);

}  // namespace zorvik
