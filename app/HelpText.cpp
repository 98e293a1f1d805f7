/*
 * Holds the program's help as two tables of lines and writes them to the stream the caller passes.
 * The detailed help is the usage table followed by the help table, so the second can build on the
 * flag list of the first. Every entry goes through WriteLine, which adds the CR LF and escapes
 * control characters; an entry is therefore one line and carries no line end of its own. The
 * wording is fixed text, not derived from the parser or the mode drivers, so a change in their
 * behaviour needs a matching change here.
 */
#include "app/HelpText.h"

#include "app/Output.h"

namespace zorvik {

namespace {

// Lines are exact, trailing blanks included.
constexpr const char* kUsageLines[] = {
    "",
    "Zorvik utility 1.0 - converts between NCW and WAV",
    "----------------",
    "Usage:",
    "",
    "Zorvik [flags] file|dir [file|dir]...",
    "",
    "Zorvik file                   - converts file",
    "Zorvik file1 file2 file3...   - converts files",
    "Zorvik -l list_file           - converts files from list file",
    "Zorvik dir                    - converts files from directory",
    "Zorvik dir1 dir2              - converts files from dir1 and ",
    "                                put output files into dir2",
    "----------------",
    "Flags:",
    "-h,-?        - detailed help information",
    "-w2n         - convert WAV files to NCW",
    "-n2w         - convert NCW files to WAV",
    "-rw,-rewrite - rewrite existing files",
    "-rec,-r      - recursive directory search (including subdirectories)",
    "-l           - list mode",
    "-whs         - standard WAV header",
    "-whe         - extended WAV header",
    "-wha         - auto WAV header, depending on WAV properties",
    "----------------",
};

// Kept out of kUsageLines because that table also opens the detailed help, where a pointer to "-h"
// would send readers to the text they are already reading.
constexpr const char* kHelpHint = "ZORVIK -h for more detalied help";

// Each literal is one output line and needs its comma: C++ joins two neighbouring literals without
// one into a single line. A backslash is written twice in the source to get one in the text. The
// two list headers quoted here must stay equal to kKind1 and kKind2 in ListMode.cpp, which are
// compared exactly, and the figures under LONG RUNS are named in the order RunReport::Print writes
// them. The flags -s and -k are described in this table and not in kUsageLines.
constexpr const char* kHelpLines[] = {
    "SAMPLE USAGE:",
    "  ZORVIK PIANO.WAV",
    "  ZORVIK PIANO1.WAV PIANO2.WAV PIANO3.WAV VIOLIN.WAV",
    "  ZORVIK KICK.NCW SNARE.NCW",
    "  ZORVIK KICK.NCW NEWKICK.WAV SNARE.NCW NEWSNARE.WAV",
    "  ZORVIK -n2w D:\\Piano\\Samples D:\\Piano\\WAVSamples",
    "  ZORVIK -w2n -rec -rw D:\\Drums\\Mywav D:\\Drums\\myNCW",
    "----------------",
    "",
    "MODES:",
    "  If -l parameter is used then program works in list mode",
    "  If no -l parameter is used and the first non-flag parameter is a file",
    "  then the program works in file mode.",
    "  If no -l parameter is used and the first non-flag parameter is a ",
    "  directory then the program works in directory mode",
    "",
    "--------------------------------",
    "FILE MODE:",
    "  In file mode -w2n, -n2w, -rec flags are ignored",
    "  Program converts files based on first file extension. Thus if first",
    "  file is a WAV file then WAV->NCW conversion applied to this and next",
    "  files",
    "",
    "  By default output files would have the same name, but different extension",
    "  i.e. \"ZORVIK VIOLA.NCW\" would create file 'VIOLA.WAV'",
    "",
    "  If file name is followed by a file name with different extesnion,",
    "  this new name would be used as an output file name instead",
    "  i.e. \"ZORVIK VIOLA.NCW NEW_VIOLA.WAV\" would create file 'NEW_VIOLA.WAV'",
    "",
    "  If file with the same name exists already, and no -rw flag is used",
    "  then program would add underscore and a number to the file name",
    "  i.e. \"ZORVIK PIANO.WAV\" would create 'PIANO_2.NCW' if PIANO.NCW ",
    "  exists already, or 'PIANO_3.NCW' if PIANO_2.NCW exists etc",
    "",
    "  If -rw flag is used then existing files would be overwritten",
    "",
    "--------------------------------",
    "DIRECTORY MODE:",
    "  In directory mode one of the flags -w2n or -n2w is obligatory.",
    "  If no output directory specifed, program would save output files",
    "  in the same source directory",
    "",
    "  If second directory is specified, it would be used for storing output",
    "  files. If -rec flag is used, then the source directory structure would",
    "  be mirrored in destination directory",
    "",
    "  If no -rec flag is used, program searches files only in the",
    "  specified directory but not in its subdirectories. To include",
    "  files from all subdirectories use -rec flag",
    "",
    "--------------------------------",
    "LIST MODE:",
    "  In list mode first non-flag parameter must be a name of a list file.",
    "  List file may have any extension, but it has to have a particular ",
    "  structure. It must be a text file with first string '@zorviklist1'",
    "  or '@zorviklist2'",
    "",
    "  If first string is '@zorviklist1' then second and next strings are",
    "  names of files to convert. Output files would be put in the same",
    "  directory as source files.",
    "  Output files would have the same name as source files but different",
    "  extension.",
    "",
    "  If first string is '@zorviklist2' then list file must consist of",
    "  source file names followed by output file names.",
    "  i.e.    @zorviklist2",
    "          D:\\samples\\viloin.ncw",
    "          D:\\WAVs\\viloin.wav",
    "          D:\\samples\\piano.ncw",
    "          D:\\WAVs\\piano.wav",
    "          ...",
    "",
    "  If -rw flag is used then existing files would be rewritten.",
    "  If -rw flag is not used and there is a file with the same name, then",
    "  the program would add underscore and a number to the output file name",
    "",
    "  In list mode -w2n,-n2w,-rec flags are ignored. Conversion would be",
    "  made based on files extensions. Thus list mode allows you to convert",
    "  files in both directions.",
    "",
    "--------------------------------",
    "LONG RUNS:",
    "-s,-skip      - skip a file whose output name exists already; run the",
    "                same command again with -s to resume a stopped run",
    "                (not together with -rw)",
    "-k,-keepgoing - report a file that can't be converted and go on with",
    "                the next; the exit code is 1 when any file was not",
    "                converted",
    "  With -s or -k a run ends with a report: the counts of files",
    "  converted, skipped, rejected, failed and with chunks not carried,",
    "  the megabytes read and written, the time, and the names of the",
    "  files not converted.",
    "",
    "  An NCW file holds the samples only: other chunks of a WAV file",
    "  (such as smpl, cue or LIST) are not carried, and each file that has",
    "  them is named. Compare samples, not bytes, before deleting WAV files.",
};

}  // namespace

// Writes the usage table and, on request, the hint as one more line below the dashed rule that
// closes it. Nothing is flushed here; when the text reaches the console is up to the owner of the
// stream.
void PrintUsage(std::ostream& out, bool ShowHelpHint) {
  // The loop takes its bounds from the array, so a line added to the table is printed without a
  // count to update.
  for (const char* line : kUsageLines) WriteLine(out, line);
  if (ShowHelpHint) WriteLine(out, kHelpHint);
}

// Calls PrintUsage rather than repeating its lines, so the list of flags exists once and both
// texts show the same one.
void PrintHelp(std::ostream& out) {
  // This has to come first: the rule that ends the usage table is also the separator above "SAMPLE
  // USAGE:", the first line of kHelpLines.
  PrintUsage(out, false);
  for (const char* line : kHelpLines) WriteLine(out, line);
}

}  // namespace zorvik
