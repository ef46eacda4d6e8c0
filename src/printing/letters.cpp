// Form letters and the letter chooser: see letters.h.
#include "printing/letters.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "editor/text_file.h"
#include "platform/dosnames.h"
#include "platform/keys.h"
#include "printing/channel.h"
#include "printing/merge.h"
#include "printing/printer_job.h"
#include "printing/text_file.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

constexpr const char* kNoLetter = "NONE";
// Padded to kEntryWidth. This text is for display; the state stores kNoLetter instead.
constexpr const char* kNoneEntry = "<NONE>       ";
constexpr const char* kLetterPattern = "*.ltr";
// The cap applies before "<NONE>" is added, so the list can hold 256 entries.
constexpr std::size_t kMaxLetterFiles = 255;
// With the blank drawn before it, an entry fills 14 cells, columns 21 to 34. Longer names are cut
// on the screen but stored whole.
constexpr std::size_t kEntryWidth = 13;
constexpr std::int16_t kFileNotFound = 2;

// The chooser's window: interior columns 20-35 from row 10 down.
constexpr int kListLeft = 20;
constexpr int kListRight = 35;
constexpr int kListTop = 10;
constexpr int kEntryColumn = 21;
constexpr int kShadowColumn = 37;
constexpr int kShadowLeft = 22;
constexpr int kShadow = 8;
constexpr int kEntry = 0xF1;        // blue on bright white
constexpr int kHighlighted = 0x1F;  // bright white on blue

using platform::key_codes::kEnter;
constexpr int kEscape = 27;
using platform::key_codes::kUp;
using platform::key_codes::kDown;

// A negative count gives an empty string; converted to size_t unchecked, it would ask for an
// enormous one.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

void PrintLetterLines(const std::vector<std::string>& lines, const std::string& record) {
  const int margin = std::max<int>(shell::settings.left_margin, 0);
  // Width 80 with margin 5 keeps 73 cells. A margin wider than the line keeps none, since a
  // negative value would turn into a huge size_t below.
  const int keep = std::max(TheChannel().width - margin - 2, 0);
  for (const std::string& line : lines) {
    platform::ShownCells merged;
    bool field_code = false;
    MergeLine(line, record, merged, field_code);
    PrintItem(Blanks(margin));
    // The cut comes after the merge, so it counts the cells of the inserted values and not the
    // characters of the codes.
    PrintItem(platform::PartOfCells(merged, 0, static_cast<std::size_t>(keep)));
    PrintLineEnd();
  }
}

// ---- the letter chooser ------------------------------------------------------

struct Chooser {
  std::vector<std::string> entries;  // the file names, then "<NONE>"
  int rows = 0;                      // entries shown at a time
  int top = 0;                       // entry on the first row, from 0
  int current = 0;                   // the highlighted entry, from 0
};

// Entries are indexed without a bounds check, so top + rows must not exceed the number of entries.
// ChooseLetter and MoveHighlight keep it so.
void DrawChooserEntries(const Chooser& chooser) {
  for (int row = 0; row < chooser.rows; ++row) {
    const int entry = chooser.top + row;
    std::string text = chooser.entries[static_cast<std::size_t>(entry)];
    // Padding to a fixed width lets a short name wipe out a longer one drawn on the same row
    // before.
    text.resize(kEntryWidth, ' ');
    console::PutTextAttr(" " + text, 0, kListTop + row, kEntryColumn, entry == chooser.current ? kHighlighted : kEntry);
  }
}

void DrawChooser(const Chooser& chooser) {
  const int last_row = kListTop + chooser.rows - 1;
  console::DrawWindow(kListLeft, kListTop, kListRight, last_row, "", 3, 0, 1, 15, 0);
  // With 3 entries the last row is 12, so the shadow runs down column 37 to row 14 and then along
  // row 14 from column 22.
  console::FillAttribute(kListTop, kShadowColumn, last_row + 2, kShadowColumn, kShadow);
  console::FillAttribute(last_row + 2, kShadowLeft, last_row + 2, kShadowColumn, kShadow);
  DrawChooserEntries(chooser);
}

