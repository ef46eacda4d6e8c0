// The key decoder: raw terminal bytes to DOS key texts, by terminal family.
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using platform::DecodedInput;
using platform::KeyDecoder;

// Builds the two-byte text of an extended key. The initializer list keeps the leading zero byte,
// where building from a C string would stop at it and give an empty text.
std::string X(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// One input, decoded in a single read, and the exact key list it must give. An empty list means
// the sequence is swallowed without a key.
struct Case {
  // Only labels a failure message; the decoder is never told which terminal it serves.
  const char* terminal;
  std::string input;
  std::vector<std::string> keys;
};

// Makes raw bytes readable in failure messages: ESC [ A prints as \x1B[A.
std::string Show(const std::string& bytes) {
  std::string out;
  // Unsigned, so that a byte such as 0xC3 prints as \xC3 and is not sign-extended to a negative
  // int, which would print as eight hex digits.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Uses a new decoder for each call, so no pending bytes or paste state pass from one case to the
// next. It returns the keys alone: beeps, mouse changes and bytes still pending go unnoticed here.
std::vector<std::string> Decode(const std::string& input, bool console_ctrl = false) {
  KeyDecoder decoder;
  decoder.console_ctrl = console_ctrl;
  DecodedInput out;
  platform::DecodeInput(decoder, input, out);
  return out.keys;
}

const std::vector<Case>& Cases() {
  // A worked row: ESC [ 21 ; 2 ~ is F10, 64 + 21 - 17 = 68, and parameter 2 means Shift, so 68 +
  // 25 = 93. ESC [ 24 ; 80 R would end like F3, but its first parameter is above 1, so it gives no
  // key. Literals such as "\x1b" "F" are split because a hex escape takes in every hex digit after
  // it. The zero byte needs the std::string(1, '\0') form, as a plain literal would arrive empty.
  static const std::vector<Case> cases = {
      // xterm modifier forms beyond the keyboard map (see KeyboardMapByTerminal)
      {"xterm", "\x1b[1;2P", {X(84)}},      {"xterm", "\x1b[1;5P", {X(94)}},
      {"xterm", "\x1b[1;3P", {X(104)}},     {"xterm", "\x1b[21;2~", {X(93)}},
      {"xterm", "\x1b[1;2A", {X(72)}},      {"xterm", "\x1b[23~", {X(133)}},
      {"xterm", "\x1b[24;5~", {X(138)}},    {"xterm", "\x1b" "F", {X(33)}},
      {"xterm", "\x1b" "1", {X(120)}},      {"rxvt", "\x1b[d", {X(75)}},
      {"rxvt", "\x1b[2$", {X(82)}},
      // keypad in application mode
      {"xterm", "\x1bOM", {"\r"}},           {"xterm", "\x1bOq", {"1"}},
      // plain bytes
      {"any", "\r", {"\r"}},                 {"any", "\n", {"\n"}},
      {"any", "\x7f", {"\b"}},               {"any", "\b", {"\b"}},
      {"any", "\t", {"\t"}},                 {"any", "\x03", {"\x03"}},
      {"any", "\x13", {"\x13"}},             {"any", "\x1a", {"\x1a"}},
      {"any", std::string(1, '\0'), {X(3)}}, {"any", "aZ ", {"a", "Z", " "}},
      // Esc followed by more bytes in the same read: no wait
      {"any", "\x1b\x1b[A", {"\x1b", X(72)}},
      {"any", "\x1b\r", {"\x1b", "\r"}},
      // replies and unknown sequences are swallowed
      {"any", "\x1b[24;80R", {}},            {"any", "\x1b[?62;c", {}},
      {"any", "\x1b[I", {}},                 {"any", "\x1b]11;rgb:0/0/0\x07x", {"x"}},
      {"any", "\x1b]10;rgb:f/f/f\x1b\\y", {"y"}},
      {"any", "\x1b[99~", {}},               {"any", "\x1b[E", {}},
      // UTF-8
      {"any", "\xc3\xa4", {"\x84"}},         {"any", "\xc3\x9c", {"\x9a"}},
      {"any", "\xe2\x94\x80", {"\xc4"}},     {"any", "\xc2\xa0", {" "}},
      {"any", "\xe2\x82\xac", {"\xe2\x82\xac"}}, {"any", "\xc3\x81", {"\xc3\x81"}},
      {"any", "\xf0\x9f\x98\x80" "a", {"\xf0\x9f\x98\x80", "a"}},
      // bracketed paste: line ends become Enter, one per line
      {"any", "\x1b[200~a\r\nb\nc\rd\x1b[201~\n", {"a", "\r", "b", "\r", "c", "\r", "d", "\n"}},
  };
  return cases;
}

// The keys of the keyboard map and their DOS key texts.
const std::vector<std::pair<std::string, std::string>>& KeyboardMap() {
  // The names are the lookup keys into Family::sends, so both sides must spell them alike. Two
  // names may share a text: Backspace and Ctrl+H both give "\b".
  static const std::vector<std::pair<std::string, std::string>> keys = {
      {"F1", X(59)},        {"F2", X(60)},         {"F3", X(61)},        {"F4", X(62)},
      {"F5", X(63)},        {"F6", X(64)},         {"F7", X(65)},        {"F8", X(66)},
      {"F9", X(67)},        {"F10", X(68)},        {"Up", X(72)},        {"Down", X(80)},
      {"Left", X(75)},      {"Right", X(77)},      {"PgUp", X(73)},      {"PgDn", X(81)},
      {"Home", X(71)},      {"End", X(79)},        {"Ins", X(82)},       {"Del", X(83)},
      {"Ctrl+Left", X(115)}, {"Ctrl+Right", X(116)}, {"Ctrl+End", X(117)}, {"Ctrl+Home", X(119)},
      {"Ctrl+PgUp", X(132)}, {"Ctrl+PgDn", X(118)}, {"Shift+Tab", X(15)}, {"Alt+Q", X(16)},
      {"Alt+Z", X(44)},     {"Enter", "\r"},       {"Ctrl+J", "\n"},      {"Backspace", "\b"},
      {"Ctrl+H", "\b"},     {"Tab", "\t"},         {"Ctrl+A", "\x01"},
      {"Ctrl+Z", "\x1a"},
  };
  return keys;
}

// What each terminal family sends for those keys. The Linux console has no
// modified cursor keys (its Ctrl comes from the shift state, tested below)
// and no Shift+Tab of its own.
struct Family {
  const char* name;
  // Key name to the bytes sent. A name left out here is skipped by the test, not reported, so a
  // misspelled one loses its check silently.
  std::map<std::string, std::string> sends;
};

const std::map<std::string, std::string> kCommonBytes = {
    {"Enter", "\r"},  {"Ctrl+J", "\n"}, {"Backspace", "\x7f"}, {"Ctrl+H", "\b"}, {"Tab", "\t"},
    {"Ctrl+A", "\x01"}, {"Ctrl+Z", "\x1a"}, {"Alt+Q", "\x1bq"}, {"Alt+Z", "\x1bz"},
    {"Ins", "\x1b[2~"}, {"Del", "\x1b[3~"}, {"PgUp", "\x1b[5~"}, {"PgDn", "\x1b[6~"},
    {"F6", "\x1b[17~"}, {"F7", "\x1b[18~"}, {"F8", "\x1b[19~"}, {"F9", "\x1b[20~"}, {"F10", "\x1b[21~"},
};

// Adds the common bytes to a family's own. Map insert leaves existing entries alone, so a family
// can override a common key by listing it; inserting the other way round would lose the override.
std::map<std::string, std::string> With(std::map<std::string, std::string> own) {
  own.insert(kCommonBytes.begin(), kCommonBytes.end());
  return own;
}

const std::vector<Family>& Families() {
  // Built on the first call, from inside a test, by which time kCommonBytes has been initialized.
  static const std::vector<Family> families = {
      {"xterm/VTE",
       With({{"F1", "\x1bOP"}, {"F2", "\x1bOQ"}, {"F3", "\x1bOR"}, {"F4", "\x1bOS"}, {"F5", "\x1b[15~"},
             {"Up", "\x1b[A"}, {"Down", "\x1b[B"}, {"Left", "\x1b[D"}, {"Right", "\x1b[C"},
             {"Home", "\x1b[H"}, {"End", "\x1b[F"}, {"Ctrl+Left", "\x1b[1;5D"}, {"Ctrl+Right", "\x1b[1;5C"},
             {"Ctrl+End", "\x1b[1;5F"}, {"Ctrl+Home", "\x1b[1;5H"}, {"Ctrl+PgUp", "\x1b[5;5~"},
             {"Ctrl+PgDn", "\x1b[6;5~"}, {"Shift+Tab", "\x1b[Z"}})},
      {"xterm application cursor keys",
       With({{"F1", "\x1bOP"}, {"F2", "\x1bOQ"}, {"F3", "\x1bOR"}, {"F4", "\x1bOS"}, {"F5", "\x1b[15~"},
             {"Up", "\x1bOA"}, {"Down", "\x1bOB"}, {"Left", "\x1bOD"}, {"Right", "\x1bOC"},
             {"Home", "\x1bOH"}, {"End", "\x1bOF"}, {"Ctrl+Left", "\x1b[1;5D"}, {"Ctrl+Right", "\x1b[1;5C"},
             {"Ctrl+End", "\x1b[1;5F"}, {"Ctrl+Home", "\x1b[1;5H"}, {"Ctrl+PgUp", "\x1b[5;5~"},
             {"Ctrl+PgDn", "\x1b[6;5~"}, {"Shift+Tab", "\x1b[Z"}})},
      {"rxvt",
       With({{"F1", "\x1b[11~"}, {"F2", "\x1b[12~"}, {"F3", "\x1b[13~"}, {"F4", "\x1b[14~"}, {"F5", "\x1b[15~"},
             {"Up", "\x1b[A"}, {"Down", "\x1b[B"}, {"Left", "\x1b[D"}, {"Right", "\x1b[C"},
             {"Home", "\x1b[7~"}, {"End", "\x1b[8~"}, {"Ctrl+Left", "\x1bOd"}, {"Ctrl+Right", "\x1bOc"},
             {"Ctrl+End", "\x1b[8^"}, {"Ctrl+Home", "\x1b[7^"}, {"Ctrl+PgUp", "\x1b[5^"},
             {"Ctrl+PgDn", "\x1b[6^"}, {"Shift+Tab", "\x1b[Z"}})},
      {"tmux/screen",
       With({{"F1", "\x1bOP"}, {"F2", "\x1bOQ"}, {"F3", "\x1bOR"}, {"F4", "\x1bOS"}, {"F5", "\x1b[15~"},
             {"Up", "\x1bOA"}, {"Down", "\x1bOB"}, {"Left", "\x1bOD"}, {"Right", "\x1bOC"},
             {"Home", "\x1b[1~"}, {"End", "\x1b[4~"}, {"Ctrl+Left", "\x1b[1;5D"}, {"Ctrl+Right", "\x1b[1;5C"},
             {"Ctrl+End", "\x1b[1;5F"}, {"Ctrl+Home", "\x1b[1;5H"}, {"Ctrl+PgUp", "\x1b[5;5~"},
             {"Ctrl+PgDn", "\x1b[6;5~"}, {"Shift+Tab", "\x1b[Z"}})},
      {"Linux console",
       With({{"F1", "\x1b[[A"}, {"F2", "\x1b[[B"}, {"F3", "\x1b[[C"}, {"F4", "\x1b[[D"}, {"F5", "\x1b[[E"},
             {"Up", "\x1b[A"}, {"Down", "\x1b[B"}, {"Left", "\x1b[D"}, {"Right", "\x1b[C"},
             {"Home", "\x1b[1~"}, {"End", "\x1b[4~"}})},
  };
  return families;
}

TEST(KeyDecoderTest, KeyboardMapByTerminal) {
  for (const Family& family : Families()) {
    for (const auto& [name, dos] : KeyboardMap()) {
      const auto sent = family.sends.find(name);
      if (sent == family.sends.end()) continue;  // a key this family cannot send
      // Comparing with a one-element list also catches a sequence that decodes to the right key
      // plus stray extra ones.
      EXPECT_EQ(Decode(sent->second), std::vector<std::string>{dos}) << family.name << " " << name << " " << Show(sent->second);
    }
  }
}

TEST(KeyDecoderTest, TableOfTerminalForms) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Decode(c.input), c.keys) << c.terminal << " " << Show(c.input);
  }
}

