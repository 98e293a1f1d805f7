#pragma once
// The process's start-up, as far as it differs between systems: the command
// line arguments in UTF-8, and standard output and standard error made ready
// for the program's text.

#include <string>
#include <vector>

namespace zorvik {

// The arguments after the program's name, as UTF-8. On Windows they are taken
// from the wide command line (argv there is in the local code page and loses
// characters it cannot hold), the console is switched to UTF-8 output until
// the program exits, and standard output and standard error are put in
// binary mode so that the program's own CR LF line ends go out unchanged. Elsewhere argv is used as
// it is: names are bytes.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace zorvik
