// UTF-8, the one decoder and encoder of the program: typed characters from
// the terminal, the text of UTF-8 data files, glyphs sent to the terminal
// and to a UTF-8 printer all pass through here.
//
// Format notes. A character is one to four bytes: 0xxxxxxx, 110xxxxx
// 10xxxxxx, 1110xxxx 10xxxxxx 10xxxxxx, 11110xxx and three 10xxxxxx. A lead
// byte fixes the length. Overlong forms (C0, C1, E0 80-9F, F0 80-8F), the
// UTF-16 surrogates (ED A0-BF) and characters past U+10FFFF (F4 90-BF,
// F5-FF) are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class Utf8Result {
  kCharacter,   // a whole character
  kIncomplete,  // a character begun that the text ends before it is whole
  kInvalid,     // bytes that no character starts with or continues with
};

struct Utf8Step {
  Utf8Result result = Utf8Result::kInvalid;
  char32_t character = 0;  // kCharacter only
  // Bytes taken: the whole character; for kIncomplete the text's length;
  // for kInvalid the bytes that began a character before the one that
  // broke it, at least 1.
  std::size_t length = 0;
};

// The first character of a non-empty `text`.
Utf8Step DecodeUtf8(std::string_view text);

// The bytes of the first character of `text` when it is a whole UTF-8
// character, else 1 (one byte that is not UTF-8 counts alone); 0 for an
// empty text.
std::size_t Utf8CharacterLength(std::string_view text);

// Appends the UTF-8 encoding of `ch`.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
