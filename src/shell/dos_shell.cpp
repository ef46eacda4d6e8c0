// The DOS shell command.
#include "shell/dos_shell.h"

#include "console/console.h"
#include "engine/write_back.h"
#include "platform/backend.h"
#include "platform/environment.h"
#include "shell/changes.h"
#include "shell/prompt.h"

namespace shell {

void RunDosShell() {
  std::string snapshot(4000, '\0');
  console::SaveScreen(snapshot);
  console::SetColor(7, 0);
  console::ClearScreen();
  console::SetColor(kShellBannerForeground, kShellBannerBackground);
  console::PrintLine(kShellBanner);
  console::SetColor(7, 0);
  // The files stay open; what waits in the block cache goes to disk first,
  // so that commands run from the shell see the files as they are.
  std::int16_t written = 0;
  engine::WriteBackCachedBlocks(written);
  SettleChanges();
  const std::string program = platform::ShellProgram();
  const int error = platform::Current().RunShell(
      program, kShellBanner, console::Attribute(kShellBannerForeground, kShellBannerBackground));
  console::RestoreScreen(snapshot);
  snapshot.clear();
  if (written != 0) {
    ShowError(written);
  } else if (error != 0) {
    ShowErrorNotice("Cannot run the command interpreter " + program);
  }
}

}  // namespace shell
