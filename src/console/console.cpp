// Text screen, window and keyboard primitives over the cell model.
#include "console/console.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace console {
namespace {

using platform::kColumns;
using platform::kRows;
using platform::kScreenBytes;
using Page = std::array<std::uint8_t, kScreenBytes>;

constexpr int kHiddenPages = 3;            // display pages 1-3
constexpr std::uint8_t kWindowBlank = 0x17;  // light grey on blue
constexpr std::int64_t kPollRefreshMs = 33;  // about 30 refreshes a second
constexpr int kIdleMs = 1000;                 // no key for this long: the keyboard is idle

// State behind the printer, the hidden pages and the keyboard, kept in one object so that
// ResetConsole can replace it whole. The visible page and the cursor are not here but in
// platform::screen.
struct ConsoleState {
  std::uint8_t attribute = platform::kDefaultAttribute;
  bool just_wrapped = false;  // the last printed character filled column 80
  bool insert_lock = false;
  std::array<Page, kHiddenPages> hidden{};
  // Starts one interval in the past, so the first PollKey without a key refreshes even at time 0.
  std::int64_t last_poll_refresh = -kPollRefreshMs;
  // Not owned: SetTypingCodePage stores the address of the caller's page, which must outlive its
  // use here.
  const platform::CodePage* typing_page = nullptr;  // nullptr: CP437
  void (*idle_work)() = nullptr;  // to run once when the keyboard is idle
};

ConsoleState state;
const platform::CodePage kScreenPage = platform::Cp437Page();

// Frame characters: top-left, horizontal, top-right, vertical, bottom-left,
// bottom-right, by style (style 0 blanks the ring).
struct FrameChars {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};
constexpr std::array<FrameChars, 5> kFrames = {{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
    {214, 196, 183, 186, 211, 189},
    {213, 205, 184, 179, 212, 190},
}};

// The memory of a display page, nullptr for pages that do not exist.
std::uint8_t* PageBytes(int page) {
  if (page == 0) return platform::screen.bytes.data();
  if (page >= 1 && page <= kHiddenPages) return state.hidden[page - 1].data();
  return nullptr;
}

// Sets the character the placeholder of cell `cell` (0..1999) stands for;
// only the screen itself carries such characters, never a hidden page.
void Carry(const std::uint8_t* bytes, std::size_t cell, char32_t character) {
  if (bytes == platform::screen.bytes.data()) platform::screen.characters[cell] = character;
}

// Off-screen cells are dropped silently, so frames and shadows may hang over the edge of the
// screen. On the visible page writing also clears the character carried for the cell; otherwise an
// old one could reappear when the cell holds a placeholder again.
void PutCell(std::uint8_t* bytes, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  if (!platform::OnScreen(row, column)) return;
  const std::size_t at = platform::CellOffset(row, column);
  bytes[at] = ch;
  bytes[at + 1] = attr;
  Carry(bytes, at / 2, 0);
}

void SetAttr(std::uint8_t* bytes, int row, int column, std::uint8_t attr) {
  if (platform::OnScreen(row, column)) bytes[platform::CellOffset(row, column) + 1] = attr;
}

// The linear cell index (0..1999) of (row, column), or -1 off the screen.
int CellIndex(int row, int column) {
  // Rows and columns count from 1: (1, 1) is 0, (2, 1) is 80 and (25, 80) is 1999.
  return platform::OnScreen(row, column) ? (row - 1) * kColumns + (column - 1) : -1;
}

void PutBlanks(std::uint8_t* bytes, int row, int from, int to, std::uint8_t attr) {
  for (int c = from; c <= to; ++c) PutCell(bytes, row, c, ' ', attr);
}

// One drawing of a window: frame, blank interior and title.
void DrawFrame(std::uint8_t* bytes, int left, int top, int right, int bottom, const std::string& title,
               const FrameChars& f, std::uint8_t attr) {
  PutCell(bytes, top - 1, left - 1, f.top_left, attr);
  PutCell(bytes, top - 1, right + 1, f.top_right, attr);
  PutCell(bytes, bottom + 1, left - 1, f.bottom_left, attr);
  PutCell(bytes, bottom + 1, right + 1, f.bottom_right, attr);
  for (int c = left; c <= right; ++c) {
    PutCell(bytes, top - 1, c, f.horizontal, attr);
    PutCell(bytes, bottom + 1, c, f.horizontal, attr);
  }
  for (int r = top; r <= bottom; ++r) {
    PutCell(bytes, r, left - 1, f.vertical, attr);
    PutBlanks(bytes, r, left, right, attr);
    PutCell(bytes, r, right + 1, f.vertical, attr);
  }
  const int width = right - left + 1;
  // The title needs its two brackets and still has to leave a cell of the border free: a width of
  // 10 takes up to 7 characters. A longer one is left out, not cut, which also keeps it off the
  // first narrow drawings of a growing window.
  if (!title.empty() && static_cast<int>(title.size()) + 2 < width) {
    const std::string shown = "[" + title + "]";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      PutCell(bytes, top - 1, left + static_cast<int>(i), static_cast<std::uint8_t>(shown[i]), attr);
    }
  }
}

