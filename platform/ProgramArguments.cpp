#include "platform/ProgramArguments.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Error.h"
#include "platform/Utf8.h"

namespace zorvik {

namespace {

// The console's code page belongs to the console, not to the process: the
// shell that started the program gets its own back at exit.
UINT original_output_code_page = 0;

void RestoreOutputCodePage() { ::SetConsoleOutputCP(original_output_code_page); }

void UseUtf8Console() {
  original_output_code_page = ::GetConsoleOutputCP();
  if (original_output_code_page == 0 || original_output_code_page == CP_UTF8) return;
  if (::SetConsoleOutputCP(CP_UTF8)) std::atexit(RestoreOutputCodePage);
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  UseUtf8Console();
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> words(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), ::LocalFree);
  if (!words) throw Error("Can't read the command line");
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(words.get()[i]));
  return args;
}

}  // namespace zorvik
#else
namespace zorvik {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace zorvik
#endif
