// Shell choice and DBFILES, on a temporary folder of fake programs.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Supplies two runnable programs and one file without execute permission, and makes their folder
// the whole of PATH, so a bare name can be found only there.
class ShellProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shellprog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"mysh", "othersh"}) {
      const std::string path = dir_ + "/" + name;
      std::ofstream(path) << "#!/bin/sh\n";
      // A file made by ofstream has no execute permission. "plain" below is left that way on
      // purpose.
      chmod(path.c_str(), 0755);
    }
    std::ofstream(dir_ + "/plain") << "text";
    saved_path_ = platform::Env("PATH");
    setenv("PATH", dir_.c_str(), 1);
  }
  // The environment belongs to the whole process, so PATH is put back for later tests.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("COMSPEC");
    unsetenv("SHELL");
    fs::remove_all(dir_);
  }
  std::string dir_, saved_path_;
};

// A null entry means the variable is unset. Each row makes ShellProgram stop at a different step,
// down to /bin/sh when neither variable names a runnable program.
TEST_F(ShellProgramTest, ComspecThenShellThenBinSh) {
  struct Case {
    const char* comspec;
    const char* shell;
    std::string expected;
  };
  const Case cases[] = {
      {"/DIR/mysh", "/DIR/othersh", "/DIR/mysh"},
      {"C:\\COMMAND.COM", "/DIR/othersh", "/DIR/othersh"},  // DOS leftover ignored
      {"\\DOS\\COMMAND.COM", nullptr, "/bin/sh"},
      {"mysh", nullptr, "/DIR/mysh"},                      // found in PATH
      {"/DIR/plain", nullptr, "/bin/sh"},                  // not executable
      {nullptr, "/DIR/missing", "/bin/sh"},
      {nullptr, nullptr, "/bin/sh"},
  };
  // The temporary folder's name is known only at run time, so the table writes "/DIR" and this
  // puts the real path in its place. Text without it, such as "/bin/sh", is unchanged.
  const auto fill = [&](const char* v) {
    std::string s = v;
    if (const auto at = s.find("/DIR"); at != std::string::npos) s.replace(at, 4, dir_);
    return s;
  };
  for (const Case& c : cases) {
    c.comspec ? setenv("COMSPEC", fill(c.comspec).c_str(), 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", fill(c.shell).c_str(), 1) : unsetenv("SHELL");
    EXPECT_EQ(platform::ShellProgram(), fill(c.expected.c_str())) << (c.comspec ? c.comspec : "-");
  }
}

// Covers both ends of the range and the values just outside; "2x" and "-9" fail on a character
// that is no digit.
TEST(DbfilesTest, OnlySixToTwoHundredFiftyFiveCount) {
  const std::pair<const char*, int> cases[] = {{"30", 30}, {"6", 6}, {"255", 255}, {"5", 0}, {"256", 0},
                                               {"300", 0}, {"", 0},  {"2x", 0},    {"-9", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(platform::DbfilesValue(text), value) << text;
}

TEST(DbfilesTest, RaisesTheOpenFileLimitOnly) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_TRUE(platform::RaiseFileLimit(6));  // lower than now: kept
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  // A request below the current limit must succeed without lowering it.
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
}

}  // namespace
