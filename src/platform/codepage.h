// The code pages of the text kept in data files, and how that text meets a
// person: shown in the screen's PC character set (CP437), and typed from a
// terminal that sends Unicode.
//
// A code page here is one byte per character. Its map is built once from
// the C library's iconv (BuildCodePage), never written out by hand; CP437,
// the screen's own page, needs no map: every byte shows as itself.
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

namespace platform {

constexpr int kCp437 = 437;

// A byte with no character in its code page.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The cell shown for a character the screen's CP437 cannot show: the small
// black square, never a letter.
constexpr std::uint8_t kPlaceholderCell = 0xFE;

struct CodePage {
  int number = kCp437;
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

// Text of `page` as CP437 cells, byte for byte.
std::string ToCp437(const CodePage& page, std::string_view text);

// The byte of `page` that holds `ch`, or -1 when it has none.
int ByteOf(const CodePage& page, char32_t ch);

// Whether `key` is a wide key (see above).
bool IsWideKey(std::string_view key);

// Turns the character of an ordinary key (a CP437 byte, or a wide key) into
// the one-byte key of `page`; extended keys, control codes and ASCII stay as
// they are, and on the CP437 page a one-byte key stays as it is. False, with
// `key` unchanged, when `page` has no byte for the character.
bool KeyInCodePage(std::string& key, const CodePage& page);

}  // namespace platform
