/*
 * Tests how a data file's code page is chosen, how stored bytes then look on the screen, and when
 * the user is told that the page is a guess. The tests work on the program-wide `state` and on
 * RAVEL_CODEPAGE, so the fixture resets both around each one and gives the engine files held in
 * memory. The choice is checked from plain values, the display through a data file that is really
 * created and opened, and the hint by reading row 25 of a headless screen. The last test runs
 * Python as an outside reference for the driver table.
 */
#include "shell/text_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/language_driver.h"
#include "engine/memfiles.h"
#include "platform/screen.h"
#include "platform/test_backend.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

class TextPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    engine::SetFiles(&files);
    unsetenv("RAVEL_CODEPAGE");
  }
  // Runs even after a failed ASSERT, so a file left open is still closed. The close comes before
  // SetFiles(nullptr) because the handle was opened on `files`, and the engine must let go of
  // `files` before the fixture destroys it.
  void TearDown() override {
    std::int16_t status = 0;
    if (state.data_handle != 0) engine::CloseData(state.data_handle, status, 0);
    engine::SetFiles(nullptr);
    unsetenv("RAVEL_CODEPAGE");
  }
  engine::MemoryFiles files;
};

TEST_F(TextPageTest, TheCpgFirstThenTheDriverThenRavelCodepageThenCp437) {
  struct Case {
    const char* cpg;
    std::uint8_t driver;
    const char* configured;  // RAVEL_CODEPAGE, nullptr for unset
    const char* page;        // the page's name
    bool named;
  };
  // Rows set the sources against each other: with driver 0x02 and "1252" configured, the driver
  // wins and gives CP850; "UTF-8\r\n" beats both driver 0x57 and "1251", its line end ignored. In
  // the last row all three fail, the one way besides naming nothing to get `named` false.
  const std::vector<Case> cases = {
      {"", 0x57, nullptr, "CP1252", true},        {"", 0x02, "1252", "CP850", true},
      {"", 0x01, "1252", "CP437", true},          {"", 0x00, nullptr, "CP437", false},
      {"", 0x00, "1252", "CP1252", true},         {"", 0x00, "cp850", "CP850", true},
      {"", 0x00, "utf-8", "UTF-8", true},         {"", 0x4D, "1251", "CP1251", true},
      {"", 0x00, "ISO-8859-1", "ISO-8859-1", true}, {"", 0x00, "latin1", "LATIN1", true},
      {"UTF-8\r\n", 0x57, "1251", "UTF-8", true},  {"ISO-8859-1", 0x03, nullptr, "ISO-8859-1", true},
      {"ANSI 1252", 0x00, nullptr, "CP1252", true}, {"88591", 0x00, nullptr, "ISO-8859-1", true},
      {"OEM", 0x57, nullptr, "CP437", true},      {"no such page", 0x02, nullptr, "CP850", true},
      {"no such page", 0x00, "1250", "CP1250", true}, {"no such page", 0x00, "nonsense", "CP437", false},
  };
  for (const Case& c : cases) {
    if (c.configured) {
      setenv("RAVEL_CODEPAGE", c.configured, 1);
    } else {
      unsetenv("RAVEL_CODEPAGE");
    }
    bool named = false;
    const platform::CodePage page = TextPageOf(c.cpg, c.driver, named);
    EXPECT_EQ(page.name, c.page) << c.cpg << " " << int{c.driver} << " " << (c.configured ? c.configured : "-");
    EXPECT_EQ(named, c.named) << c.cpg << " " << int{c.driver};
  }
}

TEST_F(TextPageTest, AnUnknownRavelCodepageIsNamedInOneLine) {
  std::string line;
  EXPECT_TRUE(CheckConfiguredCodePage(line));
  // An empty value passes like an unset one, which the call above covers.
  for (const char* known : {"", "1252", "utf8", "ISO-8859-15", "windows-1250", "IBM850", "koi8-r"}) {
    setenv("RAVEL_CODEPAGE", known, 1);
    EXPECT_TRUE(CheckConfiguredCodePage(line)) << known;
  }
  for (const char* unknown : {"utf-9", "cp9999", "SHIFT_JIS", "UTF-16"}) {
    setenv("RAVEL_CODEPAGE", unknown, 1);
    EXPECT_FALSE(CheckConfiguredCodePage(line)) << unknown;
    // `line` is not cleared between rounds, so this also shows that each failure replaces the text
    // and does not add to it.
    EXPECT_EQ(line, "RAVEL_CODEPAGE names no code page known here: " + std::string(unknown));
  }
}

TEST_F(TextPageTest, TheOpenFilesTextIsShownThroughItsPage) {
  // Driver 0x03 stands for code page 1252, which ChooseTextPage must find through the open handle,
  // as no ".cpg" is made here.
  ASSERT_EQ(engine::CreateDataFile("PLACES", {{"NAME", 'C', 10, 0}}, false, 0x03), 0);
  std::int16_t type = 0;
  engine::OpenData(state.data_handle, state.status, "PLACES", type, 0);
  ASSERT_EQ(state.status, 0);
  ChooseTextPage();
  EXPECT_EQ(state.text_page.number, 1252);
  EXPECT_EQ(ShownCellsOf("Atl\xE2ntico \xC1").cells, "Atl\x83ntico \xFE");
  const platform::ShownCells shown = ShownCellsOf("\xD8 \x80");
  EXPECT_EQ(shown.cells, "\xFE \xFE");
  EXPECT_EQ(shown.characters, (std::u32string{U'\u00D8', 0, U'\u20AC'}));
}

