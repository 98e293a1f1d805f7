#include "platform/Terminal.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace zorvik {

namespace {

// Only one position is remembered at a time, as the callers expect.
COORD saved_cursor{0, 0};

HANDLE OutputHandle() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// Fails when standard output is not a console screen buffer (a file, a pipe).
bool ReadScreenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  return ::GetConsoleScreenBufferInfo(OutputHandle(), &info) != 0;
}

}  // namespace

bool QueryConsoleWidth(int& columns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ReadScreenInfo(info)) return false;
  columns = info.dwSize.X;
  return true;
}

// One column per character: every byte that does not continue a UTF-8 sequence.
int TextWrappedRows(const std::string& text, int columns) {
  int characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters == 0 || columns <= 0) return 0;
  return (characters - 1) / columns;
}

// The console moves its cursor on its own, outside the stream: whatever the
// stream still holds must reach the console before each cursor call.
void SaveConsoleCursor(std::ostream& out) {
  out.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (ReadScreenInfo(info)) saved_cursor = info.dwCursorPosition;
}

// Positions in the console's buffer survive scrolling: the saved one is
// still where the text began.
void RestoreConsoleCursor(std::ostream& out, int /*wrapped_rows*/) {
  out.flush();
  ::SetConsoleCursorPosition(OutputHandle(), saved_cursor);
}

// Blanks up to the row's last column but one, so that the console does not
// wrap to the next row, fills the wrapped rows below with blanks in place,
// then puts the cursor back.
void EraseRows(std::ostream& out, int wrapped_rows) {
  out.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ReadScreenInfo(info)) return;
  const COORD cursor = info.dwCursorPosition;
  const int blanks = info.dwSize.X - 1 - cursor.X;
  if (blanks > 0) out << std::string(static_cast<std::size_t>(blanks), ' ') << std::flush;
  if (wrapped_rows > 0) {
    DWORD written = 0;
    const COORD below{0, static_cast<SHORT>(cursor.Y + 1)};
    ::FillConsoleOutputCharacterA(OutputHandle(), ' ', static_cast<DWORD>(wrapped_rows) * info.dwSize.X, below,
                                  &written);
  }
  ::SetConsoleCursorPosition(OutputHandle(), cursor);
}

}  // namespace zorvik
#else
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <string_view>

namespace zorvik {

namespace {

constexpr locale_t kNoLocale = static_cast<locale_t>(0);

bool IsPlainAscii(locale_t locale) {
  const std::string_view codeset = ::nl_langinfo_l(CODESET, locale);
  return codeset == "ANSI_X3.4-1968" || codeset == "US-ASCII";
}

// The user's character encoding, as the terminal is expected to use it.
// Where none is set (the C locale), UTF-8, which terminals use nearly
// everywhere: counted as single bytes, its characters would take the status
// line up too many rows, over lines that must stay.
locale_t TerminalCharacterLocale() {
  static const locale_t chosen = [] {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", kNoLocale);
    if (user != kNoLocale && !IsPlainAscii(user)) return user;
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", kNoLocale);
    if (utf8 == kNoLocale) return user;
    if (user != kNoLocale) ::freelocale(user);
    return utf8;
  }();
  return chosen;
}

// The width of the next character in the text, and how many bytes it takes.
struct ShownCharacter {
  int columns;
  std::size_t bytes;
};

ShownCharacter NextCharacter(std::string_view text, std::mbstate_t& state) {
  // Printable ASCII takes one column in every encoding a terminal uses, and
  // it is nearly every byte of a path: the locale's conversion is skipped.
  // Only between characters, where no sequence is begun.
  const auto first = static_cast<unsigned char>(text.front());
  if (first >= 0x20 && first < 0x7F && std::mbsinit(&state)) return {1, 1};
  wchar_t wide = 0;
  const std::size_t bytes = std::mbrtowc(&wide, text.data(), text.size(), &state);
  if (bytes == static_cast<std::size_t>(-1) || bytes == static_cast<std::size_t>(-2)) {
    // Not a character here: the terminal shows the byte as one mark.
    state = std::mbstate_t{};
    return {1, 1};
  }
  if (bytes == 0) return {0, 1};  // a NUL byte
  return {std::max(::wcwidth(wide), 0), bytes};
}

}  // namespace

// Asked for every status line, which in a tree of short samples is ten
// thousand times a second: the terminal is asked at most every 100 ms, and a
// resized one is seen that much later. The size request alone, which fails
// on anything but a terminal, answers whether there is one. Only the thread
// that prints asks.
bool QueryConsoleWidth(int& columns) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kAskAgainAfter = std::chrono::milliseconds(100);
  static Clock::time_point asked;
  static bool known = false;
  static int width = 0;
  const Clock::time_point now = Clock::now();
  if (!known || now - asked >= kAskAgainAfter) {
    struct winsize size {};
    known = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0;
    width = size.ws_col;
    asked = now;
  }
  columns = width;
  return known;
}

int TextWrappedRows(const std::string& text, int columns) {
  if (columns <= 0) return 0;  // a terminal of no known size
  const locale_t terminal = TerminalCharacterLocale();
  const locale_t previous = terminal != kNoLocale ? ::uselocale(terminal) : kNoLocale;
  std::mbstate_t state{};
  int rows = 0;
  int used = 0;  // columns taken on the current row
  for (std::string_view rest = text; !rest.empty();) {
    const ShownCharacter shown = NextCharacter(rest, state);
    rest.remove_prefix(shown.bytes);
    // A full row wraps only when the next character comes, and a character
    // that does not fit wraps whole.
    if (used > 0 && used + shown.columns > columns) {
      ++rows;
      used = 0;
    }
    used += shown.columns;
  }
  if (previous != kNoLocale) ::uselocale(previous);
  return rows;
}

// The terminal's own save-cursor and restore-cursor sequences. They travel in
// the stream, after everything written before them, so they need no flush of
// their own: a status update reaches the terminal in one write.
void SaveConsoleCursor(std::ostream& out) { out << "\x1b" "7"; }

// The terminal keeps a screen position, not a place in the text: once a text
// wrapped on the bottom row, the screen scrolled under the saved position.
// From the end of the text, the cursor goes up the rows it wrapped onto and
// back to the first column, where the text began, and that place is saved
// anew for the restores that follow.
void RestoreConsoleCursor(std::ostream& out, int wrapped_rows) {
  if (wrapped_rows == 0) {
    out << "\x1b" "8";
  } else {
    out << "\r\x1b[" << wrapped_rows << 'A';
    SaveConsoleCursor(out);
  }
}

// Erase in line, or in display below the cursor where the text covered more
// rows (it is the last thing written, so nothing else is below it): no
// blanks that could wrap.
void EraseRows(std::ostream& out, int wrapped_rows) { out << (wrapped_rows == 0 ? "\x1b[K" : "\x1b[J"); }

}  // namespace zorvik
#endif
