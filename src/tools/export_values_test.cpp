#include "tools/export_values.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

Utf8Page PageOf(int number) {
  platform::CodePage page;
  EXPECT_TRUE(platform::BuildCodePage(number, page)) << number;
  return Utf8PageOf(page);
}

TEST(ExportCellTest, EachTypeAsTheCsvShowsIt) {
  struct Case {
    char type;
    std::string stored;
    std::string cell;
  };
  const Case cases[] = {
      {'C', "Smith     ", "Smith"},
      {'C', "  indented", "  indented"},
      {'C', std::string("AB\0\0", 4), "AB"},
      {'C', "          ", ""},
      {'N', "   1250.00", "1250.00"},
      {'N', "     -3", "-3"},
      {'N', "       ", ""},
      {'F', " 1.5E+02", "1.5E+02"},
      {'D', "19950305", "1995-03-05"},
      {'D', "        ", ""},
      {'D', "1995035 ", "1995035"},  // not a date: as stored
      {'L', "T", "T"}, {'L', "y", "T"}, {'L', "F", "F"}, {'L', "n", "F"}, {'L', "?", ""}, {'L', " ", ""},
      {'X', "odd type  ", "odd type"},  // a type the engine may learn: its text
  };
  const Utf8Page cp437 = PageOf(437);
  for (const Case& c : cases) {
    std::string cell;
    AppendCell(CellKindOf(c.type), cp437, c.stored, cell);
    EXPECT_EQ(cell, c.cell) << c.type << " [" << c.stored << "]";
  }
}

TEST(ExportCellTest, TextComesOutOfItsCodePageAsUtf8) {
  struct Case {
    int page;
    std::string stored;
    std::string cell;
  };
  const Case cases[] = {
      {437, "M\x81nchen", "M\xC3\xBCnchen"},            // ü
      {850, "S\xC6o Paulo", "S\xC3\xA3o Paulo"},        // ã
      {1252, "\x80 5, caf\xE9", "\xE2\x82\xAC 5, caf\xC3\xA9"},  // € and é
      {1252, "x\x81y", "x\xEF\xBF\xBDy"},               // a byte the page lacks: U+FFFD
  };
  for (const Case& c : cases) {
    std::string cell;
    AppendCell(CellKind::kText, PageOf(c.page), c.stored, cell);
    EXPECT_EQ(cell, c.cell) << c.page << " " << c.stored;
  }
}

TEST(ExportCellTest, Utf8TextIsCopiedAndWhatIsNotUtf8Replaced) {
  platform::CodePage utf8;
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", utf8));
  const Utf8Page page = Utf8PageOf(utf8);
  const std::pair<std::string, std::string> cases[] = {
      {"Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD h\xC3\xA1j", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD h\xC3\xA1j"},
      {"Gen\xE8ve", "Gen\xEF\xBF\xBDve"},            // a cp1252 byte in a UTF-8 file
      {"\xE2\x82 x", "\xEF\xBF\xBD\xEF\xBF\xBD x"},  // a cut character: one U+FFFD a byte
  };
  for (const auto& [stored, expected] : cases) {
    std::string cell;
    AppendCell(CellKind::kText, page, stored, cell);
    EXPECT_EQ(cell, expected) << stored;
  }
}

TEST(ExportCellTest, MemoLinesAsMemoDisplayShowsThem) {
  const Utf8Page cp437 = PageOf(437);
  std::string cell;
  AppendMemoCell(cp437, "first line wrapped \x8D\nhere\r\nsecond \x8D paragraph \x81", cell);
  EXPECT_EQ(cell, "first line wrapped \r\nhere\r\nsecond \xC3\xAC paragraph \xC3\xBC");
  for (const char* none : {"          ", "         0", "0000000000"}) EXPECT_TRUE(NoMemo(none)) << none;
  EXPECT_FALSE(NoMemo("        12"));
}

TEST(ExportCsvFieldTest, QuotedOnlyWhenItMustBe) {
  struct Case {
    std::string cell;
    std::string field;
  };
  const Case cases[] = {
      {"plain text", "plain text"}, {"", ""},
      {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {"lf\nonly", "\"lf\nonly\""},
  };
  for (const Case& c : cases) {
    std::string row = "x,";
    if (AppendText(PageOf(437), c.cell, row)) QuoteCsvField(row, 2);
    EXPECT_EQ(row, "x," + c.field) << c.cell;
  }
}

}  // namespace
}  // namespace tools
