// Print jobs of record text in other code pages: every command lays out a
// cp1252 and a UTF-8 file holding the same characters in the same cells
// (one for each character, so columns, labels, letters and reports count
// and cut alike), the CP437 bytes show a character CP437 lacks as the
// placeholder, and RAVEL_PRINTER_CHARSET=utf-8 prints it as itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/codepage.h"
#include "platform/printer.h"
#include "printing/columns.h"
#include "printing/labels.h"
#include "printing/layout_test_support.h"
#include "printing/letters.h"
#include "printing/record_printout.h"
#include "printing/report.h"
#include "records/field_table.h"
#include "shell/state.h"

namespace printing {
namespace {

using testing::Address;

// "Øster", "Cœur", "€5 – Elm" and "Ærø" stored in a page: the ADDRESS of
// twelve bytes is full in UTF-8.
struct StoredText {
  const char* page;
  std::string record;
};

const StoredText kPages[] = {
    {"1252", Address("\xD8ster", "C\x9Cur", "\x80" "5 \x96 Elm", "\xC6r\xF8", "DK", "5970")},
    {"UTF-8", Address("\xC3\x98ster", "C\xC5\x93ur", "\xE2\x82\xAC" "5 \xE2\x80\x93 Elm", "\xC3\x86r\xC3\xB8", "DK",
                      "5970")},
};

struct Command {
  const char* name;
  const char* letter_type;
  std::function<void()> run;
  const char* line;  // a line of the job, as a UTF-8 printer prints it
};

const Command kCommands[] = {
    {"PrintRecord", " NORMAL ", PrintRecord, "ADDRESS       \u20AC5 \u2013 Elm    \r\n"},
    {"MailingLabel", " NORMAL ", PrintMailingLabel,
     "  \u00D8ster C\u0153ur\r\n  \u20AC5 \u2013 Elm    \r\n  \u00C6r\u00F8, DK 5970\r\n"},
    {"NormalLetter", " NORMAL ", PrintLetterCurrent,
     "  Dear \u00D8ster C\u0153ur, \u20AC5 \u2013 Elm in \u00C6r\u00F8!\r\n"},
    {"FormLetter", " FORM ", PrintLetterCurrent,
     "  Dear \u00D8ster      C\u0153ur      , \u20AC5 \u2013 Elm     in \u00C6r\u00F8     !\r\n"},
    {"Columns", " NORMAL ", PrintColumns, "  \u00D8ster C\u0153ur  \r\n  \u20AC5 \u2013 Elm    \r\n"},
    {"SelectedRecords", " NORMAL ", PrintSelectedRecords,
     "\r\n\u00D8ster      C\u0153ur       ACME     \u20AC5 \u2013 Elm     \u00C6r\u00F8      DK    5970  "
     "19890105 \r\n"},
};

// `line` with the placeholder for each of its characters that CP437 lacks.
std::string WithPlaceholders(std::string line) {
  for (const std::string lacking : {"\u00D8", "\u0153", "\u20AC", "\u2013", "\u00F8"}) {
    for (std::size_t at = line.find(lacking); at != std::string::npos; at = line.find(lacking)) {
      line.replace(at, lacking.size(), "\u25A0");
    }
  }
  return line;
}

class CodePagePrintTest : public testing::LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    OpenDatabase(testing::kAddressFields, {kPages[0].record});
    WriteLines("TEST.COL", {"*#FIRST#* *#LAST#*\xff", "*#ADDRESS#*\xff"});
    WriteLines("TEST.LTR", {"Dear *#FIRST#* *#LAST#*, *#ADDRESS#* in *#CITY#*!\xff"});
    shell::state.current_letter = "TEST.LTR";
    shell::settings.left_margin = 2;
    shell::settings.total_columns = 2;
    shell::settings.column_width = 10;
    shell::settings.column_spacing = 2;
  }

  // The record of `stored` as record 1, the current one, in its page.
  void Store(const StoredText& stored) {
    ASSERT_TRUE(platform::BuildNamedCodePage(stored.page, shell::state.text_page));
    double recno = 1;
    engine::WriteRecord(shell::state.data_handle, shell::state.status, recno, " " + stored.record);
    ASSERT_EQ(shell::state.status, 0);
    records::record.buffer = " " + stored.record;
    records::browse.rows[1] = {records::record.buffer, 1.0, ""};
  }

  // The job `command` prints for the record of `stored`.
  platform::ShownCells Job(const Command& command, const StoredText& stored) {
    Store(stored);
    shell::state.letter_type = command.letter_type;
    scripted.bytes.clear();
    scripted.characters.clear();
    command.run();
    return {scripted.bytes, scripted.characters};
  }
};

TEST_F(CodePagePrintTest, EveryCommandLaysOutEveryPageAlikeAndPrintsItsCharacters) {
  for (const Command& command : kCommands) {
    const platform::ShownCells cp1252 = Job(command, kPages[0]);
    const platform::ShownCells utf8 = Job(command, kPages[1]);
    EXPECT_EQ(utf8.cells, cp1252.cells) << command.name;
    EXPECT_EQ(utf8.characters, cp1252.characters) << command.name;
    const std::string printed = platform::PrinterUtf8(utf8);
    EXPECT_NE(printed.find(command.line), std::string::npos) << command.name << "\n" << printed;
    // The CP437 job holds the same line, the placeholder where CP437 lacks the character.
    const std::string cp437 = platform::PrinterUtf8(platform::PlainCells(cp1252.cells));
    EXPECT_NE(cp437.find(WithPlaceholders(command.line)), std::string::npos) << command.name << "\n" << cp437;
  }
}

}  // namespace
}  // namespace printing
