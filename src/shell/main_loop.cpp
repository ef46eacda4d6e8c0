// Main loop keys and the command dispatch.
#include "shell/main_loop.h"

#include "console/console.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "shell/access.h"
#include "shell/database.h"
#include "shell/hooks.h"
#include "shell/leftovers.h"
#include "shell/menus.h"
#include "shell/prompt.h"
#include "shell/pulldown.h"
#include "shell/state.h"

namespace shell {
namespace {

namespace keys = platform::keys;

// 160 bytes a row (80 cells of character and attribute) times 25 rows: the whole screen.
constexpr std::size_t kEditorSnapshot = 4000;

// A hook that was not wired is null, and its key or command then does nothing.
void Call(Handler handler) {
  if (handler != nullptr) handler();
}

void Unhighlight() { Call(hooks.unhighlight_row); }

void BrowseKey(int code) {
  if (hooks.browse_key != nullptr) hooks.browse_key(code);
}

// The editor may draw over the whole screen, so the screen is saved before the hook runs and put
// back afterwards. Without an editor hook nothing is saved or drawn.
void EditFile(const std::string& name) {
  if (hooks.edit_text_file == nullptr) return;
  std::string snapshot(kEditorSnapshot, '\0');
  console::SaveScreen(snapshot);
  hooks.edit_text_file(name, settings.word_wrap, 0);
  console::RestoreScreen(snapshot);
}

// Re-Index and Purge work on the closed database; the open procedure then
// brings it back (the main loop returns to it).
void Maintain(Handler work) {
  // Tested before the close, so a job that is not wired leaves the database open and the main loop
  // running.
  if (work == nullptr) return;
  CloseDatabase();
  work();
  // Closes whatever the job may have opened, so that the re-open starts from a closed database.
  CloseDatabase();
  // Ends the loop in MainLoop and keeps Dispatch from drawing the main prompt.
  state.reopen_requested = true;
}

// Commands without a case of their own go straight to their slot in hooks.commands, indexed by the
// enum value. The cases above the default add a check, call another hook or need an argument.
void RunCommand(Command command) {
  switch (command) {
    case Command::kNone:
      return;
    case Command::kAddNewRecord:
    case Command::kModifyRecord:
      if (!RefuseChange()) Call(hooks.commands[static_cast<int>(command)]);
      return;
    case Command::kDeleteRecord:
      if (RefuseChange()) return;
      // The hook's result decides whether the row is highlighted again here.
      if (hooks.toggle_deletion != nullptr && hooks.toggle_deletion()) Call(hooks.highlight_row);
      return;
    case Command::kAllRecords:
      if (state.record_count > 0) Call(hooks.commands[static_cast<int>(command)]);
      return;
    case Command::kEditLabelFile:
      EditFile(DataFileCompanion(".LBL"));
      return;
    case Command::kEditColumnFile:
      EditFile(DataFileCompanion(".COL"));
      return;
    case Command::kEditCurrentLetter:
      EditFile(state.current_letter);
      return;
    case Command::kReIndex:
      if (!RefuseReIndex()) Maintain(hooks.reindex);
      return;
    case Command::kPurge:
      if (!RefusePurge()) Maintain(hooks.purge);
      return;
    case Command::kExitToDos:
      ExitProcedure();
      return;
    default:
      Call(hooks.commands[static_cast<int>(command)]);
      return;
  }
}

void ActOnKey(const std::string& key) {
  if (key == keys::kEnter) {
    Call(hooks.display_record);
  } else if (key == keys::kF1) {
    Unhighlight();
    Dispatch(PullDownMenu(kMenuRecord));
  } else if (key == keys::kF7) {
    Call(hooks.calendar);
  } else if (key == keys::kF8) {
    Unhighlight();
    // The result is not needed here: MainLoop highlights the row at the start of its next pass.
    if (!RefuseChange() && hooks.toggle_deletion != nullptr) hooks.toggle_deletion();
  } else if (key == keys::kF10) {
    ExitProcedure();
  } else if (key == keys::kUp || key == keys::kDown || key == keys::kPgUp || key == keys::kPgDn) {
    // The highlight comes off before the cursor moves, while the hook still works on the old row.
    // Left and right leave it on.
    Unhighlight();
    BrowseKey(console::KeyCode(key));
  } else if (key == keys::kLeft || key == keys::kRight) {
    BrowseKey(console::KeyCode(key));
  }
}

}  // namespace

void Dispatch(const std::string& chosen) {
  int menu = 0;
  int item = 0;
  // Esc in a menu arrives here as an empty text. The prompt is drawn in that case too, because
  // closing the menu has blanked row 25.
  if (FindItem(chosen, menu, item)) RunCommand(CommandOf(menu, item));
  // Exit and a re-open leave this screen for good.
  if (!state.ended && !state.reopen_requested) ShowPrompt(kPromptMain);
}

void MainLoop() {
  // The prompt has to be on row 25 before the hint covers it: the hint saves the cells beneath it,
  // and the next key read puts them back.
  ShowPrompt(kPromptMain);
  HintLeftoversRemoved();
  Call(hooks.enter_browse);
  while (!state.ended && !state.reopen_requested) {
    Call(hooks.highlight_row);
    const std::string key = GetKey();
    // Looked at before the key is acted on, so whatever GetKey returned during a quit request is
    // dropped. The return leaves the loop without relying on the state flags.
    if (platform::QuitRequested()) {
      ExitProcedure();
      return;
    }
    ActOnKey(key);
  }
}

}  // namespace shell
