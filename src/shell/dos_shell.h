// Quit > System...: the DOS shell. The screen is saved, a banner printed
// and the command interpreter run until the user types EXIT; then the
// screen comes back exactly as it was. The database stays open meanwhile.
#pragma once

#include <string>

namespace shell {

inline constexpr char kShellBanner[] = " Type EXIT to Return to RAVEL ";
inline constexpr int kShellBannerForeground = 4, kShellBannerBackground = 15;  // red on bright white

// The System... command. A command interpreter that cannot be started is
// reported on row 25 after the screen has been restored.
void RunDosShell();

}  // namespace shell
