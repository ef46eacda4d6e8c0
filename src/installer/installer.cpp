// The installer's main module (see installer.h).
#include "installer/installer.h"

#include <array>

#include "installer/procedure.h"
#include "installer/screen.h"
#include "installer/windows.h"
#include "platform/program_info.h"

namespace ravel::installer {

namespace {

// An attribute is the background times 16 plus the foreground: 23 is 1 * 16 + 7, and 79 is 4 * 16
// + 15.
constexpr std::uint8_t kMainColour = 23;   // white on blue
constexpr std::uint8_t kGuideColour = 31;  // bright white on blue
constexpr std::uint8_t kMenuNormal = 48;   // black on cyan
constexpr std::uint8_t kMenuHighlight = 79;  // bright white on red
// The menu opens in the gap that kGuide leaves between its title on row 1 and its key help from
// row 15 down.
constexpr int kMenuX = 11;
constexpr int kMenuY = 7;

// The title has to stay the first entry: the assertion below compares the end of entry 0 with
// platform::kVersion, so changing the version in only one of the two places stops the build.
constexpr PlacedText kGuide[] = {
    {11, 1, kGuideColour, "Install RAVEL Ver 1.5"},
    {2, 15, kGuideColour, "ENTER                            ESCAPE"},
    {2, 16, kMainColour, "to select                      exit menu"},
    {3, 18, kMainColour, "To move the highlight bar use:"},
    {3, 19, kGuideColour, "SPACE BAR or UP / DOWN ARROW KEYS"},
    {3, 21, kMainColour, "To select a function press:"},
    {3, 22, kGuideColour, "HIGHLIGHTED CAPITOL LETTER(S)"},
};
// install --version names the version the guide shows.
static_assert(kGuide[0].text.ends_with(platform::kVersion));

// An information screen: a heading and up to nine lines, on every second row.
struct InfoScreen {
  std::string_view heading;
  // Nine is what the layout holds: ShowInfo starts at row 4 and steps by 2, so the ninth line
  // lands on row 20, and a tenth would land on row 22, where the key prompt stands.
  std::array<std::string_view, 9> lines;
};

// All four share background 3 (cyan), so the texts blend into the window, which is made with
// kInfoColour.
constexpr std::uint8_t kInfoColour = 48;      // black on cyan
constexpr std::uint8_t kHeadingColour = 52;   // red on cyan
constexpr std::uint8_t kLineColour = 49;      // blue on cyan
constexpr std::uint8_t kContinueColour = 62;  // yellow on cyan

constexpr InfoScreen kAbout = {
    "ABOUT CORVAN SOFTWARE",
    {"Corvan software writes small, dependable programs for small offices.",
     "Our programs run on the computer you already have and keep your",
     "information in files that other programs can read as well.",
     "RAVEL is our database manager: customers, orders, mailing lists,",
     "labels, reports and form letters, all from one menu.",
     "Every program comes with a tutorial and a sample database,",
     "so you can learn it before you put your own information in.",
     "Registered users receive free help by mail and by telephone.",
     "Thank you for choosing Corvan software."}};

constexpr InfoScreen kInformation = {
    "HOW TO REACH CORVAN SOFTWARE",
    {"Corvan software",
     "Customer Service Department",
     "1450 Harbour Road, Suite 12",
     "Port Alden, 20931",
     "Telephone orders and help: (555) 010-4477, weekdays 9 to 5",
     "Please have your registration number at hand when you call.",
     "Write to us for updates, site licences and custom work.",
     "Read RAVEL.DOC for the user guide and TUTORIAL.DOC for the tutorial.",
     ""}};

constexpr InfoScreen kWhatsNew = {
    "WHAT'S NEW FROM CORVAN SOFTWARE:  TALLY",
    {"TALLY is our new bookkeeping program for the small business.",
     "Keep your cash book, invoices and payments in one place;",
     "TALLY reads the customer files you keep with RAVEL,",
     "so names and addresses are typed in only once.",
     "Month-end and year-end reports are printed at a keystroke,",
     "and a pop-up calculator is always one key away.",
     "TALLY installs just like RAVEL, from its own menu.",
     "Ask for your copy at the address on the inFormation screen.",
     "Registered RAVEL users receive a special price."}};

// Draws one screen in a window of its own over the main window, waits for a key and removes the
// window again.
int ShowInfo(const InfoScreen& info) {
  const int id = win_make(1, 1, 78, 23, kDoubleFrame, "", kInfoColour, kInfoColour);
  // Centres the heading around column 40: the 21 characters of "ABOUT CORVAN SOFTWARE" give 40 -
  // 10, so it starts at column 30.
  const int heading_x = 40 - static_cast<int>(info.heading.size()) / 2;
  PrintStrXY(heading_x, 2, info.heading, kHeadingColour);
  int row = 4;
  for (const std::string_view line : info.lines) {
    if (!line.empty()) PrintStrXY(5, row, line, kLineColour);
    // The row advances for an empty line too, so a blank entry leaves a gap instead of pulling
    // later lines up.
    row += 2;
  }
  PrintStrXY(24, 22, "--- Press Any Key to Continue ---", kContinueColour);
  // get_key needs both variables, but neither is read afterwards: whichever key arrives closes the
  // screen.
  int character = 0;
  int scan = 0;
  get_key(character, scan);
  win_delete(id);
  return 0;
}

// The one-line message of a fatal failure, alone on the cleared screen.
void ShowFatal(PackStatus status) {
  cls();
  PrintStrXY(1, 1, PackStatusText(status), screen_state.normal);
  gotoxy(1, 2);
}

}  // namespace

// pop_menu holds its actions as functions without parameters, so each screen gets a small function
// that supplies its data.
int AboutCorvan() { return ShowInfo(kAbout); }
int inFormation() { return ShowInfo(kInformation); }
int WhatsNew() { return ShowInfo(kWhatsNew); }

// Expects a started terminal: main calls StartTerminal before this and StopTerminal after it.
int RunInstaller() {
  ResetInstall();
  set_screen_attr();
  init_window();
  const int main_window = win_make(1, 1, 78, 23, kDoubleFrame, "", kMainColour, kMainColour);
  // Mode 3 is the 80-column colour text mode; in other modes the menu falls back on the screen's
  // own normal and reverse attributes.
  const bool colour = what_mode() == 3;
  const std::uint8_t normal = colour ? kMenuNormal : screen_state.normal;
  const std::uint8_t highlight = colour ? kMenuHighlight : screen_state.reverse;
  PrintPlacedTexts(kGuide);

  int choice = 0;
  // Three things end the loop: choice 0, kExitValue, or a fatal status in install_state, whatever
  // pop_up returned. Choice 2 with status kOk, for example, opens the menu again.
  do {
    choice = pop_up(pop_menu, kMenuX, kMenuY, normal, highlight);
  } while (choice != 0 && choice != kExitValue && install_state.fatal == PackStatus::kOk);

  // This clean-up runs for both outcomes and has to precede ShowFatal, since a later cls would
  // wipe the message.
  win_delete(main_window);
  cursor(kCursorNormal);
  cls();
  if (install_state.fatal != PackStatus::kOk) {
    ShowFatal(install_state.fatal);
    return PackExitCode(install_state.fatal);
  }
  return 0;
}

}  // namespace ravel::installer
