#pragma once
// Runs the built zorvik program as a user would: with standard output on a
// pipe, or inside a pseudo-terminal of a given size, capturing every byte.

#include <cstdint>
#include <string>
#include <vector>

namespace zorvik::test {

struct RunResult {
  int exit_code = -1;   // -1 when the program did not exit normally
  int signal = 0;       // the signal that ended the program; 0 when it exited
  std::string out;      // standard output (the terminal's output in a pty)
  std::string err;      // standard error, always on its own pipe
};

struct RunOptions {
  std::string cwd;      // working directory; empty keeps the current one
  int columns = 80;     // pseudo-terminal size
  int rows = 24;
  int timeout_seconds = 120;
  // The size in bytes any file the program writes may reach (RLIMIT_FSIZE),
  // as on a full disk: a write beyond it fails with EFBIG. 0: no limit.
  std::uint64_t file_size_limit = 0;
  // The address space in bytes the program may use (RLIMIT_AS), so that a
  // large allocation fails. 0: no limit.
  std::uint64_t memory_limit = 0;
  // A command the program is started through, with its arguments; the
  // program's path and arguments follow them (for example setpriv, or
  // unshare for a mount of its own). Empty: the program is started directly.
  std::vector<std::string> launcher;
  // A signal sent to the program once its standard output holds
  // signal_after (at once when that is empty) and signal_delay_ms more have
  // passed. 0: none.
  int signal = 0;
  std::string signal_after;
  int signal_delay_ms = 0;
  // The program to start; empty: the one under test (ProgramPath).
  std::string program;
};

// The path of the program under test.
std::string ProgramPath();

// Standard output and standard error on pipes.
RunResult RunOnPipe(const std::vector<std::string>& args, const RunOptions& options = {});

// Standard output on a pseudo-terminal (output post-processing off, so bytes
// arrive exactly as written); standard error on a pipe.
RunResult RunInTerminal(const std::vector<std::string>& args, const RunOptions& options = {});

// Joins lines, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace zorvik::test
