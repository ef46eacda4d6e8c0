// The Select menu's commands and the hooks.
#include "commands/commands.h"

#include "commands/add_modify.h"
#include "selection/browse.h"
#include "selection/pick_list.h"
#include "selection/selection.h"
#include "shell/hooks.h"
#include "shell/prompt.h"
#include "shell/pulldown.h"
#include "shell/state.h"

namespace selection {
namespace {

// Both fields are cleared together, before FillBrowse, so that a refill does not resume from the
// previous selection's position.
void StartAtTop() {
  state.start_key.clear();
  state.start_recno = 0;
}

// A new dialogue never continues the chain of an earlier one.
bool RunSelectionDialogue(std::int16_t multiple) {
  state.multiple = multiple;
  state.chaining = 0;
  std::string picked;
  // The picked text is dropped here; callers learn only whether the dialogue was cancelled.
  return PickField(kPickSelection, picked) != kPickCancelled;
}

}  // namespace

// With no records it returns before touching the state, so the current expression and code stay as
// they were.
void SelectAllRecords() {
  if (shell::state.record_count <= 0) return;
  records::UnhighlightRow();
  state.expression.clear();
  state.code.clear();
  StartAtTop();
  FillBrowse();
  records::DrawBrowse();
  records::browse.cursor = 1;
  shell::ShowPrompt(shell::kPromptMain);
  records::HighlightRow();
}

// False means the user cancelled the pick. Commands that need no field return true at once.
bool PickFieldFor(shell::Command command) {
  switch (command) {
    case shell::Command::kSpecificRecord:
      return RunSelectionDialogue(0);
    case shell::Command::kMultipleSelect:
      return RunSelectionDialogue(1);
    case shell::Command::kReIndex: {
      std::string picked;
      // A cancelled pick returns before the assignment, so reindex_key keeps its earlier value.
      if (PickField(kPickPlain, picked) == kPickCancelled) return false;
      state.reindex_key = picked;
      return true;
    }
    default:
      return true;
  }
}

// Runs after PickFieldFor has built the selection. A nonzero cancel skips the refill, but the
// prompt and window are still redrawn.
void ShowNewSelection() {
  if (state.cancel == 0) {
    StartAtTop();
    shell::DrawMainFrame();
    FillBrowse();
  }
  shell::ShowPrompt(shell::kPromptMain);
  records::DrawBrowse();
  // Cleared last, so one cancelled dialogue does not make the next selection skip its refill.
  state.cancel = 0;
}

void ResetSelectionScreens() {
  ResetSelection();
  records::ResetBrowse();
  records::ResetAddModify();
}

void WireSelection() {
  shell::Hooks& hooks = shell::hooks;
  hooks.fill_browse = records::OpenBrowse;
  hooks.enter_browse = records::EnterBrowse;
  hooks.highlight_row = records::HighlightRow;
  hooks.unhighlight_row = records::UnhighlightRow;
  hooks.browse_key = records::BrowseKey;
  hooks.toggle_deletion = records::ToggleDeletion;
  hooks.pick_field = PickFieldFor;
  shell::SetCommand(shell::Command::kAddNewRecord, records::AddNewRecord);
  shell::SetCommand(shell::Command::kModifyRecord, records::ModifyRecord);
  shell::SetCommand(shell::Command::kAllRecords, SelectAllRecords);
  // Single and multiple selection share this handler because they differ only in the flag
  // PickFieldFor passes to the dialogue.
  shell::SetCommand(shell::Command::kSpecificRecord, ShowNewSelection);
  shell::SetCommand(shell::Command::kMultipleSelect, ShowNewSelection);
}

}  // namespace selection
