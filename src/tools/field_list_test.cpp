/*
 * Exercises the parsing and checking of fields, the limits of a whole field list, database names
 * and the way back from a field to its text. Tables of cases drive the parsing and name tests, and
 * each check prints its input so that a failing row can be found. Output arguments are filled with
 * a marker before calls that should fail, which shows that a refusal leaves them alone. The list
 * tests build up one list through AddField until a limit is reached.
 */
#include "tools/field_list.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(ParseFieldTest, AcceptedFields) {
  struct Case {
    const char* text;
    const char* name;
    char type;
    int width;
    int decimals;
  };
  // Among these are the edges of the limits: a width of 254 for C, 19 with 17 decimals for N, and
  // a name of 10 characters. BORN,D,3 shows the fixed width of 8 replacing the one given.
  for (const Case& c : {
           Case{"last,c,15", "LAST", 'C', 15, 0},
           Case{" Amount , N , 10 , 2 ", "AMOUNT", 'N', 10, 2},
           Case{"COUNT,N,5", "COUNT", 'N', 5, 0},
           Case{"BORN,D", "BORN", 'D', 8, 0},
           Case{"BORN,D,3", "BORN", 'D', 8, 0},
           Case{"ACTIVE,L", "ACTIVE", 'L', 1, 0},
           Case{"NOTES,M", "NOTES", 'M', 10, 0},
           Case{"TEXT,C,254", "TEXT", 'C', 254, 0},
           Case{"BIG,N,19,17", "BIG", 'N', 19, 17},
           Case{"A_1234567B,C,1", "A_1234567B", 'C', 1, 0},
       }) {
    engine::NewField field;
    std::string problem;
    // Stops the test at the first refused case, since the members compared below would hold no
    // parsed values.
    ASSERT_TRUE(ParseField(c.text, field, problem)) << c.text << ": " << problem;
    EXPECT_EQ(field.name, c.name) << c.text;
    EXPECT_EQ(field.type, c.type) << c.text;
    EXPECT_EQ(field.width, c.width) << c.text;
    EXPECT_EQ(field.decimals, c.decimals) << c.text;
  }
}

TEST(ParseFieldTest, RefusedFieldsAreExplained) {
  struct Case {
    const char* text;
    const char* explanation;
  };
  for (const Case& c : {
           Case{"LAST", "NAME,TYPE,WIDTH,DECIMALS"},
           Case{"LAST,CH,15", "NAME,TYPE,WIDTH,DECIMALS"},
           Case{"LAST,C,15,0,1", "NAME,TYPE,WIDTH,DECIMALS"},
           Case{"LAST,C", "needs a width"},
           Case{"LAST,X,15", "the type must be C (character)"},
           Case{"LAST,C,0", "1 to 254 characters wide"},
           Case{"LAST,C,255", "1 to 254 characters wide"},
           Case{"LAST,C,ten", "not a whole number"},
           Case{"LAST,C,-5", "not a whole number"},
           Case{"PRICE,N,20", "1 to 19 characters wide"},
           Case{"PRICE,N,6,5", "at most 4 decimals fit a width of 6"},
           Case{"PRICE,N,2,1", "at least 3 to have decimals"},
           Case{"PRICE,N,6,x", "not a whole number"},
           Case{",C,10", "needs a name"},
           Case{"LASTNAMEXYZ,C,10", "too long: at most 10"},
           Case{"1LAST,C,10", "must begin with a letter"},
           Case{"LAST-NAME,C,10", "only letters, digits"},
       }) {
    engine::NewField field{"KEPT", 'C', 3, 0};
    std::string problem;
    EXPECT_FALSE(ParseField(c.text, field, problem)) << c.text;
    // Looks for a fragment only, so the rest of the sentence can be reworded without breaking the
    // test.
    EXPECT_NE(problem.find(c.explanation), std::string::npos) << c.text << ": " << problem;
    EXPECT_EQ(field.name, "KEPT") << c.text;
  }
}

TEST(AddFieldTest, NamesMustDiffer) {
  std::vector<engine::NewField> fields;
  std::string problem;
  // Added in lower case on purpose: the clash below is found only if the list stores the
  // normalised name.
  ASSERT_TRUE(AddField(fields, {"last", 'c', 15, 0}, problem));
  EXPECT_FALSE(AddField(fields, {"LAST", 'N', 5, 0}, problem));
  EXPECT_EQ(problem, "There is a field named LAST already.");
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "LAST");
  EXPECT_EQ(RecordLength(fields), 16);
}

TEST(AddFieldTest, AtMost128Fields) {
  std::vector<engine::NewField> fields;
  std::string problem;
  // One-byte logical fields keep the record at 129 bytes, far below its limit, so only the field
  // count can refuse the next one.
  for (int i = 1; i <= kMaxFields; ++i) {
    ASSERT_TRUE(AddField(fields, {"F" + std::to_string(i), 'L', 1, 0}, problem)) << i;
  }
  EXPECT_FALSE(AddField(fields, {"ONEMORE", 'L', 1, 0}, problem));
  EXPECT_NE(problem.find("at most 128 fields"), std::string::npos);
  EXPECT_EQ(fields.size(), 128u);
}

TEST(AddFieldTest, RecordOfAtMost4096Bytes) {
  std::vector<engine::NewField> fields;
  std::string problem;
  for (int i = 1; i <= 16; ++i) ASSERT_TRUE(AddField(fields, {"T" + std::to_string(i), 'C', 254, 0}, problem));
  // 1 + 16 * 254 = 4065 bytes: 31 more fit, 32 do not.
  EXPECT_FALSE(AddField(fields, {"LAST", 'C', 32, 0}, problem));
  EXPECT_NE(problem.find("it would take 4097"), std::string::npos) << problem;
  // The same name is accepted now because the refused attempt left nothing in the list; 4065 + 31
  // lands exactly on 4096.
  EXPECT_TRUE(AddField(fields, {"LAST", 'C', 31, 0}, problem));
  EXPECT_EQ(RecordLength(fields), kMaxRecordLength);
}

TEST(DatabaseNameTest, Cases) {
  struct Case {
    const char* text;
    bool ok;
    const char* base;
  };
  // Only ".dbf" is stripped, so "parts.ndx" fails on its point, and the slash in "a/b" keeps
  // folders out.
  for (const Case& c : {
           Case{"customer", true, "CUSTOMER"},
           Case{" parts.dbf ", true, "PARTS"},
           Case{"my_db-2", true, "MY_DB-2"},
           Case{"", false, ""},
           Case{"toolongname", false, ""},
           Case{"../etc", false, ""},
           Case{"a/b", false, ""},
           Case{"two words", false, ""},
           Case{"parts.ndx", false, ""},
       }) {
    std::string base = "unchanged", problem;
    EXPECT_EQ(CheckDatabaseName(c.text, base, problem), c.ok) << c.text;
    EXPECT_EQ(base, c.ok ? c.base : "unchanged") << c.text;
  }
}

TEST(FieldTextTest, WritesWhatParseFieldReads) {
  // Each text is already in the form FieldText writes: capitals, no blanks, no width for fixed
  // types, and decimals for N. Any other spelling would parse but not compare equal.
  for (const char* text : {"LAST,C,15", "AMOUNT,N,10,2", "BORN,D", "ACTIVE,L", "NOTES,M"}) {
    engine::NewField field;
    std::string problem;
    ASSERT_TRUE(ParseField(text, field, problem)) << text;
    EXPECT_EQ(FieldText(field), text);
  }
}

}  // namespace
}  // namespace tools
