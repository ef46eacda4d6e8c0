// Terminal input bytes to DOS key texts: a pure decoder with its own small
// state (an escape sequence or UTF-8 character begun in one read and ended
// in the next, bracketed paste, the mouse buttons held).
//
// Format notes. Sequences start with ESC: CSI is "ESC [" parameters and a
// final byte ("ESC [ 1 ; 5 D"), SS3 is "ESC O" and one byte ("ESC O P"),
// OSC is "ESC ]" up to BEL or "ESC \". xterm modifiers come as a second
// parameter, 1 + (Shift 1, Alt 2, Ctrl 4); rxvt ends a "~" key with "^"
// for Ctrl, "$" for Shift, "@" for both, and sends Ctrl+arrows as SS3 a-d.
// The Linux console sends F1-F5 as "ESC [ [ A".."ESC [ [ E" and no
// modifiers at all. "ESC" + letter is Alt+letter. Mouse reports are
// "ESC [ < b ; x ; y M" (release "m") or the legacy "ESC [ M" + 3 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace platform {

struct KeyDecoder {
  std::string pending;        // bytes of a sequence or character not yet ended
  bool pasting = false;       // between the bracketed-paste markers
  bool paste_cr = false;      // the last pasted byte was CR (an LF after it joins it)
  bool console_ctrl = false;  // Ctrl held, from the Linux console's shift state
  MouseState mouse;
};

// A typed character is its CP437 byte where the PC set has it, otherwise its
// UTF-8 text, a wide key (codepage.h) that the reader turns into the code
// page the text is typed in.
struct DecodedInput {
  std::vector<std::string> keys;  // key texts in the order typed
  int beeps = 0;                  // bytes dropped (not UTF-8)
  bool mouse_changed = false;
};

// Decodes `bytes`, appending to `out`; an incomplete sequence at the end
// stays in decoder.pending for the next call.
void DecodeInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out);

// Whether bytes are held back waiting for the rest of a sequence.
bool DecoderWaiting(const KeyDecoder& decoder);

// Nothing followed within the Esc delay: a lone Esc becomes the Esc key,
// "ESC O" Alt+O, "ESC [" Esc and "[", anything longer is dropped.
void DecodeTimeout(KeyDecoder& decoder, DecodedInput& out);

}  // namespace platform
