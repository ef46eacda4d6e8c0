// The selection's candidates: the browse window's fills and scrolls show
// the same records in the same order whether or not the pass in record order
// was made, also after Add, Modify and F8 changed which records pass; a
// selection that passes often makes no pass before its first screen.
#include "selection/candidates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "commands/add_modify.h"
#include "platform/keys.h"
#include "selection/browse.h"
#include "selection/test_support.h"

namespace selection {
namespace {

using testing::DatabaseTest;
using testing::Keys;
namespace keys = platform::keys;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 8, 0}, {"STATE", 'C', 2, 0}};

// `count` records whose names run in another order than their numbers;
// record r lives in MA when `in_ma(r)`.
std::vector<std::string> People(int count, const std::function<bool(int)>& in_ma) {
  std::vector<std::string> people;
  for (int r = 1; r <= count; ++r) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d   ", (r * 37) % count);
    people.push_back(std::string(name, 8) + (in_ma(r) ? "MA" : "NY"));
  }
  return people;
}

constexpr const char* kInMa = "MID$(STATE,1,2).EQ.\"MA\"";
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

class CandidatesTest : public DatabaseTest {
 protected:
  // The candidates forgotten; the pass made at the first miss (1), never
  // (kNever), or by the program's rule (0).
  static void PassAfter(std::uint64_t misses) {
    ForgetCandidates();
    state.candidates.misses_before_pass = misses;
  }

  static void FillFromTop() {
    state.start_key.clear();
    state.start_recno = 0;
    FillBrowse();
  }

  // The rows after the fill from the top and after each browse key of a
  // fixed run through the window, each as its record numbers.
  static std::vector<std::vector<double>> Screens() {
    std::vector<std::vector<double>> screens;
    FillFromTop();
    screens.push_back(RowRecords());
    const std::vector<std::function<void()>> moves = {
        records::PageDown, records::PageDown, records::PageUp, [] { records::browse.cursor = records::kBrowseRows; },
        records::CursorDown, records::CursorDown, [] { records::browse.cursor = 1; }, records::CursorUp,
        records::PageUp, records::PageDown};
    for (const auto& move : moves) {
      move();
      screens.push_back(RowRecords());
    }
    return screens;
  }
};

TEST_F(CandidatesTest, WindowShowsTheSameRecordsInTheSameOrderWithAndWithoutThePass) {
  OpenDatabase(kFields, People(300, [](int r) { return r % 7 == 0; }), "NAME");
  Select(kInMa);
  PassAfter(kNever);
  const std::vector<std::vector<double>> read_one_by_one = Screens();
  EXPECT_FALSE(state.candidates.made);
  PassAfter(1);
  EXPECT_EQ(Screens(), read_one_by_one);
  EXPECT_TRUE(state.candidates.made);
  EXPECT_EQ(read_one_by_one.front().size(), static_cast<std::size_t>(records::kBrowseRows));

  // From a start point in the middle of the index, too.
  const std::vector<testing::IndexEntry> entries = ReadIndex();
  state.start_key = entries[150].key;
  state.start_recno = entries[150].recno;
  FillBrowse();
  const std::vector<double> from_the_middle = RowRecords();
  PassAfter(kNever);
  FillBrowse();
  EXPECT_EQ(RowRecords(), from_the_middle);
}

TEST_F(CandidatesTest, ANewSelectionForgetsThePassOfTheOldOne) {
  OpenDatabase(kFields, People(300, [](int r) { return r % 7 == 0; }), "NAME");
  Select(kInMa);
  PassAfter(1);
  FillFromTop();
  ASSERT_TRUE(state.candidates.made);
  Select("MID$(STATE,1,2).EQ.\"NY\"");
  FillFromTop();
  EXPECT_EQ(RowRecords().size(), static_cast<std::size_t>(records::kBrowseRows));
  EXPECT_EQ(state.candidates.code, state.code);
}

// The record is made to pass by the command in `change`, after the pass
// found that it could not; the next fill shows it, as a fill that reads
// every record does.
struct Change {
  const char* name;
  std::function<void()> change;
  double recno;  // the record that passes afterwards
};

TEST_F(CandidatesTest, RecordsThatAddModifyAndF8MakePassAreShown) {
  const std::vector<Change> changes = {
      {"Add",
       [] {
         Keys("NEWBIE\rMA" + std::string(keys::kF1));
         records::AddNewRecord();
       },
       301},
      {"Modify",
       [] {
         Keys(std::string(keys::kDown) + "MA" + std::string(keys::kF1));
         records::ModifyRecord();
       },
       101},
      {"F8", [] { records::ToggleDeletion(); }, 101},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    StartOver();
    OpenDatabase(kFields, People(300, [](int r) { return r % 50 == 0; }), "NAME");
    Select("MID$(STATE,1,2).EQ.\"MA\".OR.DELETED()");
    PassAfter(1);
    FillFromTop();
    ASSERT_TRUE(state.candidates.made);
    ASSERT_EQ(RowRecords().size(), 6u);
    // Record 101 fails the selection. It is the current row, as when the
    // window showed it before it was changed to fail and then the pass was
    // made.
    records::BrowseRow& row = records::browse.rows[1];
    row.recno = 101;
    row.text = Record(101);
    row.key = row.text.substr(1, 8);
    records::browse.cursor = 1;
    records::HighlightRow();
    c.change();
    FillFromTop();
    const std::vector<double> shown = RowRecords();
    EXPECT_TRUE(state.candidates.made);
    EXPECT_EQ(shown.size(), 7u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.recno), shown.end());
    PassAfter(kNever);
    FillFromTop();
    EXPECT_EQ(RowRecords(), shown);
  }
}

TEST_F(CandidatesTest, OnlyASelectionThatPassesRarelyMakesThePassForItsFirstScreen) {
  struct Case {
    const char* name;
    int every;  // one record in `every` passes
    bool made;
  };
  for (const Case& c : {Case{"often", 3, false}, Case{"rarely", 1000, true}}) {
    SCOPED_TRACE(c.name);
    StartOver();
    OpenDatabase(kFields, People(2000, [&](int r) { return r % c.every == 0; }), "NAME");
    Select(kInMa);
    PassAfter(0);
    FillFromTop();
    EXPECT_EQ(state.candidates.made, c.made);
    EXPECT_EQ(RowRecords().size(), c.made ? 2u : static_cast<std::size_t>(records::kBrowseRows));
  }
}

TEST_F(CandidatesTest, AnIndexEntryBeyondTheDataFileIsStillReported) {
  OpenDatabase(kFields, People(300, [](int r) { return r % 50 == 0; }), "NAME");
  // An entry sorting after every name points at record 400.
  engine::AddKey(shell::state.index_handle, shell::state.status, "ZZ      ", 400);
  ASSERT_EQ(shell::state.status, 0);
  Select(kInMa);
  PassAfter(1);
  FillFromTop();
  EXPECT_TRUE(state.candidates.made);
  EXPECT_EQ(RowRecords().size(), 6u);
  EXPECT_EQ(platform::TextAt(25, 1, 55), "Index File currupt Please Use the Re-Index File Feature");
}

}  // namespace
}  // namespace selection
