// Video detection: the cell model is a colour VGA text screen.
#include "console/video.h"

#include "platform/screen.h"

namespace console {

VideoInfo DetectVideo() {
  VideoInfo v;
  v.mode = 3;
  v.columns = platform::kColumns;
  v.rows = platform::kRows;
  v.flags = kVideoColourEquipment | kVideoVga | kVideoColourMemory;
  return v;
}

}  // namespace console