TEST_F(TextPageTest, AGuessedPageIsHintedOnceWhenTheFirstScreenHoldsBytesAbove7F) {
  platform::ResetHeadless();
  platform::ResetScreen();
  const std::string prompt = platform::RowText(25);
  state.data_name = "PLACES";
  state.text_page_named = true;
  HintAtAGuessedCodePage({" S\xE3o Paulo"});  // a page was named: no hint
  EXPECT_EQ(platform::RowText(25), prompt);
  state.text_page_named = false;
  state.message_pending = true;  // a message not yet seen stays
  HintAtAGuessedCodePage({" S\xE3o Paulo"});
  EXPECT_EQ(platform::RowText(25), prompt);
  state.message_pending = false;
  // The call above set the flag although it showed nothing. Without this reset the ASCII case
  // would return early and prove nothing; the same goes for the reset after it.
  state.code_page_hint_given = false;
  HintAtAGuessedCodePage({" Sao Paulo", " Rio"});  // ASCII: nothing to guess about
  EXPECT_EQ(platform::RowText(25), prompt);
  state.code_page_hint_given = false;
  // The high byte is in the second record only: one such record among those shown is enough.
  HintAtAGuessedCodePage({" Rio", " S\xE3o Paulo"});
  EXPECT_EQ(platform::TextAt(25, 1, 65), "PLACES.DBF names no code page: shown as CP437; set RAVEL_CODEPAGE");
  platform::ScriptKeys("x");
  GetKey();  // the next key puts the prompt line back
  EXPECT_EQ(platform::RowText(25), prompt);
  // The flag is left set this time, and it alone holds the hint back.
  HintAtAGuessedCodePage({" S\xE3o Paulo"});  // once a run
  EXPECT_EQ(platform::RowText(25), prompt);
}

// The table against an independent reader's: every id names the code page
// python3-dbfread reads it in, and that page's map, built from iconv,
// agrees with Python's codec for every byte from 0x80 up.
TEST_F(TextPageTest, LanguageDriversAgreeWithDbfreadAndPythonsCodecs) {
  // Prints a line per driver id: the id, the page number (0 for a codec not named by a number),
  // then 128 code points, -1 where the byte has no character. It keeps to single quotes because
  // the shell command wraps it in double ones.
  constexpr const char* kScript =
      "import codecs, dbfread.codepages as c\n"
      "for i, (name, _) in sorted(c.codepages.items()):\n"
      "    cells = []\n"
      "    for b in range(128, 256):\n"
      "        try: cells.append(str(ord(bytes([b]).decode(name))))\n"
      "        except Exception: cells.append('-1')\n"
      "    number = 10000 if name == 'mac_roman' else int(name[2:]) if name[2:].isdigit() else 0\n"
      "    print(i, number, ' '.join(cells))\n";
  const std::string command = "/usr/bin/python3 -c \"" + std::string(kScript) + "\"";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<int, std::pair<int, std::vector<long>>> peer;
  // 128 numbers of at most seven digits, each with a blank, take 1024 bytes, so one fgets gets a
  // whole line.
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    int id = 0, number = 0;
    in >> id >> number;
    std::vector<long> characters(128);
    for (long& ch : characters) in >> ch;
    peer[id] = {number, characters};
  }
  // popen succeeds once the shell starts; a missing Python or dbfread shows only in this exit
  // status, and fails the test.
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_FALSE(peer.empty());
  // Goes through the engine's table, so ids that only dbfread knows are not compared.
  for (const engine::LanguageDriver& driver : engine::kLanguageDrivers) {
    const auto found = peer.find(driver.id);
    ASSERT_NE(found, peer.end()) << "id " << int{driver.id} << " unknown to python3-dbfread";
    EXPECT_EQ(found->second.first, driver.code_page) << "id " << int{driver.id};
    platform::CodePage page;
    ASSERT_TRUE(platform::BuildCodePage(driver.code_page, page)) << driver.code_page;
    for (int byte = 0x80; byte < 0x100; ++byte) {
      const long expected = found->second.second[static_cast<std::size_t>(byte - 0x80)];
      const char32_t ch = page.characters[static_cast<std::size_t>(byte)];
      // A byte without a character becomes -1, the mark the script prints, so gaps in the page are
      // compared too.
      const long got = ch == platform::kNoCharacter ? -1 : static_cast<long>(ch);
      // Apple's own table changed two Macintosh characters in 1998 (0xC6 the
      // increment sign, once Greek Delta; 0xF0 the Apple logo, in the private
      // area at U+F8FF, once U+E01E); the C library keeps the older ones.
      if (driver.code_page == 10000 && (byte == 0xC6 || byte == 0xF0)) continue;
      EXPECT_EQ(got, expected) << "code page " << driver.code_page << " byte " << byte;
    }
  }
}

}  // namespace
}  // namespace shell
