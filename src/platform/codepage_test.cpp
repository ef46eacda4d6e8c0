/*
 * Checks a page's character map, the cells that show stored text, and the bytes typed keys become.
 * After the first test the cases stand in tables, and a loop sends each row through the function
 * under test and prints the row when it fails. Every page is built inside the test that uses it,
 * so no state passes from one test to another. The expected characters rest on the tables of the
 * iconv the tests run with.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// EXPECT, not ASSERT: gtest's fatal checks return without a value, so they cannot stand in a
// function that returns a page. After a failed build the caller goes on with a default CodePage.
CodePage Page(int number) {
  CodePage page;
  EXPECT_TRUE(BuildCodePage(number, page)) << number;
  return page;
}

TEST(CodePageTest, MapsComeFromIconv) {
  const CodePage cp1252 = Page(1252);
  EXPECT_EQ(cp1252.number, 1252);
  EXPECT_EQ(cp1252.characters[0xC1], U'\u00C1');
  EXPECT_EQ(cp1252.characters[0x80], U'\u20AC');
  // A byte without a character leaves a gap in the map but does not make the build fail.
  EXPECT_EQ(cp1252.characters[0x81], kNoCharacter);
  EXPECT_EQ(Page(850).characters[0xB5], U'\u00C1');
  EXPECT_EQ(Page(866).characters[0xEF], U'\u044F');
  EXPECT_EQ(Page(10000).characters[0xE7], U'\u00C1');
  // The first iconv call writes nothing for this byte; the letter comes out of the flushing call
  // that follows it.
  EXPECT_EQ(Page(1255).characters[0xE0], U'\u05D0');  // a letter the page holds back for its marks
  // Starts from 1252, since a default page (number 437) could not show that the failed build left
  // the old contents in place.
  CodePage untouched = cp1252;
  EXPECT_FALSE(BuildCodePage(4711, untouched));
  EXPECT_EQ(untouched.number, 1252);
}

TEST(CodePageTest, TextShowsInCp437WithOnePlaceholderForWhatItLacks) {
  struct Case {
    int page;
    std::string stored;
    std::string shown;
  };
  // Texts holding a zero byte are built with a length, or they would end there. "\xA0" and "000"
  // are separate literals because a hex escape takes in every hex digit after it.
  const std::vector<Case> cases = {
      {1252, "Atl\xE2ntico", "Atl\x83ntico"},          // a letter CP437 has at another code
      {1252, "\xC1guas \x80 S\xE3o", "\xFEguas \xFE S\xFEo"},  // letters and signs it lacks
      {1252, std::string("\x81\x00\x1f", 3), std::string("\xFE\x00\x1f", 3)},  // no character; controls kept
      {850, "10\xBE 5\xBD", "10\x9D 5\x9B"},           // the yen and cent signs of cp850
      {866, "\x8F\xE0\xA8", "\xFE\xFE\xFE"},           // Cyrillic: nothing of it in CP437
      {1252, "5\xA0" "000", "5 000"},                  // a no-break space: a blank, never the paragraph mark
      {437, "\xC9\xCD\xFF\x84", "\xC9\xCD\xFF\x84"},   // the screen's own page shows every byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToCp437(Page(c.page), c.stored), c.shown) << c.page << " " << c.stored;
  }
}

TEST(CodePageTest, TypedKeysBecomeBytesOfThePage) {
  struct Case {
    int page;
    std::string key;
    bool held;
    std::string typed;
  };
  // "\x84" becomes U+00E4 by the CP437 glyph table, and ByteOf finds that at 0xE4 in cp1252. A
  // refused row leaves `typed` empty, as it is not compared.
  const std::vector<Case> cases = {
      {1252, "\xC3\x81", true, "\xC1"},       // "Á", a wide key: never through CP437
      {1252, "\xE2\x82\xAC", true, "\x80"},   // the euro sign
      {1252, "\x84", true, "\xE4"},           // "ä" as the keyboard's CP437 byte
      {1252, "\xC5\x91", false, ""},          // "ő" is not in cp1252
      {1252, "\xC4", false, ""},              // a line-drawing character
      {850, "\xC3\x81", true, "\xB5"},
      {866, "\xD1\x8F", true, "\xEF"},        // "я"
      {1251, "\xD1\x8F", true, "\xFF"},
      {1252, "a", true, "a"},
      {1252, std::string("\0H", 2), true, std::string("\0H", 2)},  // Up stays Up
      {437, "\x84", true, "\x84"},
      {437, "\xC3\xA4", true, "\x84"},        // a wide key CP437 has
      {437, "\xC3\x81", false, ""},
  };
  for (const Case& c : cases) {
    std::string key = c.key;
    const bool held = KeyInCodePage(key, Page(c.page));
    EXPECT_EQ(held, c.held) << c.page << " " << c.key;
    // A refused key must come back exactly as it went in.
    EXPECT_EQ(key, c.held ? c.typed : c.key) << c.page << " " << c.key;
  }
}

TEST(CodePageTest, NamesTheGisToolsAndIconvUse) {
  struct Case {
    const char* name;
    bool known;
    const char* page;
    int number;
  };
  // "88591" is caught by its "8859" prefix before the all-digits test, which would ask for
  // CP88591. "28592" gives part 2, from 28592 - 28590. Pages built under an ISO name get number 0.
  const std::vector<Case> cases = {
      {"UTF-8", true, "UTF-8", 0},         {"utf8\r\n", true, "UTF-8", 0},     {"65001", true, "UTF-8", 0},
      {"1252", true, "CP1252", 1252},      {"CP1252", true, "CP1252", 1252},   {"cp850", true, "CP850", 850},   {"ANSI 1252", true, "CP1252", 1252},
      {"windows-1250", true, "WINDOWS-1250", 1250}, {"IBM850", true, "IBM850", 850},
      {"ISO-8859-1", true, "ISO-8859-1", 0}, {"8859-1", true, "ISO-8859-1", 0}, {"88591", true, "ISO-8859-1", 0},
      {"8859_15", true, "ISO-8859-15", 0}, {"28592", true, "ISO-8859-2", 0},  {"LATIN1", true, "LATIN1", 0},
      {" oem ", true, "CP437", 437},       {"437", true, "CP437", 437},       {"10000", true, "MACINTOSH", 10000},
      {"", false, "", 0},                  {"utf-9", false, "", 0},           {"SHIFT_JIS", false, "", 0},
      {"UTF-16", false, "", 0},            {"8859-x", false, "", 0},          {"cp4711", false, "", 0},
      {"12 52", false, "", 0},             {"-1252", false, "", 0},
  };
  for (const Case& c : cases) {
    // No row names 1251, so finding "CP1251" afterwards proves that a refused name changed
    // nothing.
    CodePage page = Page(1251);
    EXPECT_EQ(BuildNamedCodePage(c.name, page), c.known) << c.name;
    EXPECT_EQ(page.name, c.known ? c.page : "CP1251") << c.name;
    if (c.known) {
      EXPECT_EQ(page.number, c.number) << c.name;
    }
  }
}

TEST(CodePageTest, CellsCarryTheCharactersCp437Lacks) {
  struct Case {
    const char* page;
    std::string stored;
    std::string cells;
    std::u32string characters;
  };
  // The characters run parallel to the cells, not the bytes: the seven bytes of the "Gen..ve" row
  // give six entries. Byte 0xFE of CP437 carries 0 because its own character is the square. After
  // a broken sequence decoding resumes one byte later, so the "A" survives.
  const std::vector<Case> cases = {
      {"1252", "\xD8\x80\x96\x9C\x81", "\xFE\xFE\xFE\xFE\xFE", {U'\u00D8', U'\u20AC', U'\u2013', U'\u0153', 0}},
      {"1252", "G\xE9n", "G\x82n", {0, 0, 0}},
      {"437", "\xFE", "\xFE", {0}},  // the square itself
      {"UTF-8", "Gen\xC3\xA8ve", "Gen\x8Ave", {0, 0, 0, 0, 0, 0}},
      {"UTF-8", "Hn\xC4\x9Bv", "Hn\xFEv", {0, 0, U'\u011B', 0}},
      {"UTF-8", "5\xC2\xA0" "0", "5 0", {0, 0, 0}},  // a no-break space: a blank
      {"UTF-8", "\xE2\x82" "A\xFF", "\xFE\xFE" "A\xFE", {0, 0, 0, 0}},  // one square per byte that is not UTF-8
  };
  for (const Case& c : cases) {
    CodePage page;
    // Stops the test at a page that cannot be built, as the rows would otherwise be compared
    // against the default page.
    ASSERT_TRUE(BuildNamedCodePage(c.page, page));
    const ShownCells shown = ShowText(page, c.stored);
    EXPECT_EQ(shown.cells, c.cells) << c.page << " " << c.stored;
    EXPECT_EQ(shown.characters, c.characters) << c.page << " " << c.stored;
  }
}

TEST(CodePageTest, KeysTypedIntoUtf8AreTheirUtf8Text) {
  CodePage utf8;
  ASSERT_TRUE(BuildNamedCodePage("UTF-8", utf8));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xC3\x86", "\xC3\x86"}, {"\x84", "\xC3\xA4"}, {"\xE2\x82\xAC", "\xE2\x82\xAC"}, {"a", "a"},
  };
  for (const auto& [key, typed] : cases) {
    std::string k = key;
    EXPECT_TRUE(KeyInCodePage(k, utf8)) << key;
    EXPECT_EQ(k, typed) << key;
  }
  // Two bytes make this a wide key, but they do not decode to one whole character, so it is
  // refused.
  std::string cut = "\xE2\x82";
  EXPECT_FALSE(KeyInCodePage(cut, utf8));
  EXPECT_EQ(CharacterLength(utf8, "\xC3\x86x"), 2u);
  EXPECT_EQ(CharacterLength(Page(1252), "\xC3\x86x"), 1u);
}

}  // namespace
}  // namespace platform
