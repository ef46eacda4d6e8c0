// What the display is: mode, size and adapter kind, in the video BIOS's
// terms. The screen here is always the colour text mode 3 of 80 x 25 on a
// VGA-class colour adapter, since the terminal shows the cell model that way.
#pragma once

namespace console {

// Adapter flags, added together.
constexpr int kVideoColourMemory = 1;
constexpr int kVideoMonoMemory = 2;
constexpr int kVideoColourEga = 4;
constexpr int kVideoMonoEga = 8;
constexpr int kVideoVga = 16;
constexpr int kVideoHercules = 64;
constexpr int kVideoColourEquipment = 128;

struct VideoInfo {
  int mode = 3;
  int columns = 80;
  int rows = 25;
  int flags = 0;
};

VideoInfo DetectVideo();

}  // namespace console
