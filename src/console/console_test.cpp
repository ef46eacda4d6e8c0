// Console primitives on the headless backend: cells and attributes read
// back from the model.
#include "console/console.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/test_backend.h"

namespace {

using platform::AttrAt;
using platform::CharAt;
using platform::TextAt;

// Drives the console calls against a simulated machine and checks what they leave behind, in the
// screen model, in returned keys or in the headless record of beeps and elapsed time. The fixture
// first puts three separate layers back to their start: the backend with its scripted keys and
// clock, the shared screen, and the console's own colour, hidden pages, Insert lock and typing
// page. ResetConsole leaves the screen model alone, so ResetScreen has to be called as well.
// Screen tests then draw and read cells back, while keyboard tests queue keys before the call that
// consumes them.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetScreen();
    console::ResetConsole();
  }
};

TEST_F(ConsoleTest, WindowTwoTwoSeventyNineThreeCoversRowsOneToFour) {
  console::ClearScreen();
  // The coordinates name the interior, and the frame lies one cell outside it: columns 2..79 and
  // rows 2..3 give a frame over columns 1..80 and rows 1..4. Yellow on blue is 1 * 16 + 14 = 0x1E.
  console::DrawWindow(2, 2, 79, 3, "", 1, 0, 14, 1, 0);
  const std::uint8_t attr = 0x1E;
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(AttrAt(row, col), attr) << row << "," << col;
    }
  }
  EXPECT_EQ(CharAt(1, 1), 218);
  EXPECT_EQ(CharAt(1, 2), 196);
  EXPECT_EQ(CharAt(1, 80), 191);
  EXPECT_EQ(CharAt(2, 1), 179);
  EXPECT_EQ(CharAt(3, 80), 179);
  EXPECT_EQ(CharAt(2, 40), ' ');
  EXPECT_EQ(CharAt(4, 1), 192);
  EXPECT_EQ(CharAt(4, 79), 196);
  EXPECT_EQ(CharAt(4, 80), 217);
  // Row 5 is the first row below the frame; with effect 0 there is no shadow, so it keeps what
  // ClearScreen wrote in the reset colours.
  EXPECT_EQ(AttrAt(5, 1), platform::kDefaultAttribute);
}

TEST_F(ConsoleTest, FrameStyles) {
  struct Case {
    int style;
    std::uint8_t tl, h, tr, v, bl, br;
  };
  // The numbers are CP437 line-drawing codes. Style 9 repeats the row of style 4 because higher
  // styles fall back to that frame.
  const Case cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},       {1, 218, 196, 191, 179, 192, 217},
      {2, 201, 205, 187, 186, 200, 188},       {3, 214, 196, 183, 186, 211, 189},
      {4, 213, 205, 184, 179, 212, 190},       {9, 213, 205, 184, 179, 212, 190},
  };
  for (const Case& c : cases) {
    // A fresh screen for each style keeps the previous frame from satisfying the checks. Style 0
    // draws blanks, so for it only the attribute 0x4F tells the ring from an empty screen.
    platform::ResetScreen();
    console::DrawWindow(10, 5, 20, 8, "", c.style, 0, 15, 4, 0);
    EXPECT_EQ(CharAt(4, 9), c.tl) << "style " << c.style;
    EXPECT_EQ(CharAt(4, 15), c.h) << "style " << c.style;
    EXPECT_EQ(CharAt(4, 21), c.tr) << "style " << c.style;
    EXPECT_EQ(CharAt(6, 9), c.v) << "style " << c.style;
    EXPECT_EQ(CharAt(9, 9), c.bl) << "style " << c.style;
    EXPECT_EQ(CharAt(9, 21), c.br) << "style " << c.style;
    EXPECT_EQ(AttrAt(9, 21), 0x4F) << "style " << c.style;
  }
}

TEST_F(ConsoleTest, TitleShownOnlyWhenShorterThanWidthLessTwo) {
  // Interior width 11: a title of 8 fits, one of 9 (width - 2) does not.
  console::DrawWindow(10, 5, 20, 8, "ABCDEFGH", 2, 0, 7, 1, 0);
  // The brackets add two cells, so "[ABCDEFGH]" takes columns 10..19 and one border character is
  // left at column 20 before the corner at 21.
  EXPECT_EQ(TextAt(4, 9, 12), "\xC9[ABCDEFGH]\xCD");
  console::DrawWindow(10, 5, 20, 8, "ABCDEFGHI", 2, 0, 7, 1, 0);
  EXPECT_EQ(TextAt(4, 9, 13), "\xC9" + std::string(11, '\xCD') + "\xBB");
}

