// The record printout: see record_printout.h.
#include "printing/record_printout.h"

#include <cstdint>

#include "engine/engine.h"
#include "printing/channel.h"
#include "printing/merge.h"
#include "printing/printer_job.h"
#include "printing/today.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

// Field names are followed by blanks to the start of the next print zone.
constexpr int kZoneWidth = 14;

void PrintHeading(int width) {
  const std::string rule(static_cast<std::size_t>(width - 1), '-');
  PrintItemLine(rule);
  PrintItem("Record printout");
  PrintItem(std::string(static_cast<std::size_t>(width - 50), ' '));
  PrintItem("Printed ");
  PrintItem(TodayLongDate());
  PrintItem("  at ");
  PrintItemLine(ClockTime());
  PrintItemLine(rule);
}

void MoveToNextZone() {
  const int column = TheChannel().column;
  const int next_zone = (column - 1) / kZoneWidth * kZoneWidth + kZoneWidth + 1;
  PrintItem(std::string(static_cast<std::size_t>(next_zone - column), ' '));
}

// One field's line; false (with the error line shown) when GetField fails.
bool PrintField(int number, int width) {
  shell::ProgramState& s = shell::state;
  std::int16_t field = static_cast<std::int16_t>(number);
  std::string name;
  std::string text;
  engine::GetField(s.data_handle, s.status, field, name, text, records::record.buffer);
  if (s.status != 0) {
    shell::ShowError(s.status);
    return false;
  }
  PrintItem(name);
  MoveToNextZone();
  if (records::field_table.entries[static_cast<std::size_t>(number)].type == "D") {
    // The engine's long date "January 5, 1989" and 10 blanks, or 40 blanks.
    PrintItemLine(EngineDate("A1", text, records::record.buffer));
  } else {
    PrintItemLine(platform::PartOfCells(FullWidth(text), 0, static_cast<std::size_t>(width - 1)));
  }
  return true;
}

}  // namespace

void PrintRecord() {
  if (!records::RequireCurrentRecord()) return;
  if (StartJob(shell::Command::kPrintRecord)) {
    const int width = TheChannel().width;
    PrintHeading(width);
    bool complete = true;
    for (int field = 1; field <= shell::state.field_count && complete; ++field) complete = PrintField(field, width);
    if (complete) PrintItemLine(std::string(static_cast<std::size_t>(width - 1), '-'));
  }
  EndPrintJob();
}

}  // namespace printing
