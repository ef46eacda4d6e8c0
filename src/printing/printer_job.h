// What every print command does around its job: which commands check the
// printer before printing, the check itself and the printer error box.
// Every command closes its job with EndPrintJob (channel.h) however it ends.
//
// The check's outcome goes to the program's status variable
// (shell::state.status), as every engine call's does.
#pragma once

#include <cstdint>

#include "shell/menus.h"

namespace printing {

// The checks a print command makes inside its job, besides the one before it.
enum class FurtherChecks {
  kNone,
  kBeforeEachPage,
  kBeforeEachLabel,
  kBeforeTheLabel,
  kBeforeEachLetter,
  kBeforeTheLetter,
};

struct JobChecks {
  shell::Command command;
  bool before_job;       // checked before anything is printed
  FurtherChecks further;
};

// Mailing Label... checks only right before its label; Record(s) Columns
// checks once its column file was found and the walk positioned.
constexpr JobChecks kJobChecks[] = {
    {shell::Command::kPrintRecord, true, FurtherChecks::kNone},
    {shell::Command::kSelectedRecords, true, FurtherChecks::kBeforeEachPage},
    {shell::Command::kRecordColumns, true, FurtherChecks::kNone},
    {shell::Command::kMailingList, true, FurtherChecks::kBeforeEachLabel},
    {shell::Command::kMailingLabel, false, FurtherChecks::kBeforeTheLabel},
    {shell::Command::kLettersSelected, true, FurtherChecks::kBeforeEachLetter},
    {shell::Command::kLetterCurrent, true, FurtherChecks::kBeforeTheLetter},
};

// The entry of `command`; nullptr for a command that does not print.
const JobChecks* ChecksOf(shell::Command command);

// Beep, then the notice box: " Printer Error! " and "Printer out of paper"
// for status 2, " Printer not Ready  " for any other status.
void ShowPrinterError(std::int16_t status);

// The check made before a job or inside it: the outcome (0 ready, 2 out of
// paper, -1 not ready) in shell::state.status; true when ready.
bool PrinterReady();

// Starts the job of `command`: when the command checks before its job and
// the printer is not ready, shows the printer error box and returns false
// (nothing may be printed). Otherwise sets the line width to the printer
// width setting and returns true.
bool StartJob(shell::Command command);

}  // namespace printing
