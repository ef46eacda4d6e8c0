// Frames sent to the terminal: colours, glyphs, the diff and the cursor.
#include "platform/render.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

using platform::AttributeSgr;
using platform::RenderOptions;

// For 0x94 the foreground is 4, which is ANSI 1, so 31. The background bits are 1; bit 7 adds 8
// when blink is off, which gives 100 + 4 = 104. With blink on, the background stays 44 and 5 is
// added. In truecolor, 0xE6 takes palette entries 6 and 14 directly, without the ANSI reordering.
TEST(RenderTest, AttributesToSgr) {
  RenderOptions blink;
  blink.blink = true;
  RenderOptions truecolor;
  truecolor.truecolor = true;
  struct Case {
    std::uint8_t attr;
    const RenderOptions* options;
    const char* sgr;
  };
  const RenderOptions plain;
  const Case cases[] = {
      {0x07, &plain, "\x1b[0;37;40m"},      // light grey on black
      {0x1F, &plain, "\x1b[0;97;44m"},      // bright white on blue (DOS 1 = ANSI 4)
      {0x4E, &plain, "\x1b[0;93;41m"},      // yellow on red
      {0x36, &plain, "\x1b[0;33;46m"},      // brown on cyan
      {0x08, &plain, "\x1b[0;90;40m"},      // dark grey: bright black, never SGR 1
      {0xF0, &plain, "\x1b[0;30;107m"},     // bit 7: bright white background
      {0x94, &plain, "\x1b[0;31;104m"},
      {0x94, &blink, "\x1b[0;5;31;44m"},    // bit 7 as blink over the dim background
      {0x1F, &truecolor, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
      {0xE6, &truecolor, "\x1b[0;38;2;170;85;0;48;2;255;255;85m"},
  };
  // The cast prints the attribute as a number; a std::uint8_t would print as a character.
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr, *c.options), c.sgr) << int(c.attr);
}

// 0xF4 is foreground 4, so 31, on background 7 + 8 = 15, so 107.
TEST(RenderTest, AColouredLineEndsInTheTerminalsOwnColours) {
  EXPECT_EQ(platform::ColouredLine(" Type EXIT ", 0xF4, RenderOptions{}), "\x1b[0;31;107m Type EXIT \x1b[0m\n");
}

TEST(RenderTest, GlyphsAndTheirAsciiStandIns) {
  RenderOptions ascii;
  // Marks all 256 codes, so each lookup below goes through AsciiFallback instead of the glyph
  // table.
  ascii.ascii.fill(true);
  const RenderOptions plain;
  struct Case {
    std::uint8_t code;
    const char* utf8;
    const char* fallback;
  };
  const Case cases[] = {
      {0xC4, "\u2500", "-"}, {0xBA, "\u2551", "|"}, {0xC9, "\u2554", "+"}, {0xDB, "\u2588", "#"},
      {0xB0, "\u2591", "#"}, {0x84, "\u00e4", "?"}, {0x01, "\u263a", "?"}, {0x00, " ", " "},
      {0xFF, " ", " "},      {'A', "A", "A"},       {0x7F, "\u2302", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CellGlyph(c.code, plain), c.utf8) << int(c.code);
    EXPECT_EQ(platform::CellGlyph(c.code, ascii), c.fallback) << int(c.code);
  }
}

// The result has to be wider than a byte: -1 reports a character that CP437 lacks. A no-break
// space comes back as an ordinary space.
TEST(RenderTest, TypedCharactersBackToThePcSet) {
  EXPECT_EQ(platform::Cp437FromUnicode(U'\u00e4'), 0x84);
  EXPECT_EQ(platform::Cp437FromUnicode(U'\u2500'), 0xC4);
  EXPECT_EQ(platform::Cp437FromUnicode(U'\u00a0'), ' ');
  EXPECT_EQ(platform::Cp437FromUnicode(U'\u20ac'), -1);
  EXPECT_EQ(platform::Cp437FromUnicode(U'z'), 'z');
}

