// The merge codes F5 and F7 put into a letter, label or column file: a
// field's code "*#" name "#*", and the codes of today's date and the time
// chosen from a small pick list.
#pragma once

#include <string>

namespace editor {

constexpr int kPickRequest = 4;     // the editor's request value to the pick lists
constexpr int kPickCancelled = -3;  // Esc in a pick list

// The merge code of a field, from the pick list's entry text (blanks
// around the name are dropped).
std::string FieldCode(const std::string& entry);

// The function pick list: prompt line 12, the three entries in a framed
// box in the middle of the screen, Up and Down (wrapping round), Enter and
// Esc. Returns `request` with the chosen entry's code in `code`, or -3
// after Esc; the screen is restored either way.
int PickMergeFunction(int request, std::string& code);

}  // namespace editor