TEST_F(ConsoleTest, ShadowBesideAndBelowTheFrame) {
  // The frame covers columns 9..21 and rows 4..9. Its shadow is the same rectangle moved two
  // columns left and one row down, so what shows is columns 7..8 on rows 5..9 and columns 7..19 on
  // row 10.
  console::DrawWindow(10, 5, 20, 8, "", 1, 2, 14, 1, 0);
  const std::uint8_t shadow = 0x0E;  // the foreground on black
  for (int row = 5; row <= 9; ++row) {
    EXPECT_EQ(AttrAt(row, 7), shadow) << row;
    EXPECT_EQ(AttrAt(row, 8), shadow) << row;
    EXPECT_EQ(AttrAt(row, 6), platform::kDefaultAttribute) << row;
  }
  EXPECT_EQ(AttrAt(4, 7), platform::kDefaultAttribute);
  for (int col = 7; col <= 19; ++col) EXPECT_EQ(AttrAt(10, col), shadow) << col;
  EXPECT_EQ(AttrAt(10, 20), platform::kDefaultAttribute);
}

TEST_F(ConsoleTest, GrowingWindowEndsAsThePlainOne) {
  // Effect 3 has bit 0 set and is also at least 2, so the window grows and gets a shadow; effect 2
  // gives the shadow alone. The intermediate frames must leave no trace in the final bytes.
  console::DrawWindow(10, 5, 60, 15, "Grow", 2, 3, 15, 1, 0);
  const platform::Screen grown = platform::screen;
  platform::ResetScreen();
  console::DrawWindow(10, 5, 60, 15, "Grow", 2, 2, 15, 1, 0);
  EXPECT_EQ(grown.bytes, platform::screen.bytes);
}

// Keeps every step of a growing window; the rest is the headless backend.
class StepRecorder final : public platform::testing::HeadlessRelay {
 public:
  std::vector<platform::Screen> steps;

  // Stores a copy, since the same screen model is drawn over by the next step.
  void PresentStep(const platform::Screen& s) override { steps.push_back(s); }
};

TEST_F(ConsoleTest, GrowingWindowStartsAtItsCentreAndGainsThreeColumnsAndARowASide) {
  StepRecorder recorder;
  platform::SetBackend(&recorder);
  // Interior 10..60 x 5..15: its centre is column 35, row 10. Each drawing
  // moves the sides out by 3 columns and 1 row until they reach the frame's
  // own place (rows after 5 drawings, columns after 9).
  console::DrawWindow(10, 5, 60, 15, "", 2, 1, 15, 1, 0);
  // Detaches the recorder before the first assertion: a failing ASSERT returns from the test at
  // once, and the backend pointer would then refer to a destroyed local.
  platform::SetBackend(nullptr);
  struct Step {
    int left, top, right, bottom;
  };
  const Step expected[] = {{32, 9, 38, 11},  {29, 8, 41, 12},  {26, 7, 44, 13},
                           {23, 6, 47, 14},  {20, 5, 50, 15},  {17, 5, 53, 15},
                           {14, 5, 56, 15},  {11, 5, 59, 15},  {10, 5, 60, 15}};
  // An ASSERT rather than an EXPECT, because the loop below indexes the recorded steps by the
  // expected count.
  ASSERT_EQ(recorder.steps.size(), std::size(expected));
  for (std::size_t n = 0; n < std::size(expected); ++n) {
    SCOPED_TRACE(n);
    const platform::Screen& s = recorder.steps[n];
    const Step& e = expected[n];
    const auto at = [&](int row, int column) { return s.bytes[platform::CellOffset(row, column)]; };
    EXPECT_EQ(at(e.top - 1, e.left - 1), 201);
    EXPECT_EQ(at(e.bottom + 1, e.right + 1), 188);
    EXPECT_EQ(at(e.top, e.left - 1), 186);
    // The frame's left side stands at left - 1, and the next step puts it three columns further
    // out. In the first step it is at column 31, so column 28 must still be blank.
    if (e.left > 10) {
      EXPECT_EQ(at(e.top - 1, e.left - 4), ' ');  // not reached yet
    }
  }
  EXPECT_EQ(CharAt(4, 9), 201);
}

