// The headless backend: scripts, virtual time and records.
#include "platform/backend.h"

#include <gtest/gtest.h>

#include "platform/keys.h"

namespace {

using namespace std::string_view_literals;

// Checks the headless backend through the Backend interface, along with the date arithmetic and
// the Alt key helpers. The fixture resets the shared record before each test, so keys, clock,
// counters and mouse events left by one test cannot reach the next.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetHeadless(); }
};

TEST_F(HeadlessTest, ScriptSplitsKeyTexts) {
  // The sv suffix keeps the length of the literal; as a plain C string it would end at the first
  // zero byte, after "ab".
  platform::ScriptKeys("ab\0;\0\x84\r"sv);
  platform::Backend& b = platform::Current();
  const std::vector<std::string> expected = {"a", "b", std::string(platform::keys::kF1),
                                             std::string(platform::keys::kCtrlPgUp), "\r"};
  for (const std::string& key : expected) {
    EXPECT_EQ(b.PeekKey(), key);
    EXPECT_EQ(b.ReadKey(), key);
  }
  EXPECT_EQ(b.PeekKey(), "");
}

TEST_F(HeadlessTest, VirtualTimeRunsFromTheFixedClock) {
  platform::SetHeadlessClock({1999, 12, 31, 23, 59, 58, 0});
  platform::Backend& b = platform::Current();
  // 58 s plus 2.5 s passes midnight on 31 December, so one sleep exercises the carry through every
  // unit up to the year.
  b.Sleep(2500);
  const platform::DateTime t = b.Now();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_FALSE(b.WaitKey(1000));
  // The timed wait found no key and added its 1000 ms to the 2500 ms slept.
  EXPECT_EQ(b.Milliseconds(), 3500);
}

TEST_F(HeadlessTest, DatesAcrossMonthsAndLeapYears) {
  const struct {
    platform::DateTime start;
    std::int64_t ms;
    int year, month, day;
  } cases[] = {
      {{2024, 2, 28, 12, 0, 0, 0}, 86400000, 2024, 2, 29},
      {{2023, 2, 28, 12, 0, 0, 0}, 86400000, 2023, 3, 1},
      {{1900, 2, 28, 12, 0, 0, 0}, 86400000, 1900, 3, 1},
      {{2000, 2, 28, 12, 0, 0, 0}, 86400000, 2000, 2, 29},
      {{1995, 4, 30, 0, 0, 0, 0}, 86400000, 1995, 5, 1},
  };
  // Each case adds exactly one day (86400000 ms). 1900 is divisible by 100 but not by 400, so its
  // February has 28 days, while 2000 has 29.
  for (const auto& c : cases) {
    const platform::DateTime t = platform::AddMilliseconds(c.start, c.ms);
    // Packs the date into one number, such as 20240229, so a single comparison covers year, month
    // and day.
    EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, c.year * 10000 + c.month * 100 + c.day) << c.start.year;
  }
}

TEST_F(HeadlessTest, BellsTonesAndShellRunsAreRecorded) {
  platform::Backend& b = platform::Current();
  b.Bell();
  b.Tone(440, 100);
  platform::headless.shell_result = 2;
  // The answer is the shell_result set just above; no program is started.
  EXPECT_EQ(b.RunShell("/bin/sh", " Type EXIT ", 0xF4), 2);
  EXPECT_EQ(platform::headless.bells, 1);
  ASSERT_EQ(platform::headless.tones.size(), 1u);
  EXPECT_EQ(platform::headless.tones[0].hertz, 440);
  EXPECT_EQ(platform::headless.shell_runs, std::vector<std::string>{"/bin/sh"});
}

TEST_F(HeadlessTest, MouseEventsAreTakenInTurn) {
  platform::headless.mouse_events = {{true, false, 10, 5}, {false, false, 11, 5}};
  platform::Backend& b = platform::Current();
  EXPECT_TRUE(b.Mouse().left);
  EXPECT_FALSE(b.Mouse().left);
  EXPECT_EQ(b.Mouse().column, 11);  // the last state stays
}

TEST_F(HeadlessTest, AltLetters) {
  // The explicit length 2 is needed because the text begins with a zero byte.
  EXPECT_EQ(platform::keys::AltLetter('x'), std::string("\0\x2d", 2));
  EXPECT_EQ(platform::keys::AltLetterScan('Q'), 16);
  EXPECT_EQ(platform::keys::AltLetterScan('1'), 0);
}

}  // namespace
