// The index check and the opening of the index for a rebuild, on real files.
#include "maintenance/index_check.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/index_build.h"
#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "maintenance/test_support.h"
#include "shell/database.h"
#include "shell/state.h"

namespace maintenance {
namespace {

using testing::MaintenanceTest;
using testing::Row25;

// Checks key expressions, computed keys and the start of an index rebuild against small real
// files. Each test makes a database and opens its data file through OpenData, since compiling an
// expression needs that handle. The rebuild tests then call OpenIndexForRebuilding and look at the
// RebuildKey, row 25 and the index on disk.
const std::vector<engine::NewField> kFields = {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 6, 2}};
// Each row is one flag byte, ten bytes of NAME and six of AMOUNT, 17 in all, so the padding must
// follow any change to kFields.
const std::vector<std::string> kRows = {" MILLER     12.50", " ADAMS       3.00", " JONES     100.25"};

class IndexCheckTest : public MaintenanceTest {
 protected:
  // A failed ASSERT_EQ returns only from this helper; the calling test carries on.
  void OpenData() {
    std::int16_t type = 0;
    engine::OpenData(shell::state.data_handle, shell::state.status, "CUST", type, 0);
    ASSERT_EQ(shell::state.status, 0);
  }
};

TEST_F(IndexCheckTest, KeyExpressionMatchesTheFileWithOrWithoutBlanks) {
  MakeDatabase(kFields, kRows, "");
  OpenData();
  struct Case {
    std::string expression;
    bool matches;
    std::string type;
  };
  const std::vector<Case> cases = {
      {"NAME", true, "C"},         {" NAME       ", true, "C"}, {"  AMOUNT", true, "N"},
      {"NAME+STR(AMOUNT,6,2)", true, "C"}, {"AMOUNT > 5", true, "L"}, {"CITY", false, "E"},
      {"NAME+", false, "E"},       {"", true, "O"},  // an empty expression compiles to nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.expression + "]");
    std::string compiled, type;
    EXPECT_EQ(shell::VerifyKeyExpression(c.expression, compiled, type), c.matches);
    EXPECT_EQ(type, c.type);
    // The empty expression counts as a match yet has no compiled form, so it is left out here.
    if (c.matches && c.type != "O") {
      EXPECT_FALSE(compiled.empty());
    }
  }
  std::string padded, plain, type;
  ASSERT_TRUE(shell::VerifyKeyExpression(" NAME       ", padded, type));
  ASSERT_TRUE(shell::VerifyKeyExpression("NAME", plain, type));
  EXPECT_EQ(padded, plain);
}

TEST_F(IndexCheckTest, ComputedKeysAreTheEvaluatedTexts) {
  MakeDatabase(kFields, kRows, "");
  OpenData();
  struct Case {
    std::string expression, key;
  };
  // A numeric key is the number's own text, so the field bytes "  3.00" give " 3", while a
  // character key keeps the field's trailing blanks unless TRIM drops them.
  const std::vector<Case> cases = {{"NAME", "ADAMS     "}, {"AMOUNT", " 3"}, {"TRIM(NAME)", "ADAMS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    std::string compiled, type, key;
    ASSERT_TRUE(shell::VerifyKeyExpression(c.expression, compiled, type));
    // Starting from -1 shows that ComputeKey itself stores the 0.
    std::int16_t status = -1;
    ComputeKey(compiled, kRows[1], 2, key, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(key, c.key);
  }
  EXPECT_EQ(shell::FitKey("ADAMS", 8), "ADAMS   ");
  EXPECT_EQ(shell::FitKey("ADAMS", 3), "ADA");
}

TEST_F(IndexCheckTest, ARebuildKeepsTheOldIndexUntilItIsPutInPlace) {
  MakeDatabase(kFields, kRows, "NAME");
  ASSERT_EQ(ReadIndex().entries.size(), 3u);
  OpenData();
  RebuildKey key;
  ASSERT_TRUE(OpenIndexForRebuilding(key));
  EXPECT_TRUE(key.building);
  // The rebuild does not go through the shell's index handle, which stays 0.
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_FALSE(key.compiled.empty());
  EXPECT_EQ(key.length, 10);
  EXPECT_EQ(key.type, 0);
  EXPECT_FALSE(shell::state.message_pending);
  // The old index still answers with its three entries while the rebuild is under way.
  EXPECT_EQ(ReadIndex().entries.size(), 3u);
  // No key was added since the start, so finishing swaps the three entries for none, and only the
  // header's expression carries over.
  engine::FinishIndexBuild(shell::state.status);
  ASSERT_EQ(shell::state.status, 0);
  const IndexView view = ReadIndex();
  EXPECT_TRUE(view.entries.empty());
  EXPECT_EQ(view.expression, "NAME");
}

TEST_F(IndexCheckTest, KeyExpressionThatDoesNotFitLeavesTheIndexEmptyWithANotice) {
  MakeDatabase(kFields, kRows, "");
  {
    // An index made for a file that had a CITY field.
    std::int16_t index = 0, status = 0, index_type = 3, unique = 0, length = 12, key_type = 0;
    std::string expression = "CITY";
    engine::OpenIndex(index, status, "CUST", index_type, unique, expression, length, key_type, 2);
    ASSERT_EQ(status, 0);
    // Eleven letters and a blank fill the key length of 12.
    engine::AddKey(index, status, "SPRINGFIELD ", 1);
    engine::CloseIndex(index, status);
  }
  OpenData();
  RebuildKey key;
  ASSERT_TRUE(OpenIndexForRebuilding(key));
  EXPECT_TRUE(key.compiled.empty());
  EXPECT_EQ(Row25(), "Index expression does not match file structure.");
  EXPECT_EQ(platform::AttrAt(25, 1), 0x1F);
  // The notice is 47 characters long, so column 70 lies past its end and keeps the normal
  // attribute.
  EXPECT_EQ(platform::AttrAt(25, 70), 0x17);
  EXPECT_TRUE(shell::state.message_pending);
  EXPECT_EQ(platform::headless.bells, 1);
  engine::FinishIndexBuild(shell::state.status);
  ASSERT_EQ(shell::state.status, 0);
  // The SPRINGFIELD entry is gone because the rebuild was finished without keys.
  EXPECT_TRUE(ReadIndex().entries.empty());
}

TEST_F(IndexCheckTest, IndexThatCannotBeOpenedAsksForAKeyAndChangesNothing) {
  MakeDatabase(kFields, kRows, "");
  OpenData();
  // The failure path reads two keys, one under the error line and one under the prompt, so two are
  // scripted.
  platform::ScriptKey(platform::keys::kEsc);
  platform::ScriptKey(platform::keys::kEsc);
  shell::testing::RecordingBackend backend;
  platform::SetBackend(&backend);
  RebuildKey key;
  EXPECT_FALSE(OpenIndexForRebuilding(key));
  // Detached before the ASSERT below, which may leave the test early and destroy this local
  // backend.
  platform::SetBackend(nullptr);
  EXPECT_EQ(shell::state.index_handle, 0);
  // The cause first, then the prompt, each until a key.
  ASSERT_EQ(backend.at_key.size(), 2u);
  EXPECT_EQ(shell::testing::Text(backend.at_key[0], 25, 1, 24), "ERROR:  2 File not found");
  EXPECT_EQ(shell::testing::Text(backend.at_key[1], 25, 1, 25), "Press ESCAPE to Continue.");
  EXPECT_EQ(Row25(), "Press ESCAPE to Continue.");
  // "Press " takes six columns, so column 7 holds the E of ESCAPE.
  EXPECT_EQ(platform::AttrAt(25, 7), 0x1F);  // "ESCAPE " stands out
  EXPECT_TRUE(platform::headless.keys.empty());
  EXPECT_FALSE(FileExists("CUST.NDX"));
}

TEST_F(IndexCheckTest, NoIndexNameMeansNoKeys) {
  MakeDatabase(kFields, kRows, "");
  // An empty name makes OpenIndexForRebuilding return true before it touches the engine, which is
  // why row 25 stays blank.
  shell::state.index_name.clear();
  OpenData();
  RebuildKey key;
  EXPECT_TRUE(OpenIndexForRebuilding(key));
  EXPECT_TRUE(key.compiled.empty());
  EXPECT_EQ(shell::state.index_handle, 0);
  EXPECT_EQ(Row25(), "");
}

}  // namespace
}  // namespace maintenance
