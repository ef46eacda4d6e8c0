// The key bound: a selection on the key's field shows, in the fill and
// while scrolling, the same records in the same order as the walk through
// the whole index, which is the same selection joined by .OR. with itself
// (a selection the bound leaves alone); with a bound the walk reads no
// record whose key cannot pass, whatever the case of the letters; other
// selections are walked as before; an entry past the file's end in the
// bound is reported as the whole walk reports it.
#include "selection/key_bound.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/backend.h"
#include "selection/browse.h"
#include "selection/candidates.h"
#include "selection/test_support.h"
#include "shell/database.h"

namespace selection {
namespace {

using testing::DatabaseTest;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"CITY", 'C', 6, 0}};

// 400 records whose names begin in every mix of cases, with digits,
// blanks, quotes and bytes above 127, in another order than their numbers.
std::vector<std::string> People() {
  const std::vector<std::string> names = {"SMITH", "Smith", "smith", "sMiTh", "SMYTH", "smile", "Smi",  "SM1TH",
                                          "Adams", "zed",   "12 Elm", "12 elm", "O\"Neil", "o\"NEIL", "\x8E" "RE",
                                          "\x84" "re", "Sm",   "S",     "smiths", "SMIT",  "SMith", "SMz",   "sMz"};
  std::vector<std::string> people;
  for (int r = 1; r <= 400; ++r) {
    std::string name = names[static_cast<std::size_t>((r * 7) % names.size())] + std::to_string(r % 10);
    name.resize(8, ' ');
    people.push_back(name + (r % 3 == 0 ? "BOSTON" : "DALLAS"));
  }
  return people;
}

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

class KeyBoundTest : public DatabaseTest {
 protected:
  // `expression` as the selection in force, the walks' counts started anew.
  static void Choose(const std::string& expression) {
    state.expression = expression;
    Select(expression);
    ForgetCandidates();
    state.candidates.misses_before_pass = kNever;
  }

  // The rows after the fill from the top and after each of a run of browse
  // keys, each as its record numbers; `misses` receives the records read
  // that did not pass.
  static std::vector<std::vector<double>> Screens(std::uint64_t& misses) {
    std::vector<std::vector<double>> screens;
    state.start_key.clear();
    state.start_recno = 0;
    FillBrowse();
    screens.push_back(RowRecords());
    // Through the window to its end and back, a row at a time at the edges.
    std::vector<std::function<void()>> moves(12, records::PageDown);
    moves.insert(moves.end(), {records::PageUp, [] { records::browse.cursor = records::kBrowseRows; },
                               records::CursorDown, records::CursorDown, [] { records::browse.cursor = 1; },
                               records::CursorUp});
    moves.insert(moves.end(), 12, records::PageUp);
    for (const auto& move : moves) {
      move();
      screens.push_back(RowRecords());
    }
    misses = state.candidates.misses;
    return screens;
  }
};

TEST_F(KeyBoundTest, SameRecordsAsTheWholeWalkAndNoRecordReadOutsideTheBound) {
  struct Case {
    const char* key;
    const char* selection;
    bool bounded;    // the walk reads only records whose keys can pass
    bool all_pass;   // ... and every one of them passes
  };
  const Case cases[] = {
      {"NAME", "MID$(NAME,1,3).EQ.\"smi\"", true, true},
      {"NAME", "MID$(NAME,1,1).EQ.\"s\"", true, true},
      {"NAME", "MID$(NAME,1,5).EQ.\"SMITH\"", true, true},
      {"NAME", "MID$(NAME,1,3).EQ.\"12 \"", true, true},
      {"NAME", "MID$(NAME,1,6).EQ.'o\"neil'", true, true},
      {"NAME", "MID$(NAME,1,3).EQ.\"\x84RE\"", true, true},
      {"NAME", "MID$(NAME,1,4).EQ.\"Sm\"+'\"'+\"x\"", true, true},
      {"NAME", "MID$(NAME,1,2).EQ.\"zz\"", true, true},
      {"UPPER(NAME)", "MID$(NAME,1,3).EQ.\"sMi\"", true, true},
      {"NAME+CITY", "MID$(CITY,1,2).EQ.\"BO\".AND.MID$(NAME,1,2).EQ.\"sm\"", true, false},
      {"NAME", "MID$(NAME,1,2).EQ.\"sm\".AND.MID$(NAME,1,4).EQ.\"smit\"", true, true},
      {"NAME", "MID$(NAME,1,3).EQ.\"smi\".OR.MID$(CITY,1,2).EQ.\"BO\"", false, false},
      {"CITY+NAME", "MID$(NAME,1,3).EQ.\"smi\"", false, false},
      {"NAME", "MID$(NAME,1,3).GE.\"smi\"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.selection);
    StartOver();
    OpenDatabase(kFields, People(), c.key);
    Choose(std::string("(") + c.selection + ").OR.(" + c.selection + ")");
    std::uint64_t whole_misses = 0;
    const std::vector<std::vector<double>> whole = Screens(whole_misses);
    Choose(c.selection);
    std::uint64_t misses = 0;
    EXPECT_EQ(Screens(misses), whole);
    if (c.all_pass) {
      EXPECT_EQ(misses, 0u);
    }
    if (c.bounded) {
      EXPECT_LT(misses, whole_misses);
    } else {
      EXPECT_EQ(misses, whole_misses);
    }
  }
}

TEST_F(KeyBoundTest, ASelectionWhoseTextIsNotInForceIsWalkedWhole) {
  OpenDatabase(kFields, People(), "NAME");
  Choose("MID$(NAME,1,3).EQ.\"smi\"");
  state.expression = "MID$(NAME,1,3).EQ.\"ADA\"";  // left by a criteria entry given up with Esc
  EXPECT_TRUE(CurrentKeyBound().folded.empty());
}

TEST_F(KeyBoundTest, AnEntryPastTheEndInTheBoundIsReportedAsTheWholeWalkReportsIt) {
  std::vector<std::string> shown;
  for (const bool bounded : {false, true}) {
    SCOPED_TRACE(bounded);
    StartOver();
    OpenDatabase(kFields, People(), "NAME");
    std::int16_t status = 0;
    engine::AddKey(shell::state.index_handle, status, "SMI     ", 450);
    ASSERT_EQ(status, 0);
    const std::string selection = "MID$(NAME,1,3).EQ.\"smi\"";
    Choose(bounded ? selection : "(" + selection + ").OR.(" + selection + ")");
    FillBrowse();
    shown.push_back(testing::TextOf(platform::screen, 25, 1, 80));
    EXPECT_EQ(shown.back().substr(0, 55), shell::kIndexCorruptNotice);
  }
  EXPECT_EQ(shown[0], shown[1]);
}

}  // namespace
}  // namespace selection