// Two blank cells left of each interior row and the bottom border, and a
// strip as wide as the frame under it, in the shadow attribute.
void DrawShadow(std::uint8_t* bytes, int left, int top, int right, int bottom, std::uint8_t attr) {
  // With left 10 and right 20 the frame spans columns 9 to 21 and the strip below it columns 7 to
  // 19: 13 cells each, moved two to the left.
  for (int r = top; r <= bottom + 1; ++r) PutBlanks(bytes, r, left - 3, left - 2, attr);
  PutBlanks(bytes, bottom + 2, left - 3, right - 1, attr);
}

void ShowStepIfScreen(int page) {
  if (page == 0) platform::Current().PresentStep(platform::screen);
}

// The window grows from its centre: three columns and one row a side per
// drawing until it has its full size.
void DrawGrowing(std::uint8_t* bytes, int page, int left, int top, int right, int bottom,
                 const std::string& title, const FrameChars& f, std::uint8_t attr) {
  // Both sides start near the middle and are clamped to the final edges, so the direction that
  // arrives first waits for the other. For columns 10 to 30 the left edge starts at 20 and goes
  // 17, 14, 11, 10. Each drawing blanks its interior and so covers the frame before it. The loop
  // tests last, so even a window of one cell is drawn once.
  int l = left + (right - left) / 2;
  int r = right - (right - left) / 2;
  int t = top + (bottom - top) / 2;
  int b = bottom - (bottom - top) / 2;
  do {
    l = std::max(left, l - 3);
    r = std::min(right, r + 3);
    t = std::max(top, t - 1);
    b = std::min(bottom, b + 1);
    DrawFrame(bytes, l, t, r, b, title, f, attr);
    ShowStepIfScreen(page);
  } while (l != left || r != right || t != top || b != bottom);
}

// Moves the printer's cursor on by one cell after a character was written.
void AdvanceCursor() {
  platform::Cursor& c = platform::screen.cursor;
  state.just_wrapped = false;
  // Past column 80 the cursor goes to column 1 of the next row. On row 25 it stays on that row:
  // the screen does not scroll and further text overwrites it.
  if (++c.column > kColumns) {
    c.column = 1;
    c.row = std::min(c.row + 1, kRows);
    state.just_wrapped = true;
  }
}

void NewLine() {
  platform::Cursor& c = platform::screen.cursor;
  c.column = 1;
  c.row = std::min(c.row + 1, kRows);
  state.just_wrapped = false;
}

struct Rect {
  int top, left, bottom, right;
};

