// The editor's entry point: loads a letter, label, column or help file,
// runs the editing core on it and on F1 writes it back; a letter that has
// no name yet ("NONE") is named in a small dialog. Also the "No Current
// Letter" notice of the letter commands.
//
// File format: lines of text ending with CR LF; the editor ends every line
// it writes with the paragraph mark 0xFF before the CR LF, one paragraph to
// a line. Files written by other editors (no marks) are read as they are.
#pragma once

#include <string>

#include "editor/edit_loop.h"

namespace editor {

inline constexpr char kNoLetter[] = "NONE";

// Reads `name` into lines 1, 2, ... (line ends CR LF, CR or LF, not kept)
// until the end of the file or line 150; the bytes after the 150th line go
// to `rest` untouched. A file that does not exist gives an empty text and
// 0; a file that exists but cannot be read gives its DOS error number.
int LoadTextFile(const std::string& name, TextBuffer& lines, std::string& rest);

// Writes lines 1 to `last_used`, each followed by CR LF, then `rest`, to
// `name`, replacing the file. The text goes to a new file beside it first,
// which then takes the old one's place, so that a failed write leaves the
// old file as it was. 0 or the DOS error number.
int SaveTextFile(const std::string& name, const TextBuffer& lines, int last_used, const std::string& rest);

// Edits the file `name` with word wrap `word_wrap` (0 = none); mode 1 is
// the help file (prompt line 14, F5 and F7 beep). Esc or the right button
// leave without writing; F1 writes the file (or asks for a name first when
// `name` is "NONE"). `name` itself is never changed.
void EditTextFile(const std::string& name, int word_wrap, int mode);

// The name dialog for an unnamed letter: true when the text was written to
// the typed name + ".LTR", false when the user cancelled.
bool SaveUnderNewName(const TextBuffer& lines, int last_used);

// "SORRY" / "No Current Letter" in a small box for a second.
void NoCurrentLetterBox();

}  // namespace editor
