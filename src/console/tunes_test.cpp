// Tunes as the headless backend records them: pitches, lengths and the one
// bell that stands for a tune away from the Linux console.
#include "console/tunes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "platform/sound.h"

namespace {

// Plays tunes on the headless backend and compares what it records with tables of expected notes,
// bell counts and elapsed time. The fixture resets the headless and sound state before each test,
// since tones and bells add up in shared globals. Tones() copies the recorded tones into plain
// pairs that can be checked against a table field by field.
struct Recorded {
  int hertz;
  int milliseconds;
};

class TunesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetHeadless();
    platform::ResetSound();
  }
  static std::vector<Recorded> Tones() {
    std::vector<Recorded> out;
    for (const auto& t : platform::headless.tones) out.push_back({t.hertz, t.milliseconds});
    return out;
  }
};

TEST_F(TunesTest, EachTuneComesOutAtTheTimersPitchesAndLengths) {
  struct Case {
    int tune;
    // Lengths are whole clock ticks turned into milliseconds: 1 tick is 1000 / 18.2 = 55, 3 ticks
    // are 165 and 10 ticks are 549.
    std::vector<Recorded> notes;
  };
  // 1193180 / (1198180 div f) hertz, ticks / 18.2 seconds, 32000 a rest.
  const std::vector<Case> cases = {
      {1, {{299, 165}, {249, 55}, {199, 165}, {299, 275}}},
      {2, {{50, 385}, {0, 110}, {70, 220}, {110, 220}, {50, 440}}},
      {3, {{135, 549}}},
      {4, {{498, 220}, {0, 55}, {398, 330}}},
      {5, {{677, 55}, {528, 55}, {677, 55}, {578, 55}}},
      {6, {{149, 330}}},
      {7, {{349, 330}}},
      {8, {{548, 330}}},
      {9, {{747, 330}}},
      {10, {{847, 330}}},
      {11, {{881, 55}, {699, 55}}},
  };
  for (const Case& c : cases) {
    // Empties the record between tunes; otherwise the tones and bells of earlier tunes would count
    // toward this one.
    SetUp();
    console::PlayTune(c.tune);
    const std::vector<Recorded> got = Tones();
    // Has to stop the test on a mismatch, because the loop below indexes the expected notes by the
    // recorded count.
    ASSERT_EQ(got.size(), c.notes.size()) << "tune " << c.tune;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].hertz, c.notes[i].hertz) << "tune " << c.tune << " note " << i;
      EXPECT_EQ(got[i].milliseconds, c.notes[i].milliseconds) << "tune " << c.tune << " note " << i;
    }
    EXPECT_EQ(platform::headless.bells, 1) << "tune " << c.tune;
  }
}

TEST_F(TunesTest, NumbersOutsideTheTableAreSilent) {
  for (int tune : {0, 12, -1}) {
    console::PlayTune(tune);
    EXPECT_TRUE(platform::headless.tones.empty()) << tune;
    EXPECT_EQ(platform::headless.bells, 0) << tune;
  }
}

TEST_F(TunesTest, TheLinuxConsoleGetsTheNotesWithoutAnExtraBell) {
  // Replaces the sound set up by the fixture, so it must come before PlayTune.
  platform::sound = platform::SoundFromEnvironment("", "linux");
  console::PlayTune(11);
  EXPECT_EQ(platform::headless.tones.size(), 2u);
  EXPECT_EQ(platform::headless.bells, 0);
}

TEST_F(TunesTest, TheTuneTakesItsTimeOnTheVirtualClock) {
  console::PlayTune(3);
  EXPECT_EQ(platform::headless.elapsed_ms, 549);
}

}  // namespace
