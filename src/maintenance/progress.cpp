// The progress screen shared by Re-Index and Purge.
#include "maintenance/progress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/screen.h"
#include "shell/pulldown.h"

namespace maintenance {
namespace {

constexpr int kBright = 0x1F;  // bright white on blue
constexpr int kLine = 0x17;    // light grey on blue
constexpr int kFirstLineRow = 5;
constexpr int kLastLineRow = 23;
static_assert(kLastLineRow - kFirstLineRow + 1 == kLineRows);
constexpr double kUpdatesPerJob = 80;
constexpr char kBarCell = static_cast<char>(220);  // lower half block
// A job that only writes (Purge) never polls the keyboard, so it shows
// the screen itself, about 30 times a second at most.
constexpr std::int64_t kRefreshMs = 33;

// Tee, four rules, tee, five rules, tee, five rules, tee, four rules, tee.
constexpr char kScale[] = "\xC3\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC4\xC2"
                          "\xC4\xC4\xC4\xC4\xB4";
static_assert(sizeof kScale - 1 == 23);

void RefreshNowAndThen(Progress& progress) {
  platform::Backend& backend = platform::Current();
  const std::int64_t now = backend.Milliseconds();
  if (now - progress.shown_at < kRefreshMs) return;
  backend.Present(platform::screen);
  progress.shown_at = now;
}

}  // namespace

Progress StartProgress(double record_count) {
  Progress progress;
  progress.record_count = record_count;
  if (record_count > kUpdatesPerJob) {
    progress.step = static_cast<double>(static_cast<std::int64_t>(record_count / kUpdatesPerJob));
  }
  progress.shown_at = platform::Current().Milliseconds() - kRefreshMs;
  return progress;
}

int BarCells(double recno, double record_count) {
  const auto count = static_cast<std::int64_t>(record_count);
  if (count <= 0) return 0;
  const std::int64_t scaled = kBarCells * static_cast<std::int64_t>(recno);
  std::int64_t cells = scaled / count;
  const std::int64_t twice_rest = 2 * (scaled % count);
  if (twice_rest > count || (twice_rest == count && cells % 2 == 1)) ++cells;
  return static_cast<int>(cells);
}

void ShowProgressScreen(const std::string& title) {
  shell::DrawMainFrame();
  console::ClearWindow(1, 1, 2, 80);
  console::PutTextAttr(title, 0, 3, 10, kBright);
  console::PutTextAttr(kScale, 0, 2, 56, kBright);
  console::PutTextAttr(std::string("  COMPLETED..") + " 0%        50%        100%", 0, 3, 42, kBright);
}

void UpdateProgress(Progress& progress, double recno) {
  progress.since_update += 1;
  if (progress.since_update < progress.step && recno < progress.record_count) return;
  progress.since_update = 0;
  DrawRecordLines(progress);
  const int cells = BarCells(recno, progress.record_count);
  console::PutTextAttr(std::string(static_cast<std::size_t>(cells), kBarCell), 0, 1, 57, kBright);
  RefreshNowAndThen(progress);
}

void ShowRecordLine(Progress& progress, const std::string& record) {
  progress.newest = progress.newest + 1 == kLineRows ? 0 : progress.newest + 1;
  const auto newest = static_cast<std::size_t>(progress.newest);
  const std::size_t length = std::min(record.size(), kLineWidth);
  std::memcpy(progress.ring[newest].data(), record.data(), length);
  progress.lengths[newest] = length;
  if (progress.lines < kLineRows) ++progress.lines;
  progress.pending = true;
}

void DrawRecordLines(Progress& progress) {
  if (!progress.pending) return;
  progress.pending = false;
  // Before the list is full its oldest line is in ring[0] on row 5.
  const int oldest = progress.lines < kLineRows ? 0 : (progress.newest + 1) % kLineRows;
  for (int k = 0; k < progress.lines; ++k) {
    const int row = kFirstLineRow + k;
    const auto line = static_cast<std::size_t>((oldest + k) % kLineRows);
    console::ClearWindow(row, 1, row, static_cast<int>(kLineWidth));
    console::PutTextAttr(std::string(progress.ring[line].data(), progress.lengths[line]), 0, row, 1, kLine);
  }
}

}  // namespace maintenance
