#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Utf8Test, DecodesWholeCharactersAndNamesWhatIsNot) {
  struct Case {
    std::string text;
    Utf8Result result;
    char32_t character;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"A", Utf8Result::kCharacter, U'A', 1},
      {"\xC3\x86rø", Utf8Result::kCharacter, U'\u00C6', 2},
      {"\xE2\x82\xAC", Utf8Result::kCharacter, U'\u20AC', 3},
      {"\xF0\x9F\x98\x80", Utf8Result::kCharacter, U'\U0001F600', 4},
      {"\xE2\x82", Utf8Result::kIncomplete, 0, 2},       // ends before the character is whole
      {"\xE2\x82" "A", Utf8Result::kInvalid, 0, 2},      // broken by a byte that does not continue it
      {"\x80", Utf8Result::kInvalid, 0, 1},              // a stray continuation byte
      {"\xC0\xAF", Utf8Result::kInvalid, 0, 1},          // an overlong form
      {"\xE0\x80\xAF", Utf8Result::kInvalid, 0, 1},
      {"\xED\xA0\x80", Utf8Result::kInvalid, 0, 1},      // a surrogate
      {"\xF4\x90\x80\x80", Utf8Result::kInvalid, 0, 1},  // past U+10FFFF
      {"\xFF", Utf8Result::kInvalid, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Step step = DecodeUtf8(c.text);
    EXPECT_EQ(step.result, c.result) << c.text;
    EXPECT_EQ(step.length, c.length) << c.text;
    if (c.result == Utf8Result::kCharacter) {
      EXPECT_EQ(step.character, c.character) << c.text;
    }
  }
}

TEST(Utf8Test, EncodingRoundTripsAndCharacterLengths) {
  for (const char32_t ch : {U'A', U'\u00D8', U'\u2013', U'\u20AC', U'\U0001F600'}) {
    std::string text;
    AppendUtf8(text, ch);
    const Utf8Step step = DecodeUtf8(text);
    EXPECT_EQ(step.character, ch);
    EXPECT_EQ(Utf8CharacterLength(text + "x"), text.size());
  }
  EXPECT_EQ(Utf8CharacterLength(""), 0u);
  EXPECT_EQ(Utf8CharacterLength("\xE2\x82"), 1u);  // a cut character counts byte by byte
}

}  // namespace
}  // namespace platform
