// The printer channel shared by every print command: line width, print
// column, CR LF line ends, form feeds and the break of items that run past
// the line width; and the printer status check with its three outcomes.
//
// Owns the channel state (one per program). Cells go to platform::Printer():
// one for each character, so that the record text of any code page counts
// and breaks by character; a cell can carry a character CP437 lacks
// (platform::ShownCells), which a UTF-8 printer prints as itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/codepage.h"

namespace printing {

// Outcomes of the printer status check.
constexpr std::int16_t kPrinterReady = 0;
constexpr std::int16_t kPrinterOutOfPaper = 2;
constexpr std::int16_t kPrinterNotReady = -1;

struct Channel {
  int width = 80;   // line width W
  int column = 1;   // next print column, 1 after a line end
};

Channel& TheChannel();
void ResetChannel();

// The BIOS rule: not busy (bit 7) is ready; otherwise 14h or more is out of
// paper; anything else is not ready.
std::int16_t ClassifyPrinterStatus(std::uint8_t status_byte);

// Reads the printer's status and stores the outcome in `status`.
void CheckPrinter(std::int16_t& status);

// Starts a job's lines at width `width` (a stored 0 or less counts as 80).
void SetLineWidth(int width);

// Writes `text` with the width rule: an item that would run past column W
// starts on a new line; an item longer than W is broken after every W
// characters. A lone carriage return sets the column back to 1. Plain
// CP437 text, or cells.
void PrintItem(const std::string& text);
void PrintItem(const platform::ShownCells& text);
// PrintItem followed by a line end.
void PrintItemLine(const std::string& text);
void PrintItemLine(const platform::ShownCells& text);
// Carriage return and line feed.
void PrintLineEnd();
// Character 12.
void PrintFormFeed();
// Closes the job at the end of a print command.
void EndPrintJob();

}  // namespace printing
