// Code page maps built from iconv, text shown in cells, keys typed into a page.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// The byte 0xFF of CP437 is the editor's paragraph mark; no terminal key
// gives it, so it never stands for a typed character.
constexpr std::uint8_t kParagraphMark = 0xFF;

// The CP437 code of the cell that shows `ch`, -1 where CP437 lacks it. A
// no-break space shows as a blank: CP437's own (0xFF) is the editor's
// paragraph mark, which printed lines are cut at and a UTF-8 printer leaves out.
int CellCode(char32_t ch) { return ch == 0x00A0 ? ' ' : Cp437FromUnicode(ch); }

// What iconv makes of one byte alone.
enum class ByteMeaning { kCharacter, kNone, kBegunSequence };

// The character of `byte` through an open iconv descriptor (to UTF-32LE).
ByteMeaning IconvCharacter(iconv_t cd, std::uint8_t byte, char32_t& ch) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  ch = kNoCharacter;
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return errno == EINVAL ? ByteMeaning::kBegunSequence : ByteMeaning::kNone;
  }
  // A page whose letters may take combining marks (cp1255, cp1258) holds a
  // letter back until it knows what follows: the end of the text gives it.
  iconv(cd, nullptr, nullptr, &out_at, &out_left);
  if (sizeof out - out_left != 4) return ByteMeaning::kNone;  // none, or more than one character
  ch = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24);
  return ByteMeaning::kCharacter;
}

// Builds a one-byte page from iconv's `name`. False when iconv does not
// know it, when a byte begins a longer sequence (a page of several bytes
// per character), or when ASCII does not stand as itself (UTF-16, EBCDIC).
bool BuildIconvPage(const std::string& name, int number, CodePage& page) {
  const iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  CodePage built;
  built.number = number;
  built.name = name;
  bool one_byte = true;
  for (int byte = 0; byte < 256 && one_byte; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    char32_t ch = kNoCharacter;
    const ByteMeaning meaning = IconvCharacter(cd, b, ch);
    one_byte = meaning != ByteMeaning::kBegunSequence && (b < 0x20 || b >= 0x7F || ch == b);
    built.characters[b] = ch;
    const int cell = ch == kNoCharacter ? -1 : CellCode(ch);
    built.cells[b] = b < 0x80 ? b : cell < 0 ? kPlaceholderCell : static_cast<std::uint8_t>(cell);
  }
  iconv_close(cd);
  if (one_byte) page = built;
  return one_byte;
}

