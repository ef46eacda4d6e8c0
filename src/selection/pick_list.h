// The field pick list: the fields of the browse column order (memo fields
// left out) in a small scrolling list in the middle of the screen. Specific
// Record and Multiple Select run their criteria entry inside it; Re-Index,
// Move Field and the text editor's field codes just pick a field.
//
// Opening the list, in any mode, discards the active selection (the
// compiled code is emptied, the expression text kept) and sets the browse
// start point to the current browse row.
#pragma once

#include <string>

namespace selection {

// Modes of the list. The editor's request value is 4; it comes back as the
// result when a field was picked.
constexpr int kPickSelection = 1;  // criteria entry for the picked field
constexpr int kPickPlain = 2;      // Re-Index, Move Field
constexpr int kPickEditor = 4;     // the editor's field codes

constexpr int kPickCancelled = -3;

// One entry as listed and returned: a blank, the name padded to 10, a
// blank.
std::string PickEntryText(int field);

// Runs the list. Returns the picked entry's index (1-based among the listed
// fields), or in editor mode `mode` itself, and puts the entry's text in
// `picked`; returns kPickCancelled for Esc (the screen is restored). In
// selection mode Enter runs the criteria entry and the list stays open
// until a selection has been compiled. In editor mode the screen is
// restored; in the other modes it is left for the caller to redraw.
int PickField(int mode, std::string& picked);

}  // namespace selection
