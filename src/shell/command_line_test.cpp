// The command tail and the names it gives.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  std::string raw;    // what follows the program name
  std::string tail;   // leading blanks gone, a-z upper-cased
  std::string data;
  std::string index;  // as kept; the engine drops its blanks
};

TEST(CommandLineTest, TailGivesDataAndIndexNames) {
  const std::vector<Case> cases = {
      {"", "", "CUSTOMER", "CUSTOMER"},
      {"parts", "PARTS", "PARTS", "PARTS"},
      {"parts bynum", "PARTS BYNUM", "PARTS", " BYNUM"},
      {"parts.dbf", "PARTS.DBF", "PARTS.DBF", "PARTS"},
      {"  parts  bynum", "PARTS  BYNUM", "PARTS", "  BYNUM"},
      {"parts.dbf bynum.ndx", "PARTS.DBF BYNUM.NDX", "PARTS.DBF", " BYNUM.NDX"},
      {"Kunden\x84", "KUNDEN\x84", "KUNDEN\x84", "KUNDEN\x84"},
      {"   ", "", "CUSTOMER", "CUSTOMER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tail \"" + c.raw + "\"");
    const std::string tail = shell::CommandTail(c.raw);
    EXPECT_EQ(tail, c.tail);
    std::string data, index;
    shell::InterpretCommandLine(tail, data, index);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(index, c.index);
  }
}

TEST(CommandLineTest, ArgumentsAreJoinedByBlanks) {
  const char* argv[] = {"ravel", "parts", "bynum"};
  EXPECT_EQ(shell::CommandTail(3, argv), "PARTS BYNUM");
  EXPECT_EQ(shell::CommandTail(1, argv), "");
}

}  // namespace
