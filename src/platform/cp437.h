// The PC character set (code page 437): the glyph of every code for the
// screen, the code of a typed character, and plain ASCII stand-ins for
// terminals that cannot show the glyphs.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode glyph shown for a PC character code. 0 and 255 show as a
// blank; 1-31 and 127 as their PC pictures (smileys, arrows, the house).
char32_t Cp437Glyph(std::uint8_t code);

// The PC code of a typed Unicode character: ASCII as itself, U+00A0 as a
// blank (never 255, the paragraph mark), a PC letter or sign as its code
// ("ä" is 0x84); -1 for characters the PC set does not have.
int Cp437FromUnicode(char32_t ch);

// An ASCII stand-in for a PC code: lines as "-" and "|", corners and joins
// as "+", blocks as "#", anything else outside printable ASCII as "?".
char AsciiFallback(std::uint8_t code);

}  // namespace platform
