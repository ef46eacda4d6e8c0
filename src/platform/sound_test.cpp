// The sound output's choice and the PCM it renders.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "platform/backend.h"

namespace {

// A sound command decides the output whatever TERM says; without one, only the exact value "linux"
// selects the console bell.
TEST(SoundTest, TheEnvironmentChoosesTheOutput) {
  EXPECT_EQ(platform::SoundFromEnvironment("aplay -q", "xterm").output, platform::SoundOutput::kPcmCommand);
  EXPECT_EQ(platform::SoundFromEnvironment("aplay -q", "xterm").command, "aplay -q");
  EXPECT_EQ(platform::SoundFromEnvironment("", "linux").output, platform::SoundOutput::kConsoleBell);
  EXPECT_EQ(platform::SoundFromEnvironment("", "xterm-256color").output, platform::SoundOutput::kBellOnce);
}

TEST(SoundTest, PcmIsASquareWaveAtTheRateWithSilentRests) {
  // 1000 Hz for 10 ms: 220 samples, 22.05 to a period, the first 12 high;
  // a 2 ms rest: 44 samples of 128.
  const std::string pcm = platform::SquareWavePcm({{1000, 10}, {0, 2}});
  // Lengths round down: 22050 * 10 / 1000 is 220.5, giving 220 samples, and 2 ms is 44.1, giving
  // 44.
  ASSERT_EQ(pcm.size(), 220u + 44u);
  EXPECT_EQ(static_cast<unsigned char>(pcm[0]), 255);
  // A sample is high when i * 2000 / 22050, rounded down, is even: 11 gives 0, 12 and 22 give 1,
  // and 23 gives 2.
  EXPECT_EQ(static_cast<unsigned char>(pcm[11]), 255);
  EXPECT_EQ(static_cast<unsigned char>(pcm[12]), 0);
  EXPECT_EQ(static_cast<unsigned char>(pcm[22]), 0);
  EXPECT_EQ(static_cast<unsigned char>(pcm[23]), 255);
  for (std::size_t i = 220; i < pcm.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(pcm[i]), 128) << i;
}

TEST(SoundTest, TheCommandReadsThePcmOnItsInput) {
  platform::ResetHeadless();
  const auto dir = std::filesystem::temp_directory_path() / ("ravel_sound_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto out = dir / "tune.raw";
  platform::sound.output = platform::SoundOutput::kPcmCommand;
  // The quotes keep the path one shell word even if the temporary directory's name has spaces.
  platform::sound.command = "cat > '" + out.string() + "'";
  // Returns only after pclose has waited for cat, so the file is complete when it is read.
  platform::PlayNotes({{440, 50}});
  // The setting is program-wide and would otherwise make later tunes run this command.
  platform::ResetSound();
  std::ifstream in(out, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, platform::SquareWavePcm({{440, 50}}));
  // The command output returns before any use of the bell.
  EXPECT_EQ(platform::headless.bells, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