// None of these inputs carries a modifier parameter, so Ctrl can come only from console_ctrl. ESC
// [ D is Left, 75, and becomes 115; ESC [ [ A is F1, 59 + 35 = 94. Up stays 72 because the Ctrl
// cursor table has no entry for it.
TEST(KeyDecoderTest, LinuxConsoleCtrlComesFromTheShiftState) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"\x1b[D", 115}, {"\x1b[C", 116}, {"\x1b[4~", 117}, {"\x1b[1~", 119},
      {"\x1b[5~", 132}, {"\x1b[6~", 118}, {"\x1b[[A", 94}, {"\x1b[A", 72},
  };
  for (const auto& [input, scan] : cases) {
    EXPECT_EQ(Decode(input, true), std::vector<std::string>{X(scan)}) << Show(input);
  }
}

TEST(KeyDecoderTest, LoneEscAfterTheDelay) {
  KeyDecoder decoder;
  DecodedInput out;
  platform::DecodeInput(decoder, "\x1b", out);
  // One ESC byte could still begin a sequence, so it is held in pending and gives no key yet.
  EXPECT_TRUE(out.keys.empty());
  EXPECT_TRUE(platform::DecoderWaiting(decoder));
  // Called directly in place of a real delay, so the test needs no clock.
  platform::DecodeTimeout(decoder, out);
  EXPECT_EQ(out.keys, std::vector<std::string>{"\x1b"});
  EXPECT_FALSE(platform::DecoderWaiting(decoder));
}

