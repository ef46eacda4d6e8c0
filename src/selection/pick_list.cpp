// The field pick list.
#include "selection/pick_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "console/console.h"
#include "platform/keys.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/criteria.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace selection {
namespace {

// Builds a list of fields from the browse column order, then alternates between drawing the
// entries and handling one key until a field is picked or Esc is pressed. PickField owns the
// PickList and hands it to the drawing and movement helpers, which keep the highlight inside the
// visible rows. The compiled selection is dropped before the list appears, so a cancelled pick
// loses it too.
constexpr std::size_t kSnapshotBytes = 4000;
constexpr int kLeft = 34;
constexpr int kRight = 45;
constexpr int kMaxVisible = 11;      // shown when more than 10 fields are listed
constexpr int kItem = 0xF4;          // red on bright white
constexpr int kHighlight = 0x4F;     // bright white on red
constexpr int kShadow = 8;

using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
using platform::key_codes::kUp;
using platform::key_codes::kDown;

// Between steps, first <= chosen < first + visible <= fields.size(). DrawEntries and PickField
// index fields unchecked and rely on this.
struct PickList {
  std::vector<int> fields;  // field numbers in column order
  int visible = 0;          // rows shown
  int top_row = 0;          // screen row of the first visible entry
  int first = 0;            // index of the first visible entry
  int chosen = 0;           // index of the highlighted entry
};

std::vector<int> ListedFields() {
  std::vector<int> fields;
  const int count = std::clamp<int>(shell::state.field_count, 0, records::kMaxFields);
  for (int position = 1; position <= count; ++position) {
    const int field = records::field_table.entries[static_cast<std::size_t>(position)].display_position;
    // A value outside 1 to count names no field of the open database, so it is dropped before
    // serving as an index.
    if (field < 1 || field > count) continue;
    if (records::field_table.entries[static_cast<std::size_t>(field)].type != "M") fields.push_back(field);
  }
  return fields;
}

// Forgets the compiled selection and starts the next fill at the current
// browse row.
void DiscardSelection() {
  const records::BrowseRow& row = records::browse.rows[static_cast<std::size_t>(records::browse.cursor)];
  state.start_key = row.key;
  state.start_recno = row.recno;
  state.code.clear();
}

void DrawFrame(const PickList& list) {
  const int bottom = list.top_row + list.visible - 1;
  console::DrawWindow(kLeft, list.top_row, kRight, bottom, "", 1, 0, 4, 15, 0);
  console::FillAttribute(list.top_row, kRight + 2, bottom + 2, kRight + 2, kShadow);
  console::FillAttribute(bottom + 2, kLeft + 2, bottom + 2, kRight + 2, kShadow);
}

void DrawEntries(const PickList& list) {
  for (int i = 0; i < list.visible; ++i) {
    const int index = list.first + i;
    const int attribute = index == list.chosen ? kHighlight : kItem;
    console::PutTextAttr(PickEntryText(list.fields[static_cast<std::size_t>(index)]), 0, list.top_row + i, kLeft,
                         attribute);
  }
}

int LastIndex(const PickList& list) { return static_cast<int>(list.fields.size()) - 1; }

void MoveUp(PickList& list) {
  if (list.chosen == 0) {
    list.chosen = LastIndex(list);
    // With 15 fields and 11 visible, chosen becomes 14 and first 4, putting the last entry on the
    // bottom row.
    list.first = LastIndex(list) + 1 - list.visible;
    return;
  }
  --list.chosen;
  list.first = std::min(list.first, list.chosen);
}

void MoveDown(PickList& list) {
  if (list.chosen == LastIndex(list)) {
    list.chosen = 0;
    list.first = 0;
    return;
  }
  ++list.chosen;
  // With 11 visible and first at 0, stepping to index 11 scrolls the list by one.
  if (list.chosen >= list.first + list.visible) ++list.first;
}

}  // namespace

std::string PickEntryText(int field) {
  std::string name = records::field_table.entries[static_cast<std::size_t>(field)].name;
  // Pads short names and cuts long ones, so a redrawn entry fully covers the one before it.
  name.resize(records::kNameWidth, ' ');
  return " " + name + " ";
}

int PickField(int mode, std::string& picked) {
  DiscardSelection();
  shell::ShowPrompt(shell::kPromptPickField);
  std::string snapshot(kSnapshotBytes, '\0');
  // Saved after the prompt is shown, so a restore leaves the prompt on the screen.
  console::SaveScreen(snapshot);

  PickList list;
  list.fields = ListedFields();
  // Movement and Enter need at least one entry; a database with only memo fields stops here.
  if (list.fields.empty()) {
    console::RestoreScreen(snapshot);
    return kPickCancelled;
  }
  const int listed = static_cast<int>(list.fields.size());
  list.visible = listed > 10 ? kMaxVisible : listed;
  // Halves round to even in the default rounding mode: 11 rows give 6.5 and start at row 6, 5 rows
  // give 9.5 and start at row 10.
  list.top_row = static_cast<int>(std::nearbyint(12.0 - list.visible / 2.0));
  DrawFrame(list);
  while (true) {
    DrawEntries(list);
    std::string key;
    int code = 0;
    shell::GetKey(key, code);
    // Extended keys end their round here, so Esc and Enter are matched only against plain keys.
    if (console::IsExtended(key)) {
      if (code == kUp) MoveUp(list);
      if (code == kDown) MoveDown(list);
      continue;
    }
    if (code == kEsc) {
      console::RestoreScreen(snapshot);
      return kPickCancelled;
    }
    if (code != kEnter) continue;
    const int field = list.fields[static_cast<std::size_t>(list.chosen)];
    if (mode == kPickSelection && !RunCriteriaEntry(field)) continue;
    picked = PickEntryText(field);
    if (mode == kPickEditor) {
      console::RestoreScreen(snapshot);
      return mode;
    }
    // Memo fields are not counted: if the second column is a memo, picking the third returns 2.
    return list.chosen + 1;
  }
}

}  // namespace selection
