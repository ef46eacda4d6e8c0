// The Select menu's commands and the wiring of the selection, the browse
// window and the record commands into the shell's hooks.
#pragma once

#include "shell/menus.h"

namespace selection {

// Select > All Records: no selection, the window filled again from the top
// of the index. Nothing happens on an empty data file.
void SelectAllRecords();

// Inside the pull-down, Enter on Specific Record, Multiple Select or
// Re-Index File: the field pick list (the criteria entry for the first two,
// a plain pick of the new key field for Re-Index, kept in
// state.reindex_key). False when the list was left with Esc.
bool PickFieldFor(shell::Command command);

// Specific Record and Multiple Select after the pull-down has closed: unless
// the criteria entry was cancelled, the window is filled from the top of
// the index with the new selection; the main prompt and the window are
// drawn again.
void ShowNewSelection();

// The start-of-run state of the selection, the browse window and the
// record commands.
void ResetSelectionScreens();

// Sets the shell's hooks for the browse window (open procedure's fill,
// highlight, browse keys, F8), the field pick list and the commands Add New
// Record, Modify Record, All Records, Specific Record and Multiple Select.
void WireSelection();

}  // namespace selection
