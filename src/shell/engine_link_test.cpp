// The engine finds DOS names through the program's file system, and sees
// the platform's clock.
#include "shell/engine_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/clock.h"
#include "engine/create.h"
#include "engine/engine.h"
#include "platform/backend.h"

namespace {

namespace fs = std::filesystem;

// Checks the DOS-name file system and the clock against real files in a temporary directory that
// is made for each test and deleted after it. SetUp connects the engine to the program's services;
// TearDown sets both back to null before the directory goes. Files are stored under one spelling
// and asked for under another, either through DosFiles() or through the engine's own data-file
// calls.
class EngineLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ravel-shell-XXXXXX";
    // mkdtemp replaces the X's in place, so the name is a writable array and is copied to dir only
    // after the call.
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir = name;
    platform::ResetHeadless();
    shell::ConnectEngine();
  }
  void TearDown() override {
    engine::SetFiles(nullptr);
    engine::SetClock(nullptr);
    fs::remove_all(dir);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Dos(const std::string& name) { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(EngineLinkTest, NamesAreFoundIgnoringCase) {
  Write("parts.dbf", "x");
  engine::FileSystem& files = shell::DosFiles();
  bool exists = false;
  EXPECT_EQ(files.Exists(Dos("PARTS.DBF"), exists), 0);
  EXPECT_TRUE(exists);
  EXPECT_EQ(files.Exists(Dos("MISSING.DBF"), exists), 0);
  EXPECT_FALSE(exists);
  // Here the directory is missing too; that must also be status 0 with exists false, not an error.
  EXPECT_EQ(files.Exists(Dos("NODIR/MISSING.DBF"), exists), 0);
  EXPECT_FALSE(exists);
  int fd = -1;
  ASSERT_EQ(files.Open(Dos("Parts.DBF"), fd), 0);
  EXPECT_EQ(files.Close(fd), 0);
  EXPECT_EQ(files.Open(Dos("OTHER.DBF"), fd), 2);
}

TEST_F(EngineLinkTest, CreatingReplacesTheCaseVariant) {
  Write("ravel.ini", "old");
  engine::FileSystem& files = shell::DosFiles();
  int fd = -1;
  EXPECT_EQ(files.Create(Dos("RAVEL.INI"), true, fd), 80);
  ASSERT_EQ(files.Create(Dos("RAVEL.INI"), false, fd), 0);
  const std::uint8_t bytes[] = {'n', 'e', 'w', '!'};
  EXPECT_EQ(files.Write(fd, 0, bytes, 4), 0);
  EXPECT_EQ(files.Close(fd), 0);
  // The bytes went into the old file under its old spelling, which grew from 3 bytes to 4.
  EXPECT_FALSE(fs::exists(dir / "RAVEL.INI"));
  EXPECT_EQ(fs::file_size(dir / "ravel.ini"), 4u);
  ASSERT_EQ(files.Create(Dos("NEW.NDX"), true, fd), 0);
  EXPECT_EQ(files.Close(fd), 0);
  EXPECT_TRUE(fs::exists(dir / "NEW.NDX"));
  EXPECT_EQ(files.Remove(Dos("new.ndx")), 0);
  EXPECT_FALSE(fs::exists(dir / "NEW.NDX"));
}

TEST_F(EngineLinkTest, EngineOpensALowerCaseDataFile) {
  // The engine upper-cases the whole name, directories included.
  ASSERT_EQ(engine::CreateDataFile(Dos("parts"), {{"NAME", 'C', 10, 0}}), 0);
  ASSERT_TRUE(fs::exists(dir / "PARTS.DBF"));
  // After this rename the engine's upper-case name fits the file only if case is ignored.
  fs::rename(dir / "PARTS.DBF", dir / "parts.dbf");
  std::int16_t handle = 0, status = 0, type = 0;
  engine::OpenData(handle, status, Dos("parts"), type, 4);
  EXPECT_EQ(status, 0);
  engine::CloseData(handle, status, 0);
  EXPECT_EQ(status, 0);
  engine::OpenData(handle, status, Dos("nothing"), type, 4);
  EXPECT_EQ(status, 2);
}

TEST_F(EngineLinkTest, EngineClockIsThePlatformClock) {
  // PlatformNow passes on the first six values; the seventh has no place in its result.
  platform::SetHeadlessClock({2026, 12, 22, 9, 15, 30, 0});
  const engine::DateTime now = engine::Now();
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 12);
  EXPECT_EQ(now.day, 22);
  EXPECT_EQ(now.hour, 9);
  EXPECT_EQ(now.minute, 15);
  EXPECT_EQ(now.second, 30);
}

}  // namespace
