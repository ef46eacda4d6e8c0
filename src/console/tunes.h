// The speaker's tunes: a fixed table of 11 short tunes, each a list of
// notes in the PC timer's terms (frequency in hertz, length in clock ticks
// of 18.2 per second; 32000 is a rest). Tune 11 is the editor's refusal
// sound.
#pragma once

#include <vector>

#include "platform/sound.h"

namespace console {

constexpr int kTuneCount = 11;
constexpr int kRefusalTune = 11;

// The notes of tune `number` as they come out of the speaker: the timer is
// loaded with 1198180 div frequency, so each tone is 1193180 over that
// divisor (a little lower than written), rounded to the hertz; the length
// is ticks / 18.2 seconds, rounded to the millisecond; a rest has pitch 0.
// Numbers outside 1 to 11 have no notes.
std::vector<platform::Note> TuneNotes(int number);

// Plays tune `number`; numbers outside 1 to 11 play nothing.
void PlayTune(int number);

}  // namespace console
