// The key decoder: raw terminal bytes to DOS key texts, by terminal family.
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DecodedInput;
using platform::KeyDecoder;

std::string X(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct Case {
  const char* terminal;
  std::string input;
  std::vector<std::string> keys;
};

std::string Show(const std::string& bytes) {
  std::string out;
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

std::vector<std::string> Decode(const std::string& input, bool console_ctrl = false) {
  KeyDecoder decoder;
  decoder.console_ctrl = console_ctrl;
  DecodedInput out;
  platform::DecodeInput(decoder, input, out);
  return out.keys;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // xterm / VTE / konsole
      {"xterm", "\x1b[A", {X(72)}},          {"xterm", "\x1b[B", {X(80)}},
      {"xterm", "\x1b[C", {X(77)}},          {"xterm", "\x1b[D", {X(75)}},
      {"xterm", "\x1bOA", {X(72)}},          {"xterm", "\x1bOD", {X(75)}},
      {"xterm", "\x1b[H", {X(71)}},          {"xterm", "\x1b[F", {X(79)}},
      {"xterm", "\x1bOH", {X(71)}},          {"xterm", "\x1bOF", {X(79)}},
      {"xterm", "\x1b[2~", {X(82)}},         {"xterm", "\x1b[3~", {X(83)}},
      {"xterm", "\x1b[5~", {X(73)}},         {"xterm", "\x1b[6~", {X(81)}},
      {"xterm", "\x1bOP", {X(59)}},          {"xterm", "\x1bOQ", {X(60)}},
      {"xterm", "\x1bOR", {X(61)}},          {"xterm", "\x1bOS", {X(62)}},
      {"xterm", "\x1b[15~", {X(63)}},        {"xterm", "\x1b[17~", {X(64)}},
      {"xterm", "\x1b[18~", {X(65)}},        {"xterm", "\x1b[19~", {X(66)}},
      {"xterm", "\x1b[20~", {X(67)}},        {"xterm", "\x1b[21~", {X(68)}},
      {"xterm", "\x1b[1;5D", {X(115)}},      {"xterm", "\x1b[1;5C", {X(116)}},
      {"xterm", "\x1b[1;5F", {X(117)}},      {"xterm", "\x1b[1;5H", {X(119)}},
      {"xterm", "\x1b[5;5~", {X(132)}},      {"xterm", "\x1b[6;5~", {X(118)}},
      {"xterm", "\x1b[Z", {X(15)}},          {"xterm", "\x1b[1;2P", {X(84)}},
      {"xterm", "\x1b[1;5P", {X(94)}},       {"xterm", "\x1b[1;3P", {X(104)}},
      {"xterm", "\x1b[21;2~", {X(93)}},      {"xterm", "\x1b[1;2A", {X(72)}},
      {"xterm", "\x1b[23~", {X(133)}},       {"xterm", "\x1b[24;5~", {X(138)}},
      {"xterm", "\x1bq", {X(16)}},           {"xterm", "\x1b" "F", {X(33)}},
      {"xterm", "\x1b" "1", {X(120)}},
      // rxvt
      {"rxvt", "\x1b[11~", {X(59)}},         {"rxvt", "\x1b[14~", {X(62)}},
      {"rxvt", "\x1b[7~", {X(71)}},          {"rxvt", "\x1b[8~", {X(79)}},
      {"rxvt", "\x1bOd", {X(115)}},          {"rxvt", "\x1bOc", {X(116)}},
      {"rxvt", "\x1b[7^", {X(119)}},         {"rxvt", "\x1b[8^", {X(117)}},
      {"rxvt", "\x1b[5^", {X(132)}},         {"rxvt", "\x1b[6^", {X(118)}},
      {"rxvt", "\x1b[d", {X(75)}},           {"rxvt", "\x1b[2$", {X(82)}},
      // tmux / screen
      {"tmux", "\x1b[1~", {X(71)}},          {"tmux", "\x1b[4~", {X(79)}},
      {"tmux", "\x1bOA", {X(72)}},           {"tmux", "\x1b[1;5D", {X(115)}},
      // Linux console
      {"linux", "\x1b[[A", {X(59)}},         {"linux", "\x1b[[E", {X(63)}},
      {"linux", "\x1b[17~", {X(64)}},        {"linux", "\x1b[21~", {X(68)}},
      {"linux", "\x1b[1~", {X(71)}},         {"linux", "\x1b[4~", {X(79)}},
      {"linux", "\x1b[2~", {X(82)}},         {"linux", "\x1b[3~", {X(83)}},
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
      {"any", "\xe2\x82\xac", {}},           {"any", "\xf0\x9f\x98\x80" "a", {"a"}},
      // bracketed paste: line ends become Enter, one per line
      {"any", "\x1b[200~a\r\nb\nc\rd\x1b[201~\n", {"a", "\r", "b", "\r", "c", "\r", "d", "\n"}},
  };
  return cases;
}

TEST(KeyDecoderTest, TableOfTerminalForms) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Decode(c.input), c.keys) << c.terminal << " " << Show(c.input);
  }
}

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
  EXPECT_TRUE(out.keys.empty());
  EXPECT_TRUE(platform::DecoderWaiting(decoder));
  platform::DecodeTimeout(decoder, out);
  EXPECT_EQ(out.keys, std::vector<std::string>{"\x1b"});
  EXPECT_FALSE(platform::DecoderWaiting(decoder));
}

TEST(KeyDecoderTest, SequencesAndCharactersSplitAcrossReads) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"\x1b", "[", "1;5", "D"}, {X(115)}},
      {{"\x1b", "OP"}, {X(59)}},
      {{"\xc3", "\xa4"}, {"\x84"}},
      {{"\x1b[20", "0~ab", "\x1b[2", "01~"}, {"a", "b"}},
  };
  for (const auto& [reads, keys] : cases) {
    KeyDecoder decoder;
    DecodedInput out;
    for (const std::string& r : reads) platform::DecodeInput(decoder, r, out);
    EXPECT_EQ(out.keys, keys) << Show(reads[0]);
    EXPECT_FALSE(platform::DecoderWaiting(decoder));
  }
}

TEST(KeyDecoderTest, TimeoutOnPartialSequences) {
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

TEST(KeyDecoderTest, CharactersOutsideThePcSetBeep) {
  KeyDecoder decoder;
  DecodedInput out;
  platform::DecodeInput(decoder, "\xe2\x82\xac\xc3\xa4\xff", out);
  EXPECT_EQ(out.keys, std::vector<std::string>{"\x84"});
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
  platform::DecodeInput(decoder, "\x1b[<32;13;5M", out);  // drag
  EXPECT_TRUE(decoder.mouse.left);
  EXPECT_EQ(decoder.mouse.column, 13);
  platform::DecodeInput(decoder, "\x1b[<0;13;5m\x1b[<2;1;1M", out);
  EXPECT_FALSE(decoder.mouse.left);
  EXPECT_TRUE(decoder.mouse.right);
  platform::DecodeInput(decoder, "\x1b[M#!!", out);  // legacy release at 1,1
  EXPECT_FALSE(decoder.mouse.right);
  EXPECT_TRUE(out.keys.empty());
}

}  // namespace
