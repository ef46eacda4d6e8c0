// The function pick list of the merge codes.
#include "editor/merge_codes.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "platform/keys.h"
#include "shell/prompt.h"

namespace editor {
namespace {

namespace keys = platform::keys;

// Offers three fixed merge codes in a framed box drawn over the current screen, and builds a
// field's code from a pick list entry. PickMergeFunction saves the screen first, places the box by
// the number and width of the labels, and then redraws and reads a key until Enter or Esc. Both
// exits pass through the one restore at the end, so the saved screen must stay unchanged during
// the loop.
struct MergeFunction {
  std::string_view label;
  std::string_view code;
};

constexpr std::array<MergeFunction, 3> kFunctions = {{
    {" Todays Date   (Month, Day Yr) ", "*#@DATE#*"},
    {" Todays Date   (MM-DD-YY)      ", "*#@MMDDYY#*"},
    {" Current Time  (Hour:Min)      ", "*#@TIME#*"},
}};
// The box takes its width from the first label alone, so a label of another length would leave a
// gap or run over the frame.
static_assert(kFunctions[0].label.size() == 31 && kFunctions[1].label.size() == 31 &&
              kFunctions[2].label.size() == 31);

constexpr std::size_t kSnapshotBytes = 3800;
constexpr int kFrameStyle = 3;
constexpr int kShadow = 8;
constexpr int kEntryColour = 0xF4;      // red on white
constexpr int kHighlightColour = 0x4F;  // white on red

// Geometry for n entries of the label width: centred on column 40 and row
// 12, halves going to the even neighbour (31 wide, 3 entries: column 24,
// row 10).
struct Box {
  int left, top, right, bottom;
};

// The caller passes the doubled value so that halves stay whole numbers: 49 gives 24, 23 gives 12.
// Division truncates towards zero, hence the separate branch that rounds negative values down.
int RoundHalfEven(int twice) {
  // The nearest integer to twice / 2, a half going to the even neighbour.
  const int down = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
  if (twice % 2 == 0) return down;
  return down % 2 == 0 ? down : down + 1;
}

// The edges are inclusive, hence the - 1: width 31 and 3 entries give columns 24 to 54 and rows 10
// to 12.
Box Geometry(int width, int count) {
  Box b;
  b.left = RoundHalfEven(80 - width);
  b.top = RoundHalfEven(24 - count);
  b.right = b.left + width - 1;
  b.bottom = b.top + count - 1;
  return b;
}

// Every row is painted again, which also takes the highlight off the entry that had it before.
void DrawEntries(const Box& b, int highlighted) {
  for (int i = 0; i < static_cast<int>(kFunctions.size()); ++i) {
    console::PutTextAttr(std::string(kFunctions[i].label), 0, b.top + i, b.left,
                         i == highlighted ? kHighlightColour : kEntryColour);
  }
}

}  // namespace

// Blanks inside the name stay. An entry of blanks only gives "*##*".
std::string FieldCode(const std::string& entry) {
  const std::size_t first = entry.find_first_not_of(' ');
  const std::size_t last = entry.find_last_not_of(' ');
  const std::string name = first == std::string::npos ? "" : entry.substr(first, last - first + 1);
  return "*#" + name + "#*";
}

int PickMergeFunction(int request, std::string& code) {
  shell::ShowPrompt(shell::kPromptPickFunction);
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  const int count = static_cast<int>(kFunctions.size());
  const Box b = Geometry(static_cast<int>(kFunctions[0].label.size()), count);
  console::DrawWindow(b.left, b.top, b.right, b.bottom, "", kFrameStyle, 0, 0, 7, 0);
  // FillAttribute takes row before column, DrawWindow column before row. Here the shadow is column
  // 56, rows 10 to 14, then row 14, columns 26 to 56.
  console::FillAttribute(b.top, b.right + 2, b.bottom + 2, b.right + 2, kShadow);
  console::FillAttribute(b.bottom + 2, b.left + 2, b.bottom + 2, b.right + 2, kShadow);
  int highlighted = 0;
  // Esc only has to leave the loop: this value stands and `code` keeps what the caller had in it.
  int result = kPickCancelled;
  for (;;) {
    DrawEntries(b, highlighted);
    const std::string key = console::ReadKey();
    if (key == keys::kUp) {
      highlighted = highlighted == 0 ? count - 1 : highlighted - 1;
    } else if (key == keys::kDown) {
      highlighted = highlighted == count - 1 ? 0 : highlighted + 1;
    } else if (key == keys::kEnter) {
      code = std::string(kFunctions[highlighted].code);
      result = request;
      break;
    } else if (key == keys::kEsc) {
      break;
    }
  }
  console::RestoreScreen(snapshot);
  return result;
}

}  // namespace editor
