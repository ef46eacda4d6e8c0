#include "tools/export_values.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

Utf8Page PageOf(int number) {
  platform::CodePage page;
  EXPECT_TRUE(platform::BuildCodePage(number, page)) << number;
  return Utf8PageOf(page);
}

// The CSV field of a stored value, written into room just large enough;
// the field lies in a record between bytes that would show in the cell if
// they were taken for the field's, and the same field last in a record
// (where less can be read at once) gives the same cell.
std::string Field(CellKind kind, const Utf8Page& utf8, const std::string& stored) {
  std::string room(MostFieldBytes(stored.size()), '\0');
  if (kind == CellKind::kMemo) {
    return room.substr(0, static_cast<std::size_t>(WriteMemoField(utf8, stored, room.data()) - room.data()));
  }
  const std::string within = "\"\x81," + stored + std::string(80, '"');
  const std::string last = "\"\x81," + stored;
  std::string cells[2];
  for (int n = 0; n < 2; ++n) {
    const std::string& record = n == 0 ? within : last;
    RecordMarks marks;
    MarkRecord(record, marks);
    const char* end = WriteCell({3, stored.size(), kind}, utf8, record, marks, room.data());
    cells[n] = room.substr(0, static_cast<std::size_t>(end - room.data()));
  }
  EXPECT_EQ(cells[0], cells[1]) << "[" << stored << "]";
  return cells[0];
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
    EXPECT_EQ(Field(CellKindOf(c.type), cp437, c.stored), c.cell) << c.type << " [" << c.stored << "]";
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
      {1252, "\x80 5, caf\xE9", "\"\xE2\x82\xAC 5, caf\xC3\xA9\""},  // € and é, quoted for the comma
      {1252, "x\x81y", "x\xEF\xBF\xBDy"},               // a byte the page lacks: U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Field(CellKind::kText, PageOf(c.page), c.stored), c.cell) << c.page << " " << c.stored;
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
    EXPECT_EQ(Field(CellKind::kText, page, stored), expected) << stored;
  }
}

TEST(ExportCellTest, MemoLinesAsMemoDisplayShowsThem) {
  const Utf8Page cp437 = PageOf(437);
  EXPECT_EQ(Field(CellKind::kMemo, cp437, "first line wrapped \x8D\nhere\r\nsecond \x8D paragraph \x81"),
            "\"first line wrapped \r\nhere\r\nsecond \xC3\xAC paragraph \xC3\xBC\"");
  EXPECT_EQ(Field(CellKind::kMemo, cp437, "one \x8D line"), "one \xC3\xAC line");
  // In a UTF-8 memo the 0x8D that ends a character is no soft break.
  platform::CodePage utf8;
  ASSERT_TRUE(platform::BuildNamedCodePage("UTF-8", utf8));
  EXPECT_EQ(Field(CellKind::kMemo, Utf8PageOf(utf8), "T\xC5\x8D\nky\xC5\x8D wrapped \x8D\nhere"),
            "\"T\xC5\x8D\nky\xC5\x8D wrapped \r\nhere\"");
  for (const char* none : {"          ", "         0", "0000000000"}) EXPECT_TRUE(NoMemo(none)) << none;
  EXPECT_FALSE(NoMemo("        12"));
}

// The rule for a character field, byte by byte: trailing blanks and NULs
// dropped, each byte as its page's UTF-8, quoted for , " CR LF.
std::string ByTheRule(const Utf8Page& utf8, std::string stored) {
  while (!stored.empty() && (stored.back() == ' ' || stored.back() == '\0')) stored.pop_back();
  std::string text;
  bool quotes = false;
  for (const char c : stored) {
    const auto byte = static_cast<std::uint8_t>(c);
    quotes = quotes || c == ',' || c == '"' || c == '\r' || c == '\n';
    if (byte < 0x80) {
      text += c == '"' ? "\"\"" : std::string(1, c);
    } else {
      text.append(utf8.characters[byte].bytes, utf8.characters[byte].length);
    }
  }
  return quotes ? "\"" + text + "\"" : text;
}

TEST(ExportCellTest, EveryWidthAndPaddingAsByteByByte) {
  const Utf8Page cp850 = PageOf(850);
  const std::string pieces[] = {"a", "Z", " ", std::string(1, '\0'), "\x82", "\xFF", ",", "\"", "\r", "\n", "7"};
  unsigned seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    const std::size_t width = 1 + round % 100;  // past the 64 bytes looked at in one go too
    std::string stored;
    while (stored.size() < width) {
      seed = seed * 1103515245 + 12345;
      // Mostly letters and blanks, as fields are; now and then the rest.
      const std::size_t pick = (seed >> 16) % 40;
      stored += pick < 20 ? pieces[pick % 2] : pick < 36 ? pieces[2] : pieces[3 + pick % 8];
    }
    EXPECT_EQ(Field(CellKind::kText, cp850, stored), ByTheRule(cp850, stored)) << "[" << stored << "]";
  }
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
  const Utf8Page cp437 = PageOf(437);
  for (const Case& c : cases) {
    EXPECT_EQ(Field(CellKind::kText, cp437, c.cell), c.field) << c.cell;
  }
  // A long text quoted in its own room, whatever its bytes.
  const std::string worst(40, '"');
  EXPECT_EQ(Field(CellKind::kText, cp437, worst), "\"" + std::string(80, '"') + "\"");
  const std::string wide = std::string(20, '\xFB') + ",";
  EXPECT_EQ(Field(CellKind::kText, cp437, wide).size(), 20 * 3 + 3u);
}

}  // namespace
}  // namespace tools
