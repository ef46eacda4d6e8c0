// Mailing labels: see labels.h.
#include "printing/labels.h"

#include <algorithm>

#include "printing/channel.h"
#include "printing/merge.h"
#include "printing/printer_job.h"
#include "printing/text_file.h"
#include "records/field_table.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

// Turns records into mailing labels and sends them to the printer channel. BuildLabel merges the
// label file or falls back to the built-in address, and PrintLabel prints the result after the
// margin. The two commands differ in their source, the selection walk or the current record
// buffer, and both close the job once they have begun it.
constexpr int kLinesAfterLabel = 3;

platform::ShownCells Joined(std::initializer_list<platform::ShownCells> parts) {
  platform::ShownCells line;
  for (const platform::ShownCells& part : parts) platform::AppendCells(line, part);
  return line;
}

// The built-in address: positions 1, 2, 4, 5, 6 and 7 (position 3 is not
// used); positions beyond the field count are empty.
std::vector<platform::ShownCells> BuiltInLabel(std::vector<platform::ShownCells> values) {
  // Pads to seven, so the fixed positions below exist even for a file with three fields; longer
  // lists keep their size.
  values.resize(std::max<std::size_t>(values.size(), 7));
  const auto p = [&values](int position) {
    // Trims a copy.
    platform::ShownCells value = values[static_cast<std::size_t>(position - 1)];
    platform::DropTrailingBlanks(value);
    return value;
  };
  const platform::ShownCells blank = platform::PlainCells(" "), comma = platform::PlainCells(", ");
  return {Joined({p(1), blank, p(2)}), values[3], Joined({p(5), comma, p(6), blank, p(7)})};
}

// An empty browse row leaves no record behind: the buffer is empty or the
// blank record of an empty file.
bool HoldsNoRecord(const std::string& record) { return record.find_first_not_of(' ') == std::string::npos; }

}  // namespace

bool BuildLabel(const std::string& record, std::vector<platform::ShownCells>& lines) {
  lines.clear();
  std::vector<platform::ShownCells> values;
  if (!FieldValuesByPosition(record, values)) return false;
  const std::string name = shell::DataFileCompanion(".LBL");
  std::vector<std::string> file_lines;
  if (!TextFileExists(name) || !ReadTextLines(name, file_lines)) {
    lines = BuiltInLabel(values);
    return true;
  }
  // Cut before the merge, so lines past the tenth are never merged.
  if (file_lines.size() > static_cast<std::size_t>(kMaxLabelLines)) file_lines.resize(kMaxLabelLines);
  for (const std::string& line : file_lines) {
    bool field_code = false;
    lines.emplace_back();
    // The field code flag is required by MergeLine but plays no part in labels.
    MergeLine(line, record, lines.back(), field_code);
  }
  return true;
}

void PrintLabel(const std::string& record) {
  // Comes before the build and the printer check, so a blank buffer raises no error box.
  if (HoldsNoRecord(record)) return;
  std::vector<platform::ShownCells> lines;
  if (!BuildLabel(record, lines)) return;
  // Checked again for each label, so a printer that stops being ready partway through a list is
  // noticed at the next label.
  if (!PrinterReady()) {
    ShowPrinterError(shell::state.status);
    return;
  }
  // A negative margin counts as 0; cast to an unsigned size it would become a huge length.
  const std::string margin(static_cast<std::size_t>(std::max<int>(shell::settings.left_margin, 0)), ' ');
  for (const platform::ShownCells& line : lines) {
    PrintItem(margin);
    PrintItemLine(line);
  }
}

void PrintMailingList() {
  if (StartJob(shell::Command::kMailingList)) {
    shell::ShowPrompt(shell::kPromptAnyKey);
    selection::RunWalk([](const selection::Walk& walk) {
      PrintLabel(walk.record);
      // These line ends follow even when PrintLabel printed nothing for the record.
      for (int i = 0; i < kLinesAfterLabel; ++i) PrintLineEnd();
      return true;
    });
  }
  EndPrintJob();
}

void PrintMailingLabel() {
  // Stands before StartJob and EndPrintJob, so a refused command does not touch the printer.
  if (!records::RequireCurrentRecord()) return;
  StartJob(shell::Command::kMailingLabel);
  if (records::LoadValues()) PrintLabel(records::record.buffer);
  EndPrintJob();
}

}  // namespace printing
