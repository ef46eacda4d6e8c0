// Form letters: the Letters menu's print commands and its letter chooser.
// A letter is a text file (*.LTR) in the current directory whose lines are
// merged with a record (merge.h) and printed after the left margin, cut to
// W - M - 2 characters; a form feed ends each letter.
//
// The current letter ("NONE" or a name such as SALES.LTR) and the letter
// type ("NORMAL" or " FORM ") are the program state's (shell::state).
#pragma once

#include <string>

namespace printing {

// One letter for the record buffer `record`. With no current letter: the
// "No Current Letter" box and `aborted` set. A printer that is not ready:
// its error box, nothing printed, `aborted` clear. A letter file that can no
// longer be read: the error line (file not found) and `aborted` set.
void PrintLetter(const std::string& record, bool& aborted);

// Letters > Letter(s) Selected Records: checks the printer (its box and
// nothing printed when not ready), shows "Press Any key to continue." and
// prints one letter for every selected record in index order, each after a
// printer check of its own. Esc between letters ends the job, and so does a
// letter that aborted.
void PrintLettersSelected();

// Letters > Letter Current Record: checks the printer, loads the current
// record's values and prints its letter (checking the printer again). On
// an empty browse window only a beep: no printer check, nothing printed.
void PrintLetterCurrent();

// Letters > Current Letter <...>: lists the *.LTR files with "<NONE>" after
// them in a window; Enter makes the highlighted one the current letter
// ("NONE" for "<NONE>"), Esc keeps it. Without any letter file: a beep and
// the " SORRY " / "No Letter Files Found" box. The screen is restored.
void ChooseLetter();

// How many entries the chooser shows at a time.
constexpr int kChooserRows = 11;

}  // namespace printing
