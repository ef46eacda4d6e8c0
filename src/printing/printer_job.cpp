// Checks around a print job: see printer_job.h.
#include "printing/printer_job.h"

#include "console/console.h"
#include "printing/channel.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

constexpr const char* kErrorHeading = " Printer Error! ";
// Both texts are 20 characters long, so one text column suits either.
constexpr const char* kOutOfPaperText = "Printer out of paper";
constexpr const char* kNotReadyText = " Printer not Ready  ";
constexpr int kHeadingColumn = 25;
constexpr int kTextColumn = 24;

}  // namespace

const JobChecks* ChecksOf(shell::Command command) {
  for (const JobChecks& entry : kJobChecks) {
    if (entry.command == command) return &entry;
  }
  return nullptr;
}

void ShowPrinterError(std::int16_t status) {
  console::Beep();
  shell::NoticeBox(kErrorHeading, kHeadingColumn, status == kPrinterOutOfPaper ? kOutOfPaperText : kNotReadyText,
                   kTextColumn);
}

bool PrinterReady() {
  CheckPrinter(shell::state.status);
  return shell::state.status == kPrinterReady;
}

bool StartJob(shell::Command command) {
  const JobChecks* checks = ChecksOf(command);
  // Mailing Label has before_job false and passes without a check here; a command outside the
  // table passes too. The line width is set only after this point, so a refused job leaves it
  // unchanged.
  if (checks && checks->before_job && !PrinterReady()) {
    // PrinterReady left the outcome in the status variable, which picks the text of the box.
    ShowPrinterError(shell::state.status);
    return false;
  }
  SetLineWidth(shell::settings.printer_width);
  return true;
}

}  // namespace printing
