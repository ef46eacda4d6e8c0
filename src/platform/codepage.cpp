// Code page maps built from iconv, text shown in CP437, keys typed into a page.
#include "platform/codepage.h"

#include <iconv.h>

#include "platform/cp437.h"

namespace platform {
namespace {

// The byte 0xFF of CP437 is the editor's paragraph mark; no terminal key
// gives it, so it never stands for a typed character.
constexpr std::uint8_t kParagraphMark = 0xFF;

std::string IconvName(int number) { return number == 10000 ? "MACINTOSH" : "CP" + std::to_string(number); }

// The character of `byte` through an open iconv descriptor (to UTF-32LE).
char32_t IconvCharacter(iconv_t cd, std::uint8_t byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return kNoCharacter;
  if (sizeof out - out_left != 4) return kNoCharacter;  // none, or more than one character
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
}

// The character of a wide key (UTF-8, two to four bytes); kNoCharacter for
// a text that is not one whole character.
char32_t WideCharacter(std::string_view key) {
  const auto lead = static_cast<std::uint8_t>(key[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || key.size() != length) return kNoCharacter;
  char32_t ch = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(key[k]);
    if ((next & 0xC0) != 0x80) return kNoCharacter;
    ch = (ch << 6) | (next & 0x3F);
  }
  return ch;
}

}  // namespace

CodePage Cp437Page() {
  CodePage page;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    page.characters[b] = b < 0x80 ? b : b == kParagraphMark ? 0x00A0 : Cp437Glyph(b);
    page.cells[b] = b;
  }
  return page;
}

bool BuildCodePage(int number, CodePage& page) {
  if (number == kCp437) {
    page = Cp437Page();
    return true;
  }
  const iconv_t cd = iconv_open("UTF-32LE", IconvName(number).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  CodePage built;
  built.number = number;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    built.characters[b] = IconvCharacter(cd, b);
    const int cell = built.characters[b] == kNoCharacter ? -1 : Cp437FromUnicode(built.characters[b]);
    built.cells[b] = b < 0x80 ? b : cell < 0 ? kPlaceholderCell : static_cast<std::uint8_t>(cell);
  }
  iconv_close(cd);
  page = built;
  return true;
}

std::string ToCp437(const CodePage& page, std::string_view text) {
  std::string shown(text);
  for (char& c : shown) c = static_cast<char>(page.cells[static_cast<std::uint8_t>(c)]);
  return shown;
}

int ByteOf(const CodePage& page, char32_t ch) {
  if (page.number == kCp437) return Cp437FromUnicode(ch);
  if (ch < 0x80) return static_cast<int>(ch);
  for (int byte = 0x80; byte < 256; ++byte) {
    if (page.characters[static_cast<std::size_t>(byte)] == ch) return byte;
  }
  return -1;
}

bool IsWideKey(std::string_view key) { return key.size() >= 2 && key[0] != '\0'; }

bool KeyInCodePage(std::string& key, const CodePage& page) {
  char32_t ch = kNoCharacter;
  if (IsWideKey(key)) {
    ch = WideCharacter(key);
  } else if (key.size() == 1 && static_cast<std::uint8_t>(key[0]) >= 0x80) {
    if (page.number == kCp437) return true;
    const auto b = static_cast<std::uint8_t>(key[0]);
    ch = b == kParagraphMark ? kNoCharacter : Cp437Glyph(b);
  } else {
    return true;
  }
  const int byte = ch == kNoCharacter ? -1 : ByteOf(page, ch);
  if (byte < 0) return false;
  key.assign(1, static_cast<char>(byte));
  return true;
}

}  // namespace platform
