// Tunes: PCM into a command, the Linux console's bell pitch, or one bell.
#include "platform/sound.h"

#include <csignal>
#include <cstdio>

#include "platform/backend.h"
#include "platform/environment.h"

namespace platform {

SoundSettings sound;

SoundSettings SoundFromEnvironment(const std::string& sound_command, const std::string& term) {
  SoundSettings s;
  if (!sound_command.empty()) {
    s.output = SoundOutput::kPcmCommand;
    s.command = sound_command;
  } else if (term == "linux") {
    s.output = SoundOutput::kConsoleBell;
  }
  return s;
}

void ConfigureSound() { sound = SoundFromEnvironment(Env("RAVEL_SOUND"), Env("TERM")); }

void ResetSound() { sound = SoundSettings{}; }

std::string SquareWavePcm(const std::vector<Note>& notes) {
  std::string pcm;
  for (const Note& note : notes) {
    const std::int64_t samples = static_cast<std::int64_t>(note.milliseconds) * kPcmRate / 1000;
    for (std::int64_t i = 0; i < samples; ++i) {
      if (note.hertz <= 0) {
        pcm += static_cast<char>(128);
        continue;
      }
      // Which half of its period the sample falls in.
      const bool high = (i * 2 * note.hertz / kPcmRate) % 2 == 0;
      pcm += static_cast<char>(high ? 255 : 0);
    }
  }
  return pcm;
}

namespace {

// Writes the PCM into the command; pclose waits until it has played. A
// command that cannot be started or that stops reading is silently given
// up.
void PipePcm(const std::string& command, const std::string& pcm) {
  std::signal(SIGPIPE, SIG_IGN);
  std::FILE* pipe = popen(command.c_str(), "w");
  if (pipe == nullptr) return;
  std::fwrite(pcm.data(), 1, pcm.size(), pipe);
  pclose(pipe);
}

}  // namespace

void PlayNotes(const std::vector<Note>& notes) {
  if (notes.empty()) return;
  Backend& backend = Current();
  switch (sound.output) {
    case SoundOutput::kPcmCommand:
      PipePcm(sound.command, SquareWavePcm(notes));
      return;
    case SoundOutput::kBellOnce:
      backend.Bell();
      break;
    case SoundOutput::kConsoleBell:
      break;
  }
  for (const Note& note : notes) backend.Tone(note.hertz, note.milliseconds);
}

}  // namespace platform
