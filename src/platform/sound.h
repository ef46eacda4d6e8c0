// The speaker's tunes on a machine without a PC speaker. A tune is a list
// of notes, each a pitch and a length; where it goes is chosen once from
// the environment (ConfigureSound):
//   - RAVEL_SOUND names a command: the tune is rendered as raw 8-bit
//     unsigned mono PCM at 22050 Hz (a square wave) and piped into it, for
//     example `aplay -q -f U8 -r 22050`;
//   - on the Linux console each note sets the console bell's pitch and
//     length (the backend's Tone does that);
//   - anywhere else the tune rings the bell once.
// The notes always take their time through the backend (Tone or Sleep), so
// a real backend waits as long as the tune lasts and the headless one only
// advances its virtual clock and records the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Note {
  int hertz = 0;         // 0 = a rest
  int milliseconds = 0;  // length
};

enum class SoundOutput { kBellOnce, kConsoleBell, kPcmCommand };

struct SoundSettings {
  SoundOutput output = SoundOutput::kBellOnce;
  std::string command;  // for kPcmCommand
};

// The program-wide choice (bell once until ConfigureSound runs).
extern SoundSettings sound;

constexpr int kPcmRate = 22050;

// The choice for a RAVEL_SOUND value and a TERM value.
SoundSettings SoundFromEnvironment(const std::string& sound_command, const std::string& term);
// Sets `sound` from RAVEL_SOUND and TERM (once, at start-up).
void ConfigureSound();
// Back to ringing the bell once (tests).
void ResetSound();

// The tune as 8-bit unsigned PCM at kPcmRate: a full-scale square wave for
// each note, silence (128) for rests.
std::string SquareWavePcm(const std::vector<Note>& notes);

// Plays the notes through the chosen output; an empty list plays nothing.
void PlayNotes(const std::vector<Note>& notes);

}  // namespace platform
