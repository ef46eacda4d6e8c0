#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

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
  EXPECT_EQ(cp1252.characters[0x81], kNoCharacter);
  EXPECT_EQ(Page(850).characters[0xB5], U'\u00C1');
  EXPECT_EQ(Page(866).characters[0xEF], U'\u044F');
  EXPECT_EQ(Page(10000).characters[0xE7], U'\u00C1');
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
  const std::vector<Case> cases = {
      {1252, "Atl\xE2ntico", "Atl\x83ntico"},          // a letter CP437 has at another code
      {1252, "\xC1guas \x80 S\xE3o", "\xFEguas \xFE S\xFEo"},  // letters and signs it lacks
      {1252, std::string("\x81\x00\x1f", 3), std::string("\xFE\x00\x1f", 3)},  // no character; controls kept
      {850, "10\xBE 5\xBD", "10\x9D 5\x9B"},           // the yen and cent signs of cp850
      {866, "\x8F\xE0\xA8", "\xFE\xFE\xFE"},           // Cyrillic: nothing of it in CP437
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
    EXPECT_EQ(key, c.held ? c.typed : c.key) << c.page << " " << c.key;
  }
}

}  // namespace
}  // namespace platform
