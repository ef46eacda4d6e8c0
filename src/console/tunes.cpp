// The tune table and its conversion into tones.
#include "console/tunes.h"

#include <array>
#include <cmath>

namespace console {
namespace {

struct TimerNote {
  int frequency;  // hertz; kRest is inaudible
  int ticks;      // 18.2 per second
};

constexpr int kRest = 32000;
constexpr int kMaxNotes = 5;

struct Tune {
  int count;
  std::array<TimerNote, kMaxNotes> notes;
};

constexpr std::array<Tune, kTuneCount> kTunes = {{
    {4, {{{300, 3}, {250, 1}, {200, 3}, {300, 5}}}},
    {5, {{{50, 7}, {kRest, 2}, {70, 4}, {110, 4}, {50, 8}}}},
    {1, {{{136, 10}}}},
    {3, {{{500, 4}, {kRest, 1}, {400, 6}}}},
    {4, {{{680, 1}, {530, 1}, {680, 1}, {580, 1}}}},
    {1, {{{150, 6}}}},
    {1, {{{350, 6}}}},
    {1, {{{550, 6}}}},
    {1, {{{750, 6}}}},
    {1, {{{850, 6}}}},
    {2, {{{884, 1}, {702, 1}}}},
}};

// The divisor the tune routine loads (its constant, not the timer's real
// 1193180 Hz) and the clock the timer really runs at.
constexpr int kDivisorClock = 1198180;
constexpr int kTimerClock = 1193180;
constexpr double kTicksPerSecond = 18.2;

platform::Note ToNote(const TimerNote& n) {
  platform::Note note;
  note.milliseconds = static_cast<int>(std::lround(n.ticks * 1000.0 / kTicksPerSecond));
  if (n.frequency != kRest) {
    const int divisor = kDivisorClock / n.frequency;
    note.hertz = static_cast<int>(std::lround(static_cast<double>(kTimerClock) / divisor));
  }
  return note;
}

}  // namespace

std::vector<platform::Note> TuneNotes(int number) {
  std::vector<platform::Note> notes;
  if (number < 1 || number > kTuneCount) return notes;
  const Tune& tune = kTunes[number - 1];
  for (int i = 0; i < tune.count; ++i) notes.push_back(ToNote(tune.notes[i]));
  return notes;
}

void PlayTune(int number) { platform::PlayNotes(TuneNotes(number)); }

}  // namespace console
