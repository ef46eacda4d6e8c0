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

constexpr int kLinesAfterLabel = 3;

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The built-in address: positions 1, 2, 4, 5, 6 and 7 (position 3 is not
// used); positions beyond the field count are empty.
std::vector<std::string> BuiltInLabel(std::vector<std::string> values) {
  values.resize(std::max<std::size_t>(values.size(), 7));
  const auto p = [&values](int position) { return WithoutTrailingBlanks(values[static_cast<std::size_t>(position - 1)]); };
  return {p(1) + " " + p(2), values[3], p(5) + ", " + p(6) + " " + p(7)};
}

// An empty browse row leaves no record behind: the buffer is empty or the
// blank record of an empty file.
bool HoldsNoRecord(const std::string& record) { return record.find_first_not_of(' ') == std::string::npos; }

}  // namespace

bool BuildLabel(const std::string& record, std::vector<std::string>& lines) {
  lines.clear();
  std::vector<std::string> values;
  if (!FieldValuesByPosition(record, values)) return false;
  const std::string name = shell::DataFileCompanion(".LBL");
  std::vector<std::string> file_lines;
  if (!TextFileExists(name) || !ReadTextLines(name, file_lines)) {
    lines = BuiltInLabel(values);
    return true;
  }
  if (file_lines.size() > static_cast<std::size_t>(kMaxLabelLines)) file_lines.resize(kMaxLabelLines);
  for (std::string& line : file_lines) {
    bool field_code = false;
    MergeLine(line, record, field_code);
    lines.push_back(line);
  }
  return true;
}

void PrintLabel(const std::string& record) {
  if (HoldsNoRecord(record)) return;
  std::vector<std::string> lines;
  if (!BuildLabel(record, lines)) return;
  if (!PrinterReady()) {
    ShowPrinterError(shell::state.status);
    return;
  }
  const std::string margin(static_cast<std::size_t>(std::max<int>(shell::settings.left_margin, 0)), ' ');
  for (const std::string& line : lines) {
    PrintItem(margin);
    PrintItemLine(line);
  }
}

void PrintMailingList() {
  if (StartJob(shell::Command::kMailingList)) {
    shell::ShowPrompt(shell::kPromptAnyKey);
    selection::RunWalk([](const selection::Walk& walk) {
      PrintLabel(walk.record);
      for (int i = 0; i < kLinesAfterLabel; ++i) PrintLineEnd();
      return true;
    });
  }
  EndPrintJob();
}

void PrintMailingLabel() {
  if (!records::RequireCurrentRecord()) return;
  StartJob(shell::Command::kMailingLabel);
  if (records::LoadValues()) PrintLabel(records::record.buffer);
  EndPrintJob();
}

}  // namespace printing