TEST(KeyDecoderTest, SequencesAndCharactersSplitAcrossReads) {
  // In the last case "ESC [ 20" has no final byte and is held; joined with "0~ab" it reads as 200,
  // the paste start, then a and b. The end marker is split in the same way.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"\x1b", "[", "1;5", "D"}, {X(115)}},
      {{"\x1b", "OP"}, {X(59)}},
      {{"\xc3", "\xa4"}, {"\x84"}},
      {{"\x1b[20", "0~ab", "\x1b[2", "01~"}, {"a", "b"}},
  };
  for (const auto& [reads, keys] : cases) {
    // One decoder must serve all the reads of a case, since the unfinished bytes live in its
    // pending field.
    KeyDecoder decoder;
    DecodedInput out;
    for (const std::string& r : reads) platform::DecodeInput(decoder, r, out);
    EXPECT_EQ(out.keys, keys) << Show(reads[0]);
    EXPECT_FALSE(platform::DecoderWaiting(decoder));
  }
}

TEST(KeyDecoderTest, TimeoutOnPartialSequences) {
  // ESC O becomes Alt+O, scan code 24. The third input matches none of the short forms the timeout
  // knows, so it is cleared without a key.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"\x1bO", {X(24)}},
      {"\x1b[", {"\x1b", "["}},
      {"\x1b[1;5", {}},
  };
  for (const auto& [input, keys] : cases) {
    KeyDecoder decoder;
    DecodedInput out;
    platform::DecodeInput(decoder, input, out);
    platform::DecodeTimeout(decoder, out);
    EXPECT_EQ(out.keys, keys) << Show(input);
  }
}