CodePage Utf8Page() {
  CodePage page;
  page.number = 0;
  page.name = "UTF-8";
  page.utf8 = true;
  return page;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int Number(std::string_view digits) {
  int number = 0;
  for (const char c : digits) number = number * 10 + (c - '0');
  return number;
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number at the end of a name such as "CP1252", "IBM850" or
// "WINDOWS-1250", 0 when it has none.
int TrailingNumber(std::string_view name) {
  for (std::string_view prefix : {"CP", "IBM", "WINDOWS-"}) {
    if (StartsWith(name, prefix) && AllDigits(name.substr(prefix.size()))) return Number(name.substr(prefix.size()));
  }
  return 0;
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
  return BuildIconvPage(number == 10000 ? "MACINTOSH" : "CP" + std::to_string(number), number, page);
}

bool BuildNamedCodePage(std::string_view name, CodePage& page) {
  std::string upper = Upper(Trimmed(name));
  if (StartsWith(upper, "ANSI ")) upper = Upper(Trimmed(std::string_view(upper).substr(5)));
  if (upper.empty()) return false;
  if (upper == "UTF-8" || upper == "UTF8" || upper == "65001") {
    page = Utf8Page();
    return true;
  }
  if (upper == "OEM") return BuildCodePage(kCp437, page);
  // The GIS tools' short forms of the ISO pages: "8859-1", "8859_15", "88591".
  if (StartsWith(upper, "8859")) {
    std::string_view part = std::string_view(upper).substr(4);
    if (!part.empty() && (part[0] == '-' || part[0] == '_')) part.remove_prefix(1);
    return AllDigits(part) && BuildIconvPage("ISO-8859-" + std::string(part), 0, page);
  }
  if (AllDigits(upper)) {
    const int number = Number(upper);
    if (number >= 28591 && number <= 28605) return BuildIconvPage("ISO-8859-" + std::to_string(number - 28590), 0, page);
    return BuildCodePage(number, page);
  }
  const int number = TrailingNumber(upper);
  if (number == kCp437) return BuildCodePage(kCp437, page);
  return BuildIconvPage(upper, number, page);
}

Configured ConfiguredCodePage(CodePage& page) {
  const char* name = std::getenv("RAVEL_CODEPAGE");
  if (name == nullptr || *name == '\0') return Configured::kUnset;
  return BuildNamedCodePage(name, page) ? Configured::kKnown : Configured::kUnknown;
}

ShownCells ShowText(const CodePage& page, std::string_view text) {
  ShownCells shown;
  shown.cells.reserve(text.size());
  shown.characters.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<std::uint8_t>(text[0]);
    std::uint8_t cell = page.cells[byte];
    char32_t ch = page.characters[byte];
    std::size_t length = 1;
    if (page.utf8) {
      const Utf8Step step = DecodeUtf8(text);
      const int code = step.result == Utf8Result::kCharacter ? CellCode(step.character) : -1;
      length = step.result == Utf8Result::kCharacter ? step.length : 1;
      ch = step.result == Utf8Result::kCharacter ? step.character : kNoCharacter;
      cell = byte < 0x80 ? byte : code < 0 ? kPlaceholderCell : static_cast<std::uint8_t>(code);
    }
    const bool stands_for = byte >= 0x80 && cell == kPlaceholderCell && ch != kNoCharacter && ch != 0x25A0;
    shown.cells.push_back(static_cast<char>(cell));
    shown.characters.push_back(stands_for ? ch : 0);
    text.remove_prefix(length);
  }
  return shown;
}

std::string ToCp437(const CodePage& page, std::string_view text) { return ShowText(page, text).cells; }

ShownCells PlainCells(std::string_view cp437) {
  ShownCells shown;
  AppendCells(shown, cp437);
  return shown;
}

ShownCells PartOfCells(const ShownCells& shown, std::size_t from, std::size_t count) {
  if (from >= shown.cells.size()) return {};
  return {shown.cells.substr(from, count), shown.characters.substr(from, count)};
}

void DropTrailingBlanks(ShownCells& shown) {
  std::size_t n = shown.cells.size();
  while (n > 0 && shown.cells[n - 1] == ' ' && shown.characters[n - 1] == 0) --n;
  shown.cells.resize(n);
  shown.characters.resize(n);
}

void AppendCells(ShownCells& to, std::string_view cp437) {
  to.cells += cp437;
  to.characters.append(cp437.size(), 0);
}

void AppendCells(ShownCells& to, const ShownCells& more) {
  to.cells += more.cells;
  to.characters += more.characters;
}

void FitCells(ShownCells& shown, int width) {
  const auto n = static_cast<std::size_t>(width < 0 ? 0 : width);
  shown.cells.resize(n, ' ');
  shown.characters.resize(n, 0);
}

std::size_t CharacterLength(const CodePage& page, std::string_view text) {
  if (text.empty()) return 0;
  return page.utf8 ? Utf8CharacterLength(text) : 1;
}

int ByteOf(const CodePage& page, char32_t ch) {
  if (page.number == kCp437 && !page.utf8) return Cp437FromUnicode(ch);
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
    const Utf8Step step = DecodeUtf8(key);
    if (step.result == Utf8Result::kCharacter && step.length == key.size()) ch = step.character;
  } else if (key.size() == 1 && static_cast<std::uint8_t>(key[0]) >= 0x80) {
    if (page.number == kCp437 && !page.utf8) return true;
    const auto b = static_cast<std::uint8_t>(key[0]);
    ch = b == kParagraphMark ? kNoCharacter : Cp437Glyph(b);
  } else {
    return true;
  }
  if (ch == kNoCharacter) return false;
  if (page.utf8) {
    key.clear();
    AppendUtf8(key, ch);
    return true;
  }
  const int byte = ByteOf(page, ch);
  if (byte < 0) return false;
  key.assign(1, static_cast<char>(byte));
  return true;
}

}  // namespace platform
