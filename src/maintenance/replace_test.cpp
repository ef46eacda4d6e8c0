// What Re-Index and Purge replace: the files that the database's names lead
// to (symbolic links stay links, the new files keep the old ones' mode), and
// never a file they may not write or one that is no regular file, which is
// refused with its line and left byte for byte as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/purge.h"
#include "maintenance/reindex.h"
#include "maintenance/test_support.h"
#include "selection/selection.h"
#include "shell/leftovers.h"
#include "shell/test_support.h"

namespace maintenance {
namespace {

namespace fs = std::filesystem;
using testing::MaintenanceTest;

const std::vector<engine::NewField> kFields = {{"NAME", 'C', 10, 0}};
const std::vector<std::string> kRows = {" MILLER    ", "*ADAMS     ", " JONES     ", " BAKER     "};

struct Job {
  const char* name;
  void (*run)();
  std::vector<std::string> records;  // the records afterwards
};

const Job kJobs[] = {
    {"Re-Index", ReIndex, kRows},
    {"Purge", Purge, {" MILLER    ", " JONES     ", " BAKER     "}},
};

class ReplaceTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    selection::state.reindex_key = " NAME       ";
  }

  // The names of the files in `sub` (the database's folder when empty).
  std::vector<std::string> Names(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder + "/" + sub)) names.push_back(file.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  mode_t Mode(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat((folder + "/" + name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }

  // CUST.DBF and CUST.NDX made links to the files moved to data/: the data
  // file's link relative, the index's link absolute.
  void MoveBehindLinks() {
    fs::create_directory(folder + "/data");
    fs::rename(folder + "/CUST.DBF", folder + "/data/cust.dbf");
    fs::rename(folder + "/CUST.NDX", folder + "/data/cust.ndx");
    fs::create_symlink("data/cust.dbf", folder + "/CUST.DBF");
    fs::create_symlink(folder + "/data/cust.ndx", folder + "/CUST.NDX");
  }
};

TEST_F(ReplaceTest, LinksStayLinksAndTheFilesTheyLeadToAreReplaced) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.name);
    fs::remove_all(folder);
    fs::create_directory(folder);
    MakeDatabase(kFields, kRows, "NAME");
    MoveBehindLinks();
    ::chmod((folder + "/data/cust.dbf").c_str(), 0640);
    ::chmod((folder + "/data/cust.ndx").c_str(), 0604);
    RunWithAKey(job.run);
    EXPECT_TRUE(fs::is_symlink(folder + "/CUST.DBF"));
    EXPECT_TRUE(fs::is_symlink(folder + "/CUST.NDX"));
    EXPECT_EQ(Records(), job.records);
    EXPECT_EQ(Check().problem, "");
    EXPECT_EQ(Mode("data/cust.dbf"), 0640u);
    EXPECT_EQ(Mode("data/cust.ndx"), 0604u);
    // Nothing left beside the links or beside the files.
    EXPECT_EQ(Names(), (std::vector<std::string>{"CUST.DBF", "CUST.NDX", "data"}));
    EXPECT_EQ(Names("data"), (std::vector<std::string>{"cust.dbf", "cust.ndx"}));
  }
}

// A file the user may not write, or one that is no regular file, is never
// replaced: the job says why on row 25 and changes nothing.
TEST_F(ReplaceTest, WhatMayNotBeReplacedIsRefusedWithItsCauseAndLeftAsItWas) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& folder, testing::FaultyFiles& files);
    const char* job;
    const char* cause;  // row 25 at the job's first key read
  };
  const auto read_only_index = [](const std::string&, testing::FaultyFiles& files) {
    files.denied = {"CUST.NDX"};
  };
  const auto read_only_data = [](const std::string&, testing::FaultyFiles& files) {
    files.denied = {"CUST.DBF"};
  };
  const auto pipe_as_index = [](const std::string& folder, testing::FaultyFiles&) {
    fs::remove(folder + "/CUST.NDX");
    ASSERT_EQ(::mkfifo((folder + "/CUST.NDX").c_str(), 0644), 0);
  };
  const Case cases[] = {
      {"read-only index", read_only_index, "Re-Index", "ERROR:  5 Access denied"},
      {"read-only index", read_only_index, "Purge", "ERROR:  5 Access denied"},
      {"read-only data file", read_only_data, "Purge", "ERROR:  5 Access denied"},
      {"pipe as the index", pipe_as_index, "Re-Index", "ERROR:  103 Erroneous file type"},
      {"pipe as the index", pipe_as_index, "Purge", "ERROR:  5 Access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.job);
    fs::remove_all(folder);
    fs::create_directory(folder);
    MakeDatabase(kFields, kRows, "NAME");
    testing::FaultyFiles faulty(*files);
    c.plant(folder, faulty);
    const std::string data = FileBytes("CUST.DBF");
    const bool pipe = fs::is_fifo(folder + "/CUST.NDX");
    const std::string index = pipe ? "" : FileBytes("CUST.NDX");
    engine::SetFiles(&faulty);
    platform::ScriptKey("x");
    platform::ScriptKey("x");
    const auto& job = *std::find_if(std::begin(kJobs), std::end(kJobs),
                                    [&](const Job& j) { return std::string(j.name) == c.job; });
    const std::vector<platform::Screen> screens = RunWithAKey(job.run);
    engine::SetFiles(files.get());
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(shell::testing::Text(screens.front(), 25, 1, static_cast<int>(std::string(c.cause).size())), c.cause);
    EXPECT_EQ(FileBytes("CUST.DBF"), data);
    EXPECT_EQ(fs::is_fifo(folder + "/CUST.NDX"), pipe);
    if (!pipe) {
      EXPECT_EQ(FileBytes("CUST.NDX"), index);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"CUST.DBF", "CUST.NDX"}));
  }
}

