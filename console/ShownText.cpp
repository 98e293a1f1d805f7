#include "console/ShownText.h"

namespace zorvik {

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The length of the valid UTF-8 sequence of two or more bytes that starts at
// `at`, or 0. The second byte's range rules out overlong forms, surrogates
// and code points past U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const unsigned char lead = ByteAt(text, at);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (ByteAt(text, at + 1) < low || ByteAt(text, at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (ByteAt(text, at + i) < 0x80 || ByteAt(text, at + i) > 0xBF) return 0;
  }
  return length;
}

// A C1 control in UTF-8: C2 followed by 80 to 9F.
bool IsC1Control(std::string_view text, std::size_t at) {
  return ByteAt(text, at) == 0xC2 && ByteAt(text, at + 1) <= 0x9F;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = ByteAt(text, i);
    if (byte < 0x80) {
      if (IsControl(byte)) {
        AppendEscaped(out, text.substr(i, 1));
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(text, i);
    if (length == 0) {
      AppendEscaped(out, text.substr(i, 1));
      ++i;
    } else if (IsC1Control(text, i)) {
      AppendEscaped(out, text.substr(i, length));
      i += length;
    } else {
      out += text.substr(i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace zorvik
