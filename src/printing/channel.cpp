// The printer channel: see channel.h.
#include "printing/channel.h"

#include "platform/printer.h"

namespace printing {
namespace {

// Tracks the print column and breaks items so that lines keep within the set width. All output
// leaves through Send, while the one shared channel remembers width and column between calls.
// SetLineWidth therefore comes before a job's first item, and text sent past PrintItem would leave
// the column wrong.
Channel channel;

void Send(const platform::ShownCells& text) { platform::Printer().Write(text); }

}  // namespace

Channel& TheChannel() { return channel; }

void ResetChannel() { channel = Channel{}; }

std::int16_t ClassifyPrinterStatus(std::uint8_t status_byte) {
  // Tested first because a ready status such as 0x90 is also above 0x14.
  if (status_byte & platform::kPrinterNotBusy) return kPrinterReady;
  if (status_byte >= 0x14) return kPrinterOutOfPaper;
  return kPrinterNotReady;
}

void CheckPrinter(std::int16_t& status) { status = ClassifyPrinterStatus(platform::Printer().Status()); }

void SetLineWidth(int width) {
  channel.width = width > 0 ? width : 80;
  channel.column = 1;
}

void PrintItem(const std::string& text) { PrintItem(platform::PlainCells(text)); }

void PrintItem(const platform::ShownCells& text) {
  if (text.cells == "\r") {
    Send(text);
    channel.column = 1;
    return;
  }
  const auto width = static_cast<std::size_t>(channel.width);
  const std::size_t size = text.cells.size();
  // Column less 1 is the cells already on the line: at width 80 and column 71, ten cells fit and
  // eleven move down. At column 1 no line end is sent, which would leave an empty line.
  if (channel.column > 1 && static_cast<std::size_t>(channel.column) - 1 + size > width) PrintLineEnd();
  std::size_t done = 0;
  // An exact multiple of the width keeps its last full piece here, without a line end; 170 cells
  // at width 80 go out as 80, 80 and 10, leaving column 11.
  while (size - done > width) {
    Send(platform::PartOfCells(text, done, width));
    PrintLineEnd();
    done += width;
  }
  Send(platform::PartOfCells(text, done));
  channel.column += static_cast<int>(size - done);
}

void PrintItemLine(const std::string& text) { PrintItemLine(platform::PlainCells(text)); }

void PrintItemLine(const platform::ShownCells& text) {
  PrintItem(text);
  PrintLineEnd();
}

void PrintLineEnd() {
  Send(platform::PlainCells("\r\n"));
  channel.column = 1;
}

void PrintFormFeed() { Send(platform::PlainCells("\f")); }

void EndPrintJob() { platform::Printer().EndJob(); }

}  // namespace printing
