// The column report: see columns.h.
#include "printing/columns.h"

#include <algorithm>
#include <string>
#include <vector>

#include "printing/channel.h"
#include "printing/merge.h"
#include "printing/printer_job.h"
#include "printing/text_file.h"
#include "selection/selection.h"
#include "shell/database.h"
#include "shell/state.h"

namespace printing {
namespace {

constexpr char kParagraphMark = '\xff';

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// One report: the column file's lines, where its body starts, and the body
// lines of the records of the row being filled.
struct ColumnReport {
  std::vector<std::string> file;
  std::size_t body_start = 0;   // first line after the header
  bool header_open = true;      // no body line seen yet
  int body_lines = 0;           // k: lines with field codes in the last template read
  int columns = 1;              // C
  int width = 0;                // CW
  int spacing = 0;              // CS
  int margin = 0;               // M
  std::vector<std::vector<platform::ShownCells>> grid;  // body lines by column, then line
  int filled = 0;               // q: records in the row being filled
  double selected = 0;          // S
  std::string last_record;      // the last record the walk read
};

void PrintWithMargin(const ColumnReport& report, const platform::ShownCells& line) {
  PrintItem(Blanks(report.margin));
  PrintItemLine(line);
}

// Merges the template for `record` from the body start on: header lines
// (before the first field code) are printed and move the body start past
// them; up to F further lines are kept, cut at their paragraph mark, as the
// record's column.
void ReadTemplate(ColumnReport& report, const std::string& record, std::vector<platform::ShownCells>& column) {
  column.clear();
  report.body_lines = 0;
  const auto most = static_cast<std::size_t>(std::max<int>(shell::state.field_count, 0));
  std::size_t next = report.body_start;
  while (column.size() < most && next < report.file.size()) {
    platform::ShownCells line;
    bool field_code = false;
    MergeLine(report.file[next++], record, line, field_code);
    if (!field_code && report.header_open) {
      PrintWithMargin(report, line);
      report.body_start = next;
      continue;
    }
    if (field_code) {
      ++report.body_lines;
      report.header_open = false;
    }
    column.push_back(platform::PartOfCells(line, 0, line.cells.find(kParagraphMark)));
  }
}

// The spacing after a row's last column, as far as it fits on the line: it
// separates nothing, and with three columns of 25 and a spacing of 2 on an
// 80-column printer it would otherwise spill over and put a line of two
// blanks after every printed line.
void PrintSpacingAtRowEnd(int count) {
  const Channel& channel = TheChannel();
  const int room = std::max(channel.width - (channel.column - 1), 0);
  PrintItem(Blanks(std::min(count, room)));
}

void PrintRow(ColumnReport& report) {
  for (int r = 0; r < report.body_lines; ++r) {
    for (int s = 0; s < report.filled; ++s) {
      if (s == 0) PrintItem(Blanks(report.margin));
      const std::vector<platform::ShownCells>& column = report.grid[static_cast<std::size_t>(s)];
      const platform::ShownCells text =
          static_cast<std::size_t>(r) < column.size()
              ? platform::PartOfCells(column[static_cast<std::size_t>(r)], 0, static_cast<std::size_t>(report.width))
              : platform::ShownCells{};
      PrintItem(text);
      PrintItem(Blanks(report.width - static_cast<int>(text.cells.size())));
      if (s + 1 < report.filled) {
        PrintItem(Blanks(report.spacing));
      } else {
        PrintSpacingAtRowEnd(report.spacing);
      }
    }
    PrintLineEnd();
  }
  PrintLineEnd();
  report.filled = 0;
}

void PrintTrailer(const ColumnReport& report) {
  const std::size_t first = report.body_start + static_cast<std::size_t>(report.body_lines);
  for (std::size_t i = first; i < report.file.size(); ++i) {
    platform::ShownCells line;
    bool field_code = false;
    MergeLine(report.file[i], report.last_record, line, field_code);
    PrintItemLine(line);
  }
}

// Walks the selection, filling and printing rows; false when a GetField
// failure ended the command.
bool PrintRows(ColumnReport& report, selection::Walk& walk) {
  bool escaped = false;
  while (selection::ReadWalkRecord(walk)) {
    report.last_record = walk.record;
    if (selection::PassesSelection(walk.record, walk.recno)) {
      ++report.selected;
      ++report.filled;
      // The merge reads the values itself; fetching them first stops the
      // command at a record whose fields cannot be read.
      std::vector<platform::ShownCells> values;
      if (!FieldValuesByPosition(walk.record, values)) return false;
      ReadTemplate(report, walk.record, report.grid[static_cast<std::size_t>(report.filled - 1)]);
      if (report.filled == report.columns || report.selected == shell::state.record_count) PrintRow(report);
    }
    if (selection::EscapeWaiting()) {
      escaped = true;
      break;
    }
    if (!selection::AdvanceWalk(walk)) break;
  }
  if (!escaped && report.filled > 0) PrintRow(report);
  return true;
}

void RunColumnReport(const std::string& name) {
  ColumnReport report;
  if (!ReadTextLines(name, report.file)) return;
  const shell::Settings& settings = shell::settings;
  report.columns = std::max<int>(settings.total_columns, 1);
  report.width = std::max<int>(settings.column_width, 0);
  report.spacing = std::max<int>(settings.column_spacing, 0);
  report.margin = std::max<int>(settings.left_margin, 0);
  report.grid.resize(static_cast<std::size_t>(report.columns));
  report.last_record = std::string(static_cast<std::size_t>(std::max<int>(shell::state.record_length, 0)), ' ');

  selection::Walk walk;
  if (!selection::StartWalk(walk)) return;
  if (!StartJob(shell::Command::kRecordColumns)) return;
  if (PrintRows(report, walk)) PrintTrailer(report);
}

}  // namespace

void PrintColumns() {
  const std::string name = shell::DataFileCompanion(".COL");
  if (!TextFileExists(name)) return;
  RunColumnReport(name);
  EndPrintJob();
}

}  // namespace printing
