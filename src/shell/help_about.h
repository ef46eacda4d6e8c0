// Help > Help Using RAVEL (the database's help file in the text editor)
// and Help > About RAVEL... (a small box with the program's name and
// version).
#pragma once

namespace shell {

inline constexpr char kVersionText[] = "RAVEL Ver 1.5";

// Edits the data-file name + ".HLP" in help mode (F5 and F7 beep) through
// the editor hook; the screen is restored afterwards.
void HelpFile();

// The About box; the first key or click closes it.
void AboutBox();

}  // namespace shell
