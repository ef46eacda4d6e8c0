// The selected-records report: see report.h.
#include "printing/report.h"

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "printing/channel.h"
#include "printing/printer_job.h"
#include "selection/browse.h"
#include "selection/selection.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace printing {
namespace {

constexpr const char* kEndLine = "-----------End Of Report----------";
constexpr int kCountersRow = 25;
constexpr int kCountersColumn = 62;

// (twice_value / 2) rounded to the nearest integer, halves to the even one.
int HalfToEven(int twice_value) {
  // Odd values round down first, negative ones too, so the tie is between whole and whole + 1: 73
  // gives 36 and stays, 75 gives 37 and becomes 38, -3 gives -2 and stays.
  const int whole = twice_value >= 0 ? twice_value / 2 : -((-twice_value + 1) / 2);
  if (twice_value % 2 == 0) return whole;
  return whole % 2 == 0 ? whole : whole + 1;
}

// A negative count must become 0 before the cast, which would turn it into a huge size: width 30
// makes EndLineIndent -3.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count > 0 ? count : 0), ' '); }

std::string RightAligned(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The columns and heading line every page of one report uses.
struct ReportLayout {
  int width = 80;
  std::vector<int> columns;
  std::string heading;
};

void PrintPageHeader(const ReportLayout& layout, int page) {
  PrintItem(Blanks(PageHeaderIndent(layout.width)));
  PrintItem("Page:");
  PrintItem(" " + std::to_string(page) + " ");
  PrintItem("\r");
  PrintLineEnd();
  const std::string rule(static_cast<std::size_t>(layout.width), '=');
  PrintItemLine(rule);
  PrintItemLine(layout.heading);
  PrintItemLine(rule);
}

void PrintPageEnd() {
  PrintItem("\r");
  PrintLineEnd();
  PrintItem("\r");
  PrintLineEnd();
  PrintFormFeed();
}

void PrintEndOfReport(int width) {
  for (int i = 0; i < 3; ++i) PrintLineEnd();
  PrintItem(Blanks(EndLineIndent(width)));
  PrintItemLine(kEndLine);
}

void ShowCounters(int page, int line) {
  const int low = shell::kPromptLow;
  const int high = shell::kPromptHigh;
  console::PutTextAttr("Page:", 0, kCountersRow, kCountersColumn, low);
  console::PutTextAttr(RightAligned(page, 4), 0, kCountersRow, kCountersColumn + 5, high);
  console::PutTextAttr("  Line:", 0, kCountersRow, kCountersColumn + 9, low);
  console::PutTextAttr(RightAligned(line, 2), 0, kCountersRow, kCountersColumn + 16, high);
  console::Refresh();
}

// Decides how PrintReport closes the page: only kIndexEnded brings the end line, while kFull and
// kWalkEnded both get the page end.
enum class PageOutcome { kFull, kWalkEnded, kIndexEnded };

// One page's record lines, up to 50.
PageOutcome PrintPageLines(const ReportLayout& layout, selection::Walk& walk, int page) {
  const auto width = static_cast<std::size_t>(layout.width);
  int line = 0;
  while (line < kReportLinesPerPage) {
    if (!selection::ReadWalkRecord(walk)) return PageOutcome::kWalkEnded;
    if (selection::PassesSelection(walk.record, walk.recno)) {
      ++line;
      PrintItemLine(platform::PartOfCells(records::RowCells(walk.record, layout.columns), 0, width));
      // Looked at only after a selected record's line is printed, so that line stays on paper but
      // its count never reaches the screen.
      if (selection::EscapeWaiting()) return PageOutcome::kWalkEnded;
      ShowCounters(page, line);
    }
    // Advancing before the line count is tested again lets a 50th line that is also the index's
    // last record return kIndexEnded instead of kFull, which would start an empty page.
    if (!selection::AdvanceWalk(walk)) return PageOutcome::kIndexEnded;
  }
  return PageOutcome::kFull;
}

void PrintReport() {
  ReportLayout layout;
  // Valid only after StartJob, which sets the channel's width from the printer setting.
  layout.width = TheChannel().width;
  layout.columns = records::BrowseColumns(records::browse.first_column, layout.width);
  layout.heading = records::ColumnHeadings(layout.columns).substr(0, static_cast<std::size_t>(layout.width));

  selection::Walk walk;
  if (!selection::StartWalk(walk)) return;
  // Page 1 is checked again although StartJob has just done so. The walk lives outside the loop,
  // so each page goes on where the previous one stopped.
  for (int page = 1; PrinterReady(); ++page) {
    PrintPageHeader(layout, page);
    const PageOutcome outcome = PrintPageLines(layout, walk, page);
    if (outcome == PageOutcome::kIndexEnded) {
      PrintEndOfReport(layout.width);
      return;
    }
    PrintPageEnd();
    if (outcome == PageOutcome::kWalkEnded) return;
  }
}

}  // namespace

// Takes twice the indent so that the half is not lost in integer division: width 80 passes 72 and
// gives 36.
int PageHeaderIndent(int width) { return HalfToEven(width - 8); }

int EndLineIndent(int width) { return HalfToEven(width - 36); }

void PrintSelectedRecords() {
  if (StartJob(shell::Command::kSelectedRecords)) {
    shell::ShowPrompt(shell::kPromptPrinting);
    PrintReport();
  }
  // Stands outside the if because the job must be closed even when StartJob refused it.
  EndPrintJob();
}

}  // namespace printing
