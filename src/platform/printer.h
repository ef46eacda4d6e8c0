// The first parallel printer (LPT1) on Linux: where print jobs go and what
// the printer's BIOS status byte says about that destination.
//
// RAVEL_PRINTER names the destination: a file or device path, appended to;
// "|command", each job piped into the command; or "none". Unset, jobs are
// appended to LPT1.PRN in the current directory. RAVEL_PRINTER_STATUS (a
// byte in decimal, or 0x and hexadecimal digits) forces the status byte.
// A job is CP437 cells, one for each printed character; a cell of the
// placeholder can carry the character of the record text it stands for, a
// character CP437 lacks (codepage.h). The destination gets the CP437 bytes,
// the carried characters as the placeholder. RAVEL_PRINTER_CHARSET=utf-8
// sends the job in UTF-8 instead, each carried character as itself
// (PrinterUtf8).
//
// A job opens at the first status check of a command and closes at its
// end. A write that fails drops the rest of the job; the next status check
// then reports a printer that is not ready.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

// BIOS printer status bits (INT 17h, AH after function 02h).
constexpr std::uint8_t kPrinterNotBusy = 0x80;
constexpr std::uint8_t kPrinterOutOfPaper = 0x20;
constexpr std::uint8_t kPrinterSelected = 0x10;
constexpr std::uint8_t kPrinterIoError = 0x08;
constexpr std::uint8_t kPrinterReadyStatus = kPrinterNotBusy | kPrinterSelected;  // 0x90

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The status byte; opens the job when none is open.
  virtual std::uint8_t Status() = 0;
  // Sends cells of the open job (opening it first if need be). False when
  // the destination refused them; the rest of the job is then dropped.
  virtual bool Write(const ShownCells& text) = 0;
  // Closes the job (a piped command gets its end of input and is waited for).
  virtual void EndJob() = 0;
};

// The printer the program prints to: the RAVEL_PRINTER destination unless
// a test installed another. nullptr restores the destination printer.
PrinterPort& Printer();
void SetPrinter(PrinterPort* printer);

// A printer that keeps every cell of every job, for tests.
class CapturePrinter : public PrinterPort {
 public:
  std::uint8_t Status() override { return status; }
  bool Write(const ShownCells& text) override;
  void EndJob() override { ++jobs_ended; }

  std::uint8_t status = kPrinterReadyStatus;
  std::string bytes;          // the CP437 bytes
  std::u32string characters;  // for each byte, the character it carries (0 for none)
  int jobs_ended = 0;
  // Writes accepted before every further write fails; negative: no limit.
  int writes_before_failure = -1;
};

// Whether a RAVEL_PRINTER_CHARSET value asks for UTF-8: "utf-8" or "utf8",
// in any case.
bool PrinterCharsetIsUtf8(const std::string& text);

// A job's cells in UTF-8: a carried character as itself where it takes one
// column (a wide, combining or control character stays the placeholder, so
// that columns stay where they are), every other cell as the glyph the
// screen shows for it, the paragraph mark 0xFF as nothing, control codes
// (below 32, and 127) kept as they are.
std::string PrinterUtf8(const ShownCells& text);

// Parses RAVEL_PRINTER_STATUS's form: decimal, or 0x followed by hex digits,
// 0 to 255. False for anything else.
bool ParseStatusByte(const std::string& text, std::uint8_t& value);

// The BIOS status byte built from a Linux LPGETSTATUS value (the raw status
// port: busy inverted, acknowledge and error active low).
std::uint8_t StatusFromLpStatus(int lp_status);

}  // namespace platform
