// The printer channel: see channel.h.
#include "printing/channel.h"

#include "platform/printer.h"

namespace printing {
namespace {

Channel channel;

void Send(const std::string& bytes) { platform::Printer().Write(bytes); }

}  // namespace

Channel& TheChannel() { return channel; }

void ResetChannel() { channel = Channel{}; }

std::int16_t ClassifyPrinterStatus(std::uint8_t status_byte) {
  // Tested first, so the ready bit wins over the paper range: B0h is above 14h and still counts as
  // ready.
  if (status_byte & platform::kPrinterNotBusy) return kPrinterReady;
  if (status_byte >= 0x14) return kPrinterOutOfPaper;
  return kPrinterNotReady;
}

void CheckPrinter(std::int16_t& status) { status = ClassifyPrinterStatus(platform::Printer().Status()); }

void SetLineWidth(int width) {
  channel.width = width > 0 ? width : 80;
  channel.column = 1;
}

void PrintItem(const std::string& text) {
  if (text == "\r") {
    Send(text);
    channel.column = 1;
    return;
  }
  const auto width = static_cast<std::size_t>(channel.width);
  // Column less one is what the line already holds: at width 10, six characters plus five make 11,
  // so the line ends first. At column 1 no break is sent, as it would only add an empty line.
  if (channel.column > 1 && static_cast<std::size_t>(channel.column) - 1 + text.size() > width) PrintLineEnd();
  std::size_t done = 0;
  // Strictly greater, so an item of exactly the width stays whole and leaves the column one past
  // the edge.
  while (text.size() - done > width) {
    Send(text.substr(done, width));
    PrintLineEnd();
    done += width;
  }
  Send(text.substr(done));
  channel.column += static_cast<int>(text.size() - done);
}

void PrintItemLine(const std::string& text) {
  PrintItem(text);
  PrintLineEnd();
}

void PrintLineEnd() {
  Send("\r\n");
  channel.column = 1;
}

void PrintFormFeed() { Send("\f"); }

void EndPrintJob() { platform::Printer().EndJob(); }

}  // namespace printing