// A rectangle wholly off the screen comes out empty, its first row or column greater than its
// last; plain loops over it then do nothing, but the scrollers must test for it first.
Rect ClipRect(int top, int left, int bottom, int right) {
  return {std::max(top, 1), std::max(left, 1), std::min(bottom, kRows), std::min(right, kColumns)};
}

void CopyRowPart(int to_row, int from_row, int left, int right) {
  std::uint8_t* bytes = platform::screen.bytes.data();
  // The end is two bytes past the last cell's offset, as a cell is character and attribute. The
  // carried characters must move with the cells, or a placeholder would show the character of
  // another row.
  std::copy(bytes + platform::CellOffset(from_row, left), bytes + platform::CellOffset(from_row, right) + 2,
            bytes + platform::CellOffset(to_row, left));
  char32_t* carried = platform::screen.characters.data();
  std::copy(carried + platform::CellOffset(from_row, left) / 2, carried + platform::CellOffset(from_row, right) / 2 + 1,
            carried + platform::CellOffset(to_row, left) / 2);
}

// Snapshots. The first N bytes are the screen's, as the caller sized them;
// when some of those cells carry characters beyond CP437, a tail follows:
// six bytes per such cell (cell number, two bytes, and the character, four
// bytes, both low byte first), then N in two bytes and kCarriedMark.
constexpr std::string_view kCarriedMark = "\xFF" "CC" "\xFF";
constexpr std::size_t kCarriedEntry = 6;

std::uint32_t LowFirst(const std::string& text, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = value << 8 | static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(k)]);
  return value;
}

void AppendLowFirst(std::string& text, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) text.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

// The screen bytes a snapshot holds: N of a snapshot with a tail, else its
// size (at most 4000).
std::size_t SnapshotBytes(const std::string& snapshot) {
  const std::size_t size = snapshot.size();
  const std::size_t fixed = kCarriedMark.size() + 2;
  // The mark alone proves little, as the last cells of a plain snapshot could hold the same bytes;
  // N must also fit and leave a whole number of entries. With one carried cell the size is 4000 +
  // 6 + 2 + 4 = 4012, and 4012 - 6 - 4000 leaves the 6 bytes of one entry.
  if (size >= fixed && std::string_view(snapshot).substr(size - kCarriedMark.size()) == kCarriedMark) {
    const std::size_t n = LowFirst(snapshot, size - fixed, 2);
    // The test n + fixed <= size comes before the remainder, since the unsigned subtraction would
    // wrap around for a larger n.
    if (n <= kScreenBytes && n + fixed <= size && (size - fixed - n) % kCarriedEntry == 0) return n;
  }
  return std::min(size, kScreenBytes);
}

}  // namespace

// ---- printer ---------------------------------------------------------------

std::uint8_t Attribute(int fg, int bg) {
  // Foregrounds 16 to 31 are the colours 0 to 15 blinking: 7 on 1 gives 0x17, 31 on 1 gives 0x9F.
  const int blink = (fg >= 16 && fg <= 31) ? 0x80 : 0;
  return static_cast<std::uint8_t>(((bg * 16) + (fg & 0x0F)) | blink);
}

void SetColor(int fg, int bg) { state.attribute = Attribute(fg, bg); }

void Locate(int row, int column) {
  platform::screen.cursor.row = std::clamp(row, 1, kRows);
  platform::screen.cursor.column = std::clamp(column, 1, kColumns);
  state.just_wrapped = false;
}

void Locate(int row, int column, int visible) {
  Locate(row, column);
  platform::screen.cursor.visible = visible != 0;
}

void Locate(int row, int column, int visible, int start, int stop) {
  Locate(row, column, visible);
  platform::screen.cursor.start = start;
  platform::screen.cursor.stop = stop;
}

void PrintText(const std::string& text) {
  for (char ch : text) {
    const platform::Cursor& c = platform::screen.cursor;
    PutCell(platform::screen.bytes.data(), c.row, c.column, static_cast<std::uint8_t>(ch), state.attribute);
    AdvanceCursor();
  }
}

