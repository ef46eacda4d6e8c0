// The installer's main module: the main window with its key guide, the menu and the three information
// screens. It draws only through the window library and ends nothing itself: RunInstaller returns the
// exit code and leaves the screen cleared (or showing the one-line message of a fatal failure).
#pragma once

#include "installer/procedure.h"
#include "installer/pulldown.h"

namespace ravel::installer {

// The information screens (menu actions); each returns 0 so the menu stays open.
int AboutCorvan();
int inFormation();
int WhatsNew();

inline constexpr std::string_view kMenuLine{
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", 23};
static_assert(kMenuLine.size() == 23);

inline constexpr int kExitValue = 8;

// The installer's menu; the record with the empty text ends it.
inline constexpr MenuItem pop_menu[] = {
    {" about Corvan software ", AboutCorvan, 1},
    {" inFormation ", inFormation, 2},
    {" what's New ", WhatsNew, 3},
    {kMenuLine, nullptr, 0},
    {" Install ravel ", InstallProg, 6},
    {kMenuLine, nullptr, 7},
    {" Exit <return to dos>", nullptr, kExitValue},
    {"", nullptr, 0},
};

// The whole program: the main window and the menu until Exit or Esc. Returns the exit code: 0, or the
// code of a damaged packed file (255) or of memory running out (1), whose message is then on the
// screen's first row.
int RunInstaller();

}  // namespace ravel::installer