// Each kind of call fails in turn at each of its calls while the database
// lies behind links: a write fault or a full disk at any changing call,
// permission refused on an open, a create or a rename, a rename that the
// system refuses across file systems (31), and a kill at each call. The
// links stay links, the files they lead to hold the old records or the
// new ones, never one lost or twice, a failure shows its cause, and nothing
// is left beside the links or the files (after a kill, once the next start
// has cleaned up).
TEST_F(ReplaceTest, AFaultAtAnyCallBehindLinksLeavesTheLinksAndTheOldFilesOrTheNew) {
  using Plan = testing::FaultyFiles::Plan;
  struct Fault {
    Plan plan;
    std::int16_t code;
  };
  const Fault faults[] = {{Plan::kFailWrite, 29}, {Plan::kFailSync, 29},   {Plan::kFailChange, 29},
                          {Plan::kFailOpen, 5},   {Plan::kFailCreate, 5},  {Plan::kFailRename, 5},
                          {Plan::kFailRename, 31}, {Plan::kCrash, 29}};
  const auto fresh = [&] {
    fs::remove_all(folder);
    fs::create_directory(folder);
    MakeDatabase(kFields, kRows, "NAME");
    MoveBehindLinks();
  };
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.name);
    fresh();
    testing::FaultyFiles counting(*files);
    engine::SetFiles(&counting);
    RunWithAKey(job.run);
    engine::SetFiles(files.get());
    for (const auto& [plan, code] : faults) {
      for (int nth = 1; nth <= counting.Count(plan); ++nth) {
        SCOPED_TRACE(std::to_string(static_cast<int>(plan)) + " (" + std::to_string(code) + ") at " +
                     std::to_string(nth));
        fresh();
        testing::FaultyFiles faulty(*files);
        faulty.Arm(plan, nth, code);
        engine::SetFiles(&faulty);
        const std::vector<platform::Screen> screens = RunWithAKey(job.run);
        engine::SetFiles(files.get());
        EXPECT_TRUE(fs::is_symlink(folder + "/CUST.DBF"));
        EXPECT_TRUE(fs::is_symlink(folder + "/CUST.NDX"));
        const std::vector<std::string> now = Records();
        EXPECT_TRUE(now == kRows || now == job.records);
        EXPECT_TRUE(Check().SoundOrMarked()) << Check().problem;
        if (plan == Plan::kCrash) {
          shell::ProgramState& s = shell::state;
          std::int16_t type = 0;
          engine::OpenData(s.data_handle, s.status, s.data_name, type, 4);
          ASSERT_EQ(s.status, 0);
          shell::RemoveLeftovers();
          engine::CloseData(s.data_handle, s.status, 0);
        } else {
          const std::string cause = "ERROR:  " + std::to_string(code) + " ";
          const bool shown = std::any_of(screens.begin(), screens.end(), [&](const platform::Screen& at_key) {
            return shell::testing::Text(at_key, 25, 1, static_cast<int>(cause.size())) == cause;
          });
          // A file that could not be opened for writing is opened for
          // reading, and the job may then go through.
          EXPECT_TRUE(shown || plan == Plan::kFailOpen);
        }
        EXPECT_EQ(Names(), (std::vector<std::string>{"CUST.DBF", "CUST.NDX", "data"}));
        EXPECT_EQ(Names("data"), (std::vector<std::string>{"cust.dbf", "cust.ndx"}));
      }
    }
  }
}

}  // namespace
}  // namespace maintenance