// Moves the highlight by one entry, wrapping at both ends and scrolling
// the list so that the highlighted entry stays shown.
void MoveHighlight(Chooser& chooser, int step) {
  const int count = static_cast<int>(chooser.entries.size());
  // Adding count keeps the remainder from going negative: from entry 0 of 15, a step of -1 gives
  // 14.
  chooser.current = (chooser.current + step + count) % count;
  if (chooser.current < chooser.top) chooser.top = chooser.current;
  // Wrapping up to entry 14 with 11 rows shown sets top to 4, which puts the highlight on the last
  // row.
  if (chooser.current >= chooser.top + chooser.rows) chooser.top = chooser.current - chooser.rows + 1;
  DrawChooserEntries(chooser);
}

// Runs the list's keys; true with the entry chosen by Enter, false on Esc.
bool PickEntry(Chooser& chooser) {
  for (;;) {
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    // Tested first, so that an extended key whose code equals that of Enter or Esc neither chooses
    // nor leaves.
    if (console::IsExtended(key)) {
      if (code == kUp) MoveHighlight(chooser, -1);
      if (code == kDown) MoveHighlight(chooser, 1);
    } else if (code == kEnter) {
      return true;
    } else if (code == kEscape) {
      return false;
    }
  }
}

}  // namespace

void PrintLetter(const std::string& record, bool& aborted) {
  aborted = false;
  if (shell::state.current_letter == kNoLetter) {
    editor::NoCurrentLetterBox();
    aborted = true;
    return;
  }
  if (!PrinterReady()) {
    ShowPrinterError(shell::state.status);
    // With aborted still false, a walk over selected records goes on and asks the printer again
    // for the next letter.
    return;
  }
  // Must come before PrintLetterLines, which cuts its lines by the channel's width.
  SetLineWidth(shell::settings.printer_width);
  std::vector<std::string> lines;
  // The file is read anew for each letter and completely before the first line is printed, so a
  // failed read leaves no partial page.
  if (!ReadTextLines(shell::state.current_letter, lines)) {
    // The letter was removed or made unreadable after it was chosen.
    shell::state.status = kFileNotFound;
    shell::ShowError(kFileNotFound);
    aborted = true;
    return;
  }
  PrintLetterLines(lines, record);
  PrintFormFeed();
  PrintLineEnd();
}

void PrintLettersSelected() {
  if (StartJob(shell::Command::kLettersSelected)) {
    shell::ShowPrompt(shell::kPromptAnyKey);
    // A false result ends the walk, so a missing letter is reported once and not for every record.
    selection::RunWalk([](const selection::Walk& walk) {
      bool aborted = false;
      PrintLetter(walk.record, aborted);
      return !aborted;
    });
  }
  // Runs even when StartJob refused the job.
  EndPrintJob();
}

void PrintLetterCurrent() {
  // Returns before the job starts, so there is no job to end on this path.
  if (!records::RequireCurrentRecord()) return;
  if (StartJob(shell::Command::kLetterCurrent) && records::LoadValues()) {
    bool aborted = false;
    PrintLetter(records::record.buffer, aborted);
  }
  EndPrintJob();
}

void ChooseLetter() {
  std::string snapshot(4000, '\0');
  // Taken before anything is drawn; both ways out below must restore it.
  console::SaveScreen(snapshot);
  Chooser chooser;
  platform::ListFiles(kLetterPattern, chooser.entries);
  if (chooser.entries.size() > kMaxLetterFiles) chooser.entries.resize(kMaxLetterFiles);
  if (chooser.entries.empty()) {
    console::Beep();
    shell::NoticeBox(" SORRY ", 29, "No Letter Files Found", 22);
    console::RestoreScreen(snapshot);
    return;
  }
  chooser.entries.push_back(kNoneEntry);
  // Never more rows than entries: one letter file plus "<NONE>" gives 2.
  chooser.rows = std::min<int>(static_cast<int>(chooser.entries.size()), kChooserRows);
  shell::ShowPrompt(shell::kPromptPickFile);
  DrawChooser(chooser);
  if (PickEntry(chooser)) {
    // Recognized by its position at the end, not by its text.
    const bool none = chooser.current == static_cast<int>(chooser.entries.size()) - 1;
    shell::state.current_letter = none ? kNoLetter : chooser.entries[static_cast<std::size_t>(chooser.current)];
  }
  console::RestoreScreen(snapshot);
}

}  // namespace printing
