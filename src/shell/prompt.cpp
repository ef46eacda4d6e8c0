// Row 25: prompt modes, error line, message-pending rule, notice box.
#include "shell/prompt.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "console/console.h"
#include "engine/engine.h"
#include "shell/state.h"

namespace shell {
namespace {

constexpr int kRow = 25;
constexpr int kErrorPartWidth = 73;  // the line is 80: "ERROR: " and 73 more

// One run of a prompt line in its colour. The key-hint glyphs are CP437:
// 24 up, 25 down, 27 left, 26 right, 17 and 217 the Enter arrow.
struct Segment {
  // The segments view string literals and constants, so the text outlives each use of the tables.
  std::string_view text;
  bool high;
};
constexpr bool L = false;
constexpr bool H = true;
constexpr std::string_view kUpDown = "\x18\x19";
constexpr std::string_view kLeftRight = "\x1b\x1a";
constexpr std::string_view kEnterGlyph = "\x11\xd9";

// The three texts before the gap take 16 columns, the gap 50 and the last two 14, which makes 80
// and puts F10 at column 67. A change to any text needs the gap adjusted, or the assertion below
// fails.
constexpr Segment kMode1[] = {{"Press ", L}, {"F1 - ", H}, {"Menu.", L},
                              {"                                                  ", L},
                              {"F10 - ", H}, {"to exit.", L}};
constexpr Segment kMode4[] = {{"Press ", L}, {kUpDown, H}, {" to select field.       ", L},
                              {"ENTER", H}, {kEnterGlyph, H}, {" to accept.       ", L},
                              {"      ESCAPE ", H}, {"to cancel.", L}};
constexpr Segment kMode5[] = {{"Press ", L}, {"Any key ", H}, {"to continue.  ", L}};
constexpr Segment kMode6[] = {{" Printing ", L}, {"Please Wait... ", H}};
constexpr Segment kMode7[] = {{"Press: ", L}, {kLeftRight, H}, {" to move Field.  ", L}, {"     ", L},
                              {"ENTER", H}, {kEnterGlyph, H}, {" ", H}, {"to accept Field. ", L},
                              {"          ESC ", H}, {"to cancel.", L}};
constexpr Segment kMode8[] = {{"Press ", L}, {kUpDown, H}, {" to select File.         ", L},
                              {"ENTER", H}, {kEnterGlyph, H}, {" to accept.    ", L},
                              {"      ESCAPE ", H}, {"to cancel.", L}};
constexpr Segment kMode9[] = {{"Press ", L}, {"ESCAPE ", H}, {"to Continue.", L}};
constexpr Segment kMode10[] = {{"Press: ", L}, {" F1> ", H}, {"Save File   ", L}, {" F5> ", H},
                               {"Pick Field   ", L}, {" F7> ", H}, {"Pick Function    ", L},
                               {"ESCAPE ", H}, {"to exit.", L}};
constexpr Segment kMode12[] = {{"Press ", L}, {kUpDown, H}, {" to select Function.       ", L},
                               {"ENTER", H}, {kEnterGlyph, H}, {" to accept.   ", L},
                               {"     ESCAPE ", H}, {"to cancel.", L}};
constexpr Segment kMode13[] = {{"ERROR: ", H}, {"Blank Records Not Allowed.", L}};
constexpr Segment kMode14[] = {{"Press: ", L}, {" F1> ", H}, {"Save File                      ", L},
                               {"        ESCAPE ", H}, {"to exit.", L}};

// Modes are found by their number and not by position, because the numbers have gaps (2, 3 and 11
// are unused). A mode with no entry, such as kPromptBlank, gets no segments, so ShowPrompt just
// clears the line.
struct ModeEntry {
  int mode;
  std::span<const Segment> segments;
};
constexpr ModeEntry kModes[] = {
    {kPromptMain, kMode1},          {kPromptPickField, kMode4}, {kPromptAnyKey, kMode5},
    {kPromptPrinting, kMode6},      {kPromptMoveField, kMode7}, {kPromptPickFile, kMode8},
    {kPromptContinue, kMode9},      {kPromptEditor, kMode10},   {kPromptPickFunction, kMode12},
    {kPromptBlankRecord, kMode13},  {kPromptEditHelp, kMode14},
};

// Counts bytes, which equal screen columns because each CP437 glyph is one byte. Text in a
// multi-byte encoding would break both this count and the column steps in WriteSegments.
constexpr std::size_t Width(std::span<const Segment> segments) {
  std::size_t n = 0;
  for (const Segment& s : segments) n += s.text.size();
  return n;
}
static_assert(Width(kMode1) == 80, "the main prompt fills the line");
static_assert(Width(kMode10) <= 80 && Width(kMode7) <= 80 && Width(kMode4) <= 80);

std::span<const Segment> SegmentsOf(int mode) {
  for (const ModeEntry& entry : kModes) {
    if (entry.mode == mode) return entry.segments;
  }
  return {};
}

void ClearRow25() { console::ClearWindow(kRow, 1, kRow, 80); }

// Each segment starts where the one before it ended. Nothing is cut at column 80 here, so a new
// mode line has to fit by its own length.
void WriteSegments(std::span<const Segment> segments) {
  int column = 1;
  for (const Segment& s : segments) {
    console::PutTextAttr(std::string(s.text), 0, kRow, column, s.high ? kPromptHigh : kPromptLow);
    column += static_cast<int>(s.text.size());
  }
}

// A number as BASIC prints it before its trailing blank: a blank (or "-")
// for the sign, then the digits.
std::string SignedNumber(int value) {
  // 53 becomes " 53" and -1 becomes "-1", so one- and two-digit values of either sign keep their
  // digits one column in.
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace

void ShowPrompt(int mode) {
  // Comes before everything else, so a pending message also suppresses the beep and the pause of
  // the blank-record refusal.
  if (state.message_pending) return;
  if (mode == kPromptBlankRecord) console::Beep();
  ClearRow25();
  WriteSegments(SegmentsOf(mode));
  if (mode == kPromptMain) console::SetColor(7, 0);
  // The refusal stays for up to 2 seconds without setting the flag, so the
  // caller's next prompt replaces it at once.
  if (mode == kPromptBlankRecord) console::Pause(2);
}

// The engine takes a 16-bit status, so the value has to fit that range for the number shown and
// the text looked up to agree. For status 53 the result is " 53 " followed by the engine's text.
std::string ErrorMessage(int status) {
  std::string message;
  engine::ErrorText(static_cast<std::int16_t>(status), message);
  return SignedNumber(status) + " " + message;
}

void ShowError(int status) {
  std::string part = ErrorMessage(status);
  // Both pads and cuts: a 20-character message gains 53 blanks and a 90-character one loses its
  // last 17. The part then fills columns 8 to 80 exactly.
  part.resize(kErrorPartWidth, ' ');
  ClearRow25();
  console::PutTextAttr("ERROR: ", 0, kRow, 1, kPromptHigh);
  console::PutTextAttr(part, 0, kRow, 8, kPromptLow);
  state.message_pending = true;
  console::Beep();
}

void ShowNotice(const std::string& text) {
  ClearRow25();
  // Text past column 80 is dropped; a shorter or empty text is written as it is.
  console::PutTextAttr(text.substr(0, 80), 0, kRow, 1, kPromptHigh);
  state.message_pending = true;
  console::Beep();
}

void ShowHint(const std::string& text) {
  state.hint_covered.clear();
  // Row 25 is copied before it is cleared, as 80 pairs of character and attribute (160 bytes).
  // GetKey relies on this layout to put the cells back.
  for (int column = 1; column <= 80; ++column) {
    const console::Cell cell = console::ReadCell(kRow, column);
    state.hint_covered.push_back(static_cast<char>(cell.character));
    state.hint_covered.push_back(static_cast<char>(cell.attribute));
  }
  ClearRow25();
  console::PutTextAttr(text.substr(0, 80), 0, kRow, 1, kPromptHigh);
  state.message_pending = true;  // kept whole until the next key, as a message is
}

void ShowErrorNotice(const std::string& message) {
  ClearRow25();
  console::PutTextAttr("ERROR: ", 0, kRow, 1, kPromptHigh);
  console::PutTextAttr(message.substr(0, 73), 0, kRow, 8, kPromptLow);
  state.message_pending = true;
  console::Beep();
}

// Both overloads end here, so a caller that reads keys by another route would leave a pending
// message or hint in place.
void GetKey(std::string& key, int& code) {
  key = console::ReadKey();
  code = console::KeyCode(key);
  if (state.message_pending) {
    // The flag goes off first, since ShowPrompt returns without clearing the line while it is set.
    state.message_pending = false;
    ShowPrompt(kPromptBlank);
  }
  // Runs after the blanking above, which would otherwise wipe the restored cells. The pair at
  // offset 0 goes to column 1 and the pair at 158 to column 80. Writing the test as at + 1 < size
  // keeps an empty string from wrapping around below zero. The attribute is cast through an
  // unsigned byte because char may be signed, and values from 0x80 up would turn negative.
  for (std::size_t at = 0; at + 1 < state.hint_covered.size(); at += 2) {
    console::PutTextAttr(state.hint_covered.substr(at, 1), 0, kRow, static_cast<int>(at / 2) + 1,
                         static_cast<std::uint8_t>(state.hint_covered[at + 1]));
  }
  // Emptied so that later keys do not paint the old cells over a newer line.
  state.hint_covered.clear();
}

std::string GetKey() {
  std::string key;
  int code = 0;
  GetKey(key, code);
  return key;
}

void NoticeBox(const std::string& heading, int heading_column, const std::string& text, int text_column,
               int snapshot_bytes) {
  // 3000 bytes reach through row 18, well below the shadow on row 13, so a smaller request is
  // raised to that size.
  std::string snapshot(static_cast<std::size_t>(std::max(snapshot_bytes, 3000)), '\0');
  console::SaveScreen(snapshot);
  // The shadow lies one column right of the frame and one row below it. The frame surrounds the
  // interior, at columns 19 and 46 and rows 9 and 12.
  console::FillAttribute(10, 47, 13, 47, 8);
  console::FillAttribute(13, 20, 13, 47, 8);
  console::DrawWindow(20, 10, 45, 11, "", 3, 0, 0, 7, 0);
  console::PutTextAttr(heading, 0, 10, heading_column, console::Attribute(20, 7));
  console::PutTextAttr(text, 0, 11, text_column, console::Attribute(14, 7));
  console::Pause(1);
  console::RestoreScreen(snapshot);
}

}  // namespace shell