void PrintLine(const std::string& text) {
  PrintText(text);
  // Text that ends exactly in column 80 has already moved the cursor on; another line break would
  // leave an empty row. Empty text breaks the line regardless, because the flag may still stem
  // from an earlier PrintText.
  if (text.empty() || !state.just_wrapped) NewLine();
  state.just_wrapped = false;
}

void PrintNumber(int value) {
  // Widened before the sign is turned, since the smallest int has no positive counterpart. 5
  // prints as " 5 " and -5 as "-5 ".
  const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
  PrintText((value < 0 ? "-" : " ") + digits + " ");
}

void ClearScreen() {
  std::uint8_t* bytes = platform::screen.bytes.data();
  for (int r = 1; r <= kRows; ++r) PutBlanks(bytes, r, 1, kColumns, state.attribute);
  Locate(1, 1);
}

void Beep() { platform::Current().Bell(); }

// ---- direct cell operations ------------------------------------------------

void InitConsole() {
  // Nothing to switch: the display is always the 80 x 25 colour text mode
  // on page 0 here, and no adapter needs its writes timed to the retrace.
}

void SaveScreen(std::string& snapshot) {
  // The caller's string size chooses how much is saved: 160 bytes are the first two rows, an empty
  // string saves nothing. A snapshot used again may still have a tail, so its size is taken from
  // there and the tail cut off; otherwise the snapshot would grow.
  const std::size_t n = SnapshotBytes(snapshot);
  snapshot.resize(n);
  std::copy_n(platform::screen.bytes.begin(), n, snapshot.begin());
  bool carried = false;
  for (std::size_t cell = 0; 2 * cell < n; ++cell) {
    const char32_t ch = platform::screen.characters[cell];
    // A carried character counts only while its cell still holds the placeholder; a cell
    // overwritten since then shows its own byte.
    if (ch == 0 || platform::screen.bytes[2 * cell] != platform::kPlaceholderCell) continue;
    AppendLowFirst(snapshot, static_cast<std::uint32_t>(cell), 2);
    AppendLowFirst(snapshot, static_cast<std::uint32_t>(ch), 4);
    carried = true;
  }
  if (!carried) return;
  AppendLowFirst(snapshot, static_cast<std::uint32_t>(n), 2);
  snapshot += kCarriedMark;
}

void RestoreScreen(const std::string& snapshot) {
  const std::size_t n = SnapshotBytes(snapshot);
  std::copy_n(snapshot.begin(), n, platform::screen.bytes.begin());
  // All restored cells lose their present characters first, since the tail lists only cells that
  // carry one. An odd n ends in half a cell, which is counted as a whole one.
  std::fill_n(platform::screen.characters.begin(), (n + 1) / 2, 0);
  const std::size_t end = snapshot.size() > n ? snapshot.size() - kCarriedMark.size() - 2 : n;
  for (std::size_t at = n; at + kCarriedEntry <= end; at += kCarriedEntry) {
    const std::size_t cell = LowFirst(snapshot, at, 2);
    if (cell < platform::kCells) platform::screen.characters[cell] = LowFirst(snapshot, at + 2, 4);
  }
}

void DrawWindow(int left, int top, int right, int bottom, const std::string& title, int style,
                int effect, int fg, int bg, int page) {
  std::uint8_t* bytes = PageBytes(page);
  if (bytes == nullptr) return;
  const std::uint8_t attr = Attribute(fg, bg);
  const FrameChars& frame = kFrames[std::clamp(style, 0, 4)];
  // Effect 0 draws at once, 1 grows, 2 adds a shadow, 3 and above do both.
  const bool grows = (effect & 1) != 0 || effect >= 3;
  if (grows) {
    DrawGrowing(bytes, page, left, top, right, bottom, title, frame, attr);
  } else {
    DrawFrame(bytes, left, top, right, bottom, title, frame, attr);
  }
  if (effect >= 2) DrawShadow(bytes, left, top, right, bottom, Attribute(fg, 0));
}