TEST(KeyDecoderTest, CharactersOutsideThePcSetStayWideAndBrokenUtf8Beeps) {
  KeyDecoder decoder;
  DecodedInput out;
  // The euro sign has no CP437 byte and keeps its three UTF-8 bytes, while C3 A4 becomes 0x84. FF
  // starts no character and 80 is a stray continuation byte, so each adds one beep.
  platform::DecodeInput(decoder, "\xe2\x82\xac\xc3\xa4\xff\x80", out);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(out.keys, (std::vector<std::string>{"\xe2\x82\xac", "\x84"}));
  EXPECT_EQ(out.beeps, 2);
}

TEST(KeyDecoderTest, MouseReportsKeepTheButtonState) {
  KeyDecoder decoder;
  DecodedInput out;
  platform::DecodeInput(decoder, "\x1b[<0;12;5M", out);
  EXPECT_TRUE(out.mouse_changed);
  EXPECT_TRUE(decoder.mouse.left);
  EXPECT_EQ(decoder.mouse.column, 12);
  EXPECT_EQ(decoder.mouse.row, 5);
  // Code 32 is motion with button bits 0, so it counts as left still pressed and only the position
  // moves.
  platform::DecodeInput(decoder, "\x1b[<32;13;5M", out);  // drag
  EXPECT_TRUE(decoder.mouse.left);
  EXPECT_EQ(decoder.mouse.column, 13);
  // Two reports in one read: the final "m" releases left, then code 2 with "M" presses right.
  platform::DecodeInput(decoder, "\x1b[<0;13;5m\x1b[<2;1;1M", out);
  EXPECT_FALSE(decoder.mouse.left);
  EXPECT_TRUE(decoder.mouse.right);
  // Each legacy byte carries an offset of 32: "#" is 35 - 32 = 3, which releases both buttons, and
  // "!" is 33 - 32 = 1.
  platform::DecodeInput(decoder, "\x1b[M#!!", out);  // legacy release at 1,1
  EXPECT_FALSE(decoder.mouse.right);
  // Mouse reports change the state only and must not leak bytes into the typed keys.
  EXPECT_TRUE(out.keys.empty());
}

}  // namespace
