// The code pages of the text kept in data files, and how that text meets a
// person: shown in the cells of the screen, and typed from a terminal that
// sends Unicode.
//
// A code page is either one byte per character, its map built once from
// the C library's iconv (never written out by hand), or UTF-8, whose
// characters take one to four bytes. CP437, the screen's own page, needs no
// map: every byte shows as itself.
//
// Showing. A character CP437 has shows as its CP437 code; one it lacks
// ("Ø", "€", "ě") shows as the placeholder cell carrying that character
// (screen.h), which a UTF-8 terminal draws as the character itself. A byte
// with no character, and a byte of a UTF-8 file that is not UTF-8, shows as
// the bare placeholder, one cell for each such byte.
//
// Keys and characters. The keyboard layer delivers a typed character that
// CP437 has as its CP437 byte (a key of one byte, as a DOS keyboard did);
// a character CP437 lacks ("Á", "ã", "€") arrives as its UTF-8 text, a key
// of two to four bytes whose first byte is not 0 (a "wide key"). Whoever
// reads keys turns them into the bytes of the page the text is typed in with
// KeyInCodePage: a wide key never passes through CP437 on its way there.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace platform {

constexpr int kCp437 = 437;

// A byte with no character in its code page.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

struct CodePage {
  // The page's number (437, 850, 1252, 10000 the Macintosh page), 0 for a
  // page known only by its name (ISO-8859-1, UTF-8).
  int number = kCp437;
  std::string name = "CP437";  // as iconv knows it, and as messages name it
  bool utf8 = false;           // UTF-8: `characters` and `cells` are not used
  // The Unicode character of every byte (kNoCharacter where the page has none).
  std::array<char32_t, 256> characters{};
  // The CP437 code of the cell that shows every byte: the byte itself below
  // 0x80 (ASCII and the control codes, as every page here shares them), the
  // same character where CP437 has it, else kPlaceholderCell.
  std::array<std::uint8_t, 256> cells{};
};

// The screen's own page: every byte shows as itself.
CodePage Cp437Page();

// Builds the map of code page `number` (437, 850, 1252, ...; 10000 is the
// Macintosh page) from iconv into `page`. False when iconv does not know
// the page; `page` is then unchanged.
bool BuildCodePage(int number, CodePage& page);

// Builds the page a name gives, in any case and with blanks around it: the
// names the GIS tools write in a ".cpg" file ("UTF-8", "UTF8", "1252",
// "ANSI 1252", "8859-1", "88591", "OEM" for CP437) and any name iconv knows
// for a page of one byte per character ("CP1252", "ISO-8859-1", "LATIN1",
// "windows-1250"). False, with `page` unchanged, for an empty name, one
// iconv does not know, and a page of several bytes per character other
// than UTF-8.
bool BuildNamedCodePage(std::string_view name, CodePage& page);

// The page RAVEL_CODEPAGE names, for data files that name none and for
// new files: kUnset when it is unset or empty, kUnknown when it names no
// page BuildNamedCodePage knows; `page` is set for kKnown only.
enum class Configured { kUnset, kKnown, kUnknown };
Configured ConfiguredCodePage(CodePage& page);

// Text as the cells that show it, one cell per character; `characters`
// holds, for each cell, the character a placeholder stands for (0 where the
// cell shows its own code).
struct ShownCells {
  std::string cells;
  std::u32string characters;
};
ShownCells ShowText(const CodePage& page, std::string_view text);

// The cells of ShowText alone: the text as CP437 codes, a character CP437
// lacks as the placeholder.
std::string ToCp437(const CodePage& page, std::string_view text);

// Plain CP437 cells, none of them carrying a character.
ShownCells PlainCells(std::string_view cp437);
// Up to `count` cells of `shown` from cell `from` (from 0) on.
ShownCells PartOfCells(const ShownCells& shown, std::size_t from, std::size_t count = std::string::npos);
// Drops the blank cells at the end.
void DropTrailingBlanks(ShownCells& shown);

// Appends plain CP437 cells, or shown cells.
void AppendCells(ShownCells& to, std::string_view cp437);
void AppendCells(ShownCells& to, const ShownCells& more);
// Cuts or pads (with blanks) to `width` cells.
void FitCells(ShownCells& shown, int width);

// The bytes of the first character of `text`: 1 on a one-byte page; on
// UTF-8 the whole character's, or 1 for a byte that is not UTF-8. 0 for an
// empty text.
std::size_t CharacterLength(const CodePage& page, std::string_view text);

// The byte of a one-byte `page` that holds `ch`, or -1 when it has none.
int ByteOf(const CodePage& page, char32_t ch);

// Whether `key` is a wide key (see above).
bool IsWideKey(std::string_view key);

// Turns the character of an ordinary key (a CP437 byte, or a wide key) into
// the key of `page`: its one byte, or on UTF-8 its UTF-8 text; extended
// keys, control codes and ASCII stay as they are, and on the CP437 page a
// one-byte key stays as it is. False, with `key` unchanged, when `page` has
// no byte for the character.
bool KeyInCodePage(std::string& key, const CodePage& page);

}  // namespace platform