TEST_F(ConsoleTest, SnapshotOfOneRowRestoresRowOneOnly) {
  console::SetColor(7, 1);
  console::ClearScreen();
  // The length of the string decides how much is saved: 80 cells of two bytes, character and
  // attribute, make 160 bytes, which is exactly row 1.
  std::string snapshot(160, '\0');
  console::SaveScreen(snapshot);
  console::PutTextAttr(std::string(80, 'X'), 0, 1, 1, 0x4F);
  console::PutTextAttr(std::string(80, 'Y'), 0, 2, 1, 0x4F);
  console::RestoreScreen(snapshot);
  EXPECT_EQ(TextAt(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(AttrAt(1, 80), 0x17);
  EXPECT_EQ(TextAt(2, 1, 80), std::string(80, 'Y'));
  EXPECT_EQ(AttrAt(2, 1), 0x4F);
}

TEST_F(ConsoleTest, CarriedCharactersSurviveSnapshotsAndScrollsAndGoWhenOverwritten) {
  platform::ShownCells shown;
  shown.cells = "\xFE" "re \xFE";
  // Runs parallel to the cells: 0 means the CP437 byte already says it all, while a nonzero entry
  // is the real character behind the 0xFE shown in its place.
  shown.characters = {U'\u00D8', 0, 0, 0, U'\u20AC'};
  console::PutShownAttr(shown, 5, 1, 0x17);
  EXPECT_EQ(platform::RowUtf8(5).substr(0, 8), "\u00D8re \u20AC");
  EXPECT_EQ(TextAt(5, 1, 5), "\xFEre \xFE");
  // A full screen and a partial one with an odd byte count. Row 5 starts at byte 4 * 160 = 640, so
  // both sizes contain the carried characters.
  for (const std::size_t size : {std::size_t{4000}, std::size_t{2525}}) {
    std::string snapshot(size, '\0');
    console::SaveScreen(snapshot);
    // The copy already has the carried characters appended after its screen bytes. Saving into it
    // must not take that tail for more screen to copy, or it would differ from the first snapshot.
    std::string again = snapshot;
    console::SaveScreen(again);  // a snapshot saved into twice holds the same screen
    EXPECT_EQ(again, snapshot);
    console::PutTextAttr(std::string(5, '\xFE'), 0, 5, 1, 0x17);
    EXPECT_EQ(platform::CharacterAt(5, 1), U'\u25A0');  // a plain write takes the character away
    // Puts a different carried character in the cell, so the restore has to replace it and not
    // merely fill an empty place.
    shown.characters[0] = U'\u0153';
    console::PutShownAttr(shown, 5, 1, 0x17);
    console::RestoreScreen(snapshot);
    EXPECT_EQ(platform::RowUtf8(5).substr(0, 8), "\u00D8re \u20AC") << size;
    shown.characters[0] = U'\u00D8';
  }
  // Row 5 moves to row 4 with its carried characters, and the blank row 6 moves into row 5; the
  // scroll down then brings the text back to row 5.
  console::ScrollUp(4, 1, 6, 80);
  EXPECT_EQ(platform::CharacterAt(4, 1), U'\u00D8');
  EXPECT_EQ(platform::CharacterAt(5, 1), U' ');
  console::ScrollDown(4, 1, 6, 80);
  EXPECT_EQ(platform::CharacterAt(5, 5), U'\u20AC');
  std::string small(160, '\0');
  console::SaveScreen(small);
  EXPECT_EQ(small.size(), 160u);  // no character carried in rows 1 and 2: the plain bytes
}

TEST_F(ConsoleTest, PutTextKeepsTheBarColours) {
  console::PaintAttr(0, 7, 1, 0xF0, 80);
  console::PutText("Smith", 7, 3);
  EXPECT_EQ(TextAt(7, 3, 5), "Smith");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrAt(7, col), 0xF0) << col;
  // An empty text writes nothing, so the name already there stays.
  console::PutText("", 7, 3);
  EXPECT_EQ(TextAt(7, 3, 5), "Smith");
}

TEST_F(ConsoleTest, KeyEndingAPauseIsReadNext) {
  platform::ScriptKeys("q");
  console::Pause(2);
  // Neither the pause nor the poll consumes the key; only the ReadKey after them takes it out of
  // the queue.
  EXPECT_EQ(console::PollKey(), "q");
  EXPECT_EQ(console::ReadKey(), "q");
  EXPECT_EQ(console::PollKey(), "");
}

TEST_F(ConsoleTest, TypedCharactersComeInTheTypingCodePage) {
  // CP437, the screen's page: "Á" has no place there and is dropped with a beep.
  platform::ScriptKey("\xC3\x81");
  platform::ScriptKeys("\x84");
  EXPECT_EQ(console::PollKey(), "\x84");
  EXPECT_EQ(platform::headless.bells, 1);
  EXPECT_EQ(console::ReadKey(), "\x84");
  platform::CodePage cp1252;
  ASSERT_TRUE(platform::BuildCodePage(1252, cp1252));
  console::SetTypingCodePage(cp1252);
  platform::ScriptKey("\xC5\x91");  // "ő": not in cp1252 either
  platform::ScriptKey("\xC3\x81");
  platform::ScriptKeys("\x84");
  // The refused character costs a beep and the read goes on to the next key. The 0x84 scripted
  // after it is "ä" in CP437 and arrives as 0xE4, its place in cp1252.
  EXPECT_EQ(console::ReadKey(), "\xC1");
  EXPECT_EQ(console::ReadKey(), "\xE4");
  EXPECT_EQ(platform::headless.bells, 2);
  // The console goes on using the page it was given, so it must return to CP437 before the local
  // cp1252 is destroyed.
  console::ResetConsole();
  EXPECT_EQ(console::TypingCodePage().number, platform::kCp437);
}

TEST_F(ConsoleTest, PauseWithoutAKeyTakesItsTime) {
  console::Pause(2);
  EXPECT_EQ(platform::headless.elapsed_ms, 2000);
  EXPECT_EQ(platform::Current().Now().second, 2);
}

TEST_F(ConsoleTest, PrinterWrapsAtColumnEighty) {
  console::SetColor(15, 1);
  console::Locate(3, 1);
  // Eighty characters fill row 3 and already carry the cursor to row 4, column 1. PrintLine must
  // not advance again, or "b" would land on row 5.
  console::PrintLine(std::string(80, 'a'));
  console::PrintText("b");
  EXPECT_EQ(CharAt(4, 1), 'b');
  EXPECT_EQ(AttrAt(4, 1), 0x1F);
  console::Locate(6, 78);
  console::PrintText("cdef");
  EXPECT_EQ(TextAt(6, 78, 3), "cde");
  EXPECT_EQ(CharAt(7, 1), 'f');
  EXPECT_EQ(platform::screen.cursor.row, 7);
  EXPECT_EQ(platform::screen.cursor.column, 2);
}

TEST_F(ConsoleTest, PrintNumberSignAndTrailingBlank) {
  console::Locate(1, 1);
  console::PrintNumber(42);
  console::PrintNumber(-7);
  console::PrintNumber(0);
  // The pieces are " 42 ", "-7 " and " 0 ", ten cells in all, followed by two cells not printed
  // on.
  EXPECT_EQ(TextAt(1, 1, 12), " 42 -7  0   ");
}

TEST_F(ConsoleTest, BlinkingForegroundAndBrightBackground) {
  // Foreground 20 is colour 4 blinking: 1 * 16 + 4 = 0x14, and the blink bit 0x80 makes it 0x94.
  EXPECT_EQ(console::Attribute(20, 1), 0x94);
  EXPECT_EQ(console::Attribute(0, 15), 0xF0);
  EXPECT_EQ(console::Attribute(8, 0), 0x08);
}

TEST_F(ConsoleTest, ScrollingBlanksInGreyOnBlue) {
  for (int row = 5; row <= 7; ++row) console::PutTextAttr(std::string(1, char('0' + row)), 0, row, 10, 0x70);
  console::ScrollUp(5, 10, 7, 12);
  EXPECT_EQ(TextAt(5, 10, 1) + TextAt(6, 10, 1) + TextAt(7, 10, 1), "67 ");
  EXPECT_EQ(AttrAt(7, 10), 0x17);
  console::ScrollDown(5, 10, 7, 12);
  EXPECT_EQ(TextAt(5, 10, 1) + TextAt(6, 10, 1) + TextAt(7, 10, 1), " 67");
  EXPECT_EQ(AttrAt(5, 12), 0x17);
  // Attributes travel with their characters; only the uncovered row is given 0x17, across the
  // rectangle's full width.
  EXPECT_EQ(AttrAt(6, 10), 0x70);
}

TEST_F(ConsoleTest, ReadTextFillsAtMostTheBuffer) {
  console::PutText("HELLO WORLD", 2, 5);
  std::string buffer(5, '.');
  console::ReadText(buffer, 0, 2, 5, 3);
  EXPECT_EQ(buffer, "HEL..");
  console::ReadText(buffer, 0, 2, 5, 20);
  EXPECT_EQ(buffer, "HELLO");
  // "WORLD" starts at column 11, so an unchanged "HELLO" shows that the call for page 4 was
  // ignored.
  console::ReadText(buffer, 4, 2, 11, 5);
  EXPECT_EQ(buffer, "HELLO");
}

TEST_F(ConsoleTest, PagesAboveThreeAreIgnoredAndHiddenPagesKeepTheScreen) {
  const platform::Screen before = platform::screen;
  console::PutTextAttr("ABC", 4, 1, 1, 0x4F);
  console::PutTextAttr("ABC", 1, 1, 1, 0x4F);
  console::DrawWindow(10, 5, 20, 8, "", 1, 0, 15, 4, 2);
  EXPECT_EQ(before.bytes, platform::screen.bytes);
  std::string buffer(3, ' ');
  console::ReadText(buffer, 1, 1, 1, 3);
  EXPECT_EQ(buffer, "ABC");
}

TEST_F(ConsoleTest, InsLockTogglesWhenInsIsRead) {
  platform::ScriptKey(platform::keys::kIns);
  platform::ScriptKey(platform::keys::kIns);
  EXPECT_FALSE(console::InsertLock());
  // Looking at a waiting Ins leaves the lock as it is; the toggle belongs to delivery, so each of
  // the two reads flips it once.
  EXPECT_EQ(console::PollKey(), platform::keys::kIns);
  EXPECT_FALSE(console::InsertLock());
  console::ReadKey();
  EXPECT_TRUE(console::InsertLock());
  console::ReadKey();
  EXPECT_FALSE(console::InsertLock());
}

TEST_F(ConsoleTest, KeyCodesOfScriptedKeys) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte inside the literal, where a plain C string would end. Byte 0
  // and ";" (59) form one extended key, F1, so the script holds three keys.
  platform::ScriptKeys("a\0;\r"sv);
  const std::string a = console::ReadKey();
  const std::string f1 = console::ReadKey();
  EXPECT_EQ(console::KeyCode(a), 'a');
  EXPECT_FALSE(console::IsExtended(a));
  EXPECT_EQ(console::KeyCode(f1), 59);
  EXPECT_TRUE(console::IsExtended(f1));
  EXPECT_EQ(console::KeyCode(console::ReadKey()), 13);
}

TEST_F(ConsoleTest, ScriptRunOutAnswersEscAndAsksToQuit) {
  // With nothing scripted, the read returns Esc instead of waiting for ever, and the quit request
  // is set by the time it returns.
  EXPECT_EQ(console::ReadKey(), "\x1b");
  EXPECT_TRUE(platform::QuitRequested());
}

TEST_F(ConsoleTest, ClippedShadowOffTheLeftEdge) {
  // The frame begins at column 1, so the shadow beside it would fall on columns -1 and 0 and is
  // clipped. The strip below, on row 5, still shows from column 1.
  console::DrawWindow(2, 2, 79, 3, "", 1, 2, 14, 1, 0);
  EXPECT_EQ(AttrAt(2, 1), 0x1E);  // the frame, not the shadow
  EXPECT_EQ(AttrAt(5, 1), 0x0E);
}

}  // namespace