void FillAttribute(int top, int left, int bottom, int right, int attribute) {
  const Rect r = ClipRect(top, left, bottom, right);
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int c = r.left; c <= r.right; ++c) {
      SetAttr(platform::screen.bytes.data(), row, c, static_cast<std::uint8_t>(attribute));
    }
  }
}

// Changes characters but keeps the colours, and leaves the cursor where it is. Text runs on past
// column 80 into the next row and is cut after the last cell of the screen.
void PutText(const std::string& text, int row, int column) {
  int cell = CellIndex(row, column);
  if (cell < 0) return;
  for (std::size_t i = 0; i < text.size() && cell < kRows * kColumns; ++i, ++cell) {
    platform::screen.bytes[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(text[i]);
    platform::screen.characters[static_cast<std::size_t>(cell)] = 0;
  }
}

void PutTextAttr(const std::string& text, int page, int row, int column, int attribute) {
  std::uint8_t* bytes = PageBytes(page);
  int cell = CellIndex(row, column);
  if (bytes == nullptr || cell < 0) return;
  for (std::size_t i = 0; i < text.size() && cell < kRows * kColumns; ++i, ++cell) {
    bytes[static_cast<std::size_t>(cell) * 2] = static_cast<std::uint8_t>(text[i]);
    bytes[static_cast<std::size_t>(cell) * 2 + 1] = static_cast<std::uint8_t>(attribute);
    Carry(bytes, static_cast<std::size_t>(cell), 0);
  }
}

void PutShownAttr(const platform::ShownCells& shown, int row, int column, int attribute) {
  int cell = CellIndex(row, column);
  if (cell < 0) return;
  for (std::size_t i = 0; i < shown.cells.size() && cell < kRows * kColumns; ++i, ++cell) {
    const auto at = static_cast<std::size_t>(cell);
    platform::screen.bytes[at * 2] = static_cast<std::uint8_t>(shown.cells[i]);
    platform::screen.bytes[at * 2 + 1] = static_cast<std::uint8_t>(attribute);
    platform::screen.characters[at] = i < shown.characters.size() ? shown.characters[i] : 0;
  }
}

void PaintAttr(int page, int row, int column, int attribute, int count) {
  std::uint8_t* bytes = PageBytes(page);
  int cell = CellIndex(row, column);
  if (bytes == nullptr || cell < 0) return;
  for (int i = 0; i < count && cell < kRows * kColumns; ++i, ++cell) {
    bytes[static_cast<std::size_t>(cell) * 2 + 1] = static_cast<std::uint8_t>(attribute);
  }
}

Cell ReadCell(int row, int column) {
  return {platform::CharAt(row, column), platform::AttrAt(row, column)};
}

void ReadText(std::string& buffer, int page, int row, int column, int count) {
  const std::uint8_t* bytes = PageBytes(page);
  int cell = CellIndex(row, column);
  if (bytes == nullptr || cell < 0) return;
  // The buffer is not enlarged, so its size limits the count as well. A negative count becomes 0
  // before the cast, which would otherwise turn it into a huge number.
  const std::size_t n = std::min(buffer.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t i = 0; i < n && cell < kRows * kColumns; ++i, ++cell) {
    buffer[i] = static_cast<char>(bytes[static_cast<std::size_t>(cell) * 2]);
  }
}

void ClearWindow(int top, int left, int bottom, int right) {
  const Rect r = ClipRect(top, left, bottom, right);
  for (int row = r.top; row <= r.bottom; ++row) {
    PutBlanks(platform::screen.bytes.data(), row, r.left, r.right, kWindowBlank);
  }
}

void ScrollUp(int top, int left, int bottom, int right) {
  const Rect r = ClipRect(top, left, bottom, right);
  if (r.top > r.bottom || r.left > r.right) return;
  // From the top down, so each row is read before it is overwritten; ScrollDown goes the other way
  // for the same reason.
  for (int row = r.top; row < r.bottom; ++row) CopyRowPart(row, row + 1, r.left, r.right);
  PutBlanks(platform::screen.bytes.data(), r.bottom, r.left, r.right, kWindowBlank);
}

void ScrollDown(int top, int left, int bottom, int right) {
  const Rect r = ClipRect(top, left, bottom, right);
  if (r.top > r.bottom || r.left > r.right) return;
  for (int row = r.bottom; row > r.top; --row) CopyRowPart(row, row - 1, r.left, r.right);
  PutBlanks(platform::screen.bytes.data(), r.top, r.left, r.right, kWindowBlank);
}

// ---- keyboard --------------------------------------------------------------

namespace {

// Runs the idle work when no key comes for a moment.
void RunWhenIdle(platform::Backend& backend) {
  // Without pending work the function returns at once and no time is lost waiting. A key within
  // the second, or a request to quit, leaves the work for a later ReadKey.
  if (state.idle_work == nullptr || backend.WaitKey(kIdleMs) || platform::QuitRequested()) return;
  void (*work)() = state.idle_work;
  // Cleared before the call, so the work runs once and may itself set new work through WhenIdle.
  state.idle_work = nullptr;
  work();
}

}  // namespace

std::string ReadKey() {
  platform::Backend& backend = platform::Current();
  backend.Present(platform::screen);
  RunWhenIdle(backend);
  std::string key = backend.ReadKey();
  while (!platform::KeyInCodePage(key, TypingCodePage())) {
    Beep();
    key = backend.ReadKey();
  }
  // Toggled here and not in PollKey, which only peeks: an Ins seen there stays queued and counts
  // when ReadKey takes it.
  if (key == platform::keys::kIns) state.insert_lock = !state.insert_lock;
  return key;
}

std::string PollKey() {
  platform::Backend& backend = platform::Current();
  std::string key = backend.PeekKey();
  while (!key.empty() && !platform::KeyInCodePage(key, TypingCodePage())) {
    Beep();
    // Takes the refused key off the queue; a further peek would otherwise return the same key and
    // the loop would not end.
    backend.ReadKey();
    key = backend.PeekKey();
  }
  if (key.empty()) {
    const std::int64_t now = backend.Milliseconds();
    if (now - state.last_poll_refresh >= kPollRefreshMs) {
      backend.Present(platform::screen);
      state.last_poll_refresh = now;
    }
  }
  return key;
}

void Pause(int seconds) {
  platform::Backend& backend = platform::Current();
  backend.Present(platform::screen);
  if (seconds <= 0) {
    backend.WaitKey(-1);
    return;
  }
  const std::int64_t end = backend.Milliseconds() + static_cast<std::int64_t>(seconds) * 1000;
  // The time left is worked out anew after each wait, so a wait that ends early without a key goes
  // on until the end, not for the full time again.
  for (std::int64_t left = end - backend.Milliseconds(); left > 0; left = end - backend.Milliseconds()) {
    if (backend.WaitKey(static_cast<int>(left)) || platform::QuitRequested()) return;
  }
}

int KeyCode(const std::string& key) { return platform::keys::KeyCode(key); }
bool IsExtended(const std::string& key) { return platform::keys::IsExtended(key); }

const platform::CodePage& TypingCodePage() { return state.typing_page ? *state.typing_page : kScreenPage; }
void SetTypingCodePage(const platform::CodePage& page) { state.typing_page = &page; }

bool InsertLock() { return state.insert_lock; }
void SetInsertLock(bool on) { state.insert_lock = on; }

void Refresh() { platform::Current().Present(platform::screen); }

// There is one slot: a second call replaces work not yet run, and nullptr cancels it.
void WhenIdle(void (*work)()) { state.idle_work = work; }

void ResetConsole() { state = ConsoleState{}; }

}  // namespace console
