// The help file and the About box.
#include "shell/help_about.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/dialog.h"
#include "console/mouse.h"
#include "platform/program_info.h"
#include "shell/database.h"
#include "shell/hooks.h"
#include "shell/state.h"

namespace shell {
namespace {

// Shows the help text and the About box, each on top of whatever the screen held. Both functions
// save the screen before drawing and put it back as their last screen operation, so the caller has
// nothing to redraw.
constexpr int kHelpMode = 1;
constexpr std::size_t kAboutSnapshot = 2525;
constexpr int kVersionAttribute = 0x70;  // black on grey
// ravel --version names the version the box shows.
static_assert(std::string_view(kVersionText).ends_with(platform::kVersion));

}  // namespace

void HelpFile() {
  std::string snapshot(4000, '\0');
  console::SaveScreen(snapshot);
  // With no editor hooked up, the screen is saved and restored with nothing shown between.
  if (hooks.edit_text_file != nullptr) hooks.edit_text_file(DataFileCompanion(".HLP"), settings.word_wrap, kHelpMode);
  console::RestoreScreen(snapshot);
  snapshot.clear();
}

void AboutBox() {
  std::string snapshot(kAboutSnapshot, '\0');
  console::SaveScreen(snapshot);
  console::DialogRecord box;
  int accepted = 0;
  console::DialogFrame(box, "", "", "[ About RAVEL ]", 38, 20, 8, 14, 0, accepted);
  console::PutTextAttr(kVersionText, 0, 9, 28, kVersionAttribute);
  int status = 0, buttons = 0;
  console::MouseInit(status, buttons);
  std::string no_field;
  // Holds the box on screen until it is dismissed; accepted is not looked at afterwards, since
  // every way out does the same.
  console::DialogInput(box, 0, 0, 0, no_field, accepted, console::kDialogNoInput);
  console::RestoreScreen(snapshot);
  snapshot.clear();
}

}  // namespace shell