TEST(RenderTest, FirstFrameIsWholeThenOnlyChangedCells) {
  platform::Screen s;
  // Steps by two because each cell is a character byte followed by its attribute byte.
  for (std::size_t i = 0; i < platform::kScreenBytes; i += 2) {
    s.bytes[i] = ' ';
    s.bytes[i + 1] = 0x07;
  }
  platform::TerminalView view;
  const RenderOptions options;
  const std::string first = platform::RenderFrame(view, s, options);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix: a
  // reset, then a clear.
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_TRUE(view.valid);

  EXPECT_EQ(platform::RenderFrame(view, s, options), "");  // nothing changed

  // The two changed cells are neighbours, so the frame holds one move and B needs only new
  // colours. A gets its colours although its attribute is unchanged, because each frame starts
  // with no known attribute. Hiding the cursor adds no move and no shape.
  s.bytes[platform::CellOffset(3, 10)] = 'A';
  s.bytes[platform::CellOffset(3, 11)] = 'B';
  s.bytes[platform::CellOffset(3, 11) + 1] = 0x1F;
  s.cursor.visible = false;
  EXPECT_EQ(platform::RenderFrame(view, s, options),
            "\x1b[3;10H\x1b[0;37;40mA\x1b[0;97;44mB\x1b[?25l");

  // No cell changes, so only cursor output is expected, in the order shape, position, visibility.
  s.cursor = {5, 7, true, 2, 8};  // shown again, as a block
  EXPECT_EQ(platform::RenderFrame(view, s, options), "\x1b[1 q\x1b[5;7H\x1b[?25h");
}

// Fixed widths in place of wcwidth, so the results do not depend on the machine's locale.
int OneColumnButWide(char32_t ch) { return ch == U'\u4E2D' ? 2 : ch == U'\u0301' ? 0 : 1; }

TEST(RenderTest, APlaceholderShowsTheCharacterItCarriesWhereTheTerminalCan) {
  RenderOptions utf8;
  utf8.columns = &OneColumnButWide;
  // `columns` stays nullptr here, which makes CellGlyph keep the placeholder.
  const RenderOptions plain;  // a terminal that is not UTF-8
  struct Case {
    std::uint8_t code;
    char32_t carried;
    const RenderOptions* options;
    const char* shown;
  };
  const Case cases[] = {
      {0xFE, U'\u00D8', &utf8, "\u00D8"}, {0xFE, U'\u20AC', &utf8, "\u20AC"},
      {0xFE, U'\u4E2D', &utf8, "\u25A0"},  // two columns: the square
      {0xFE, U'\u0301', &utf8, "\u25A0"},  // combining: the square
      {0xFE, 0, &utf8, "\u25A0"},         {0xFE, U'\u00D8', &plain, "\u25A0"},
      {'A', U'\u00D8', &utf8, "A"},        // a character counts only behind the placeholder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CellGlyph(c.code, c.carried, *c.options), c.shown) << int(c.code) << " " << int(c.carried);
  }
  platform::Screen s;
  // This fills the attribute bytes with 0x20 as well, which does no harm because only the glyphs
  // are checked.
  s.bytes.fill(' ');
  platform::TerminalView view;
  // Makes the view valid, so the later frames are diffs and contain a character only if its cell
  // was found changed.
  platform::RenderFrame(view, s, utf8);
  s.bytes[platform::CellOffset(1, 1)] = 0xFE;
  s.characters[0] = U'\u00D8';
  EXPECT_NE(platform::RenderFrame(view, s, utf8).find("\u00D8"), std::string::npos);
  // Code and attribute stay the same here, so only the comparison of carried characters can
  // trigger the redraw.
  s.characters[0] = U'\u20AC';  // the same code carrying another character is drawn again
  EXPECT_NE(platform::RenderFrame(view, s, utf8).find("\u20AC"), std::string::npos);
}

TEST(RenderTest, NoticeFitsTheTerminal) {
  const std::string notice = platform::SmallTerminalNotice(20, 40);
  // The last H ends the cursor move in front of the text; the notice itself has no capital H.
  const std::string text = notice.substr(notice.rfind('H') + 1);
  // The full notice has 58 characters and is cut to the 40 columns; the prefix checked next has 33
  // and survives the cut.
  EXPECT_EQ(text.size(), 40u);
  EXPECT_EQ(text.rfind("The screen needs at least 80 x 25", 0), 0u);
}

}  // namespace
