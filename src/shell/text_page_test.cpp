/*
 * Checks how the code page of a data file's text is chosen and then applied. The fixture puts an
 * in-memory file system under the engine and clears the environment variable around each test,
 * because both, like the program state, are shared by the whole process. One test hands driver
 * bytes and settings straight to TextCodePage; the other creates and opens a file, lets
 * ChooseTextPage read its driver and converts a text through the chosen page.
 */
#include "shell/text_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/memfiles.h"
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
  void TearDown() override {
    std::int16_t status = 0;
    // The close must come before SetFiles(nullptr), while the files the handle belongs to are
    // still installed.
    if (state.data_handle != 0) engine::CloseData(state.data_handle, status, 0);
    engine::SetFiles(nullptr);
    unsetenv("RAVEL_CODEPAGE");
  }
  engine::MemoryFiles files;
};

TEST_F(TextPageTest, TheFilesDriverFirstThenRavelCodepageThenCp437) {
  struct Case {
    std::uint8_t driver;
    const char* configured;  // RAVEL_CODEPAGE, nullptr for unset
    int code_page;
  };
  // Driver 0x02 gives 850 although 1252 is configured; with driver 0 the configured name decides,
  // and "utf-8", which names no usable page, ends at 437.
  const std::vector<Case> cases = {
      {0x57, nullptr, 1252}, {0x02, "1252", 850},  {0x01, "1252", 437}, {0x00, nullptr, 437},
      {0x00, "1252", 1252},  {0x00, "cp850", 850}, {0x00, "utf-8", 437}, {0x4D, "1251", 1251},
  };
  for (const Case& c : cases) {
    if (c.configured) {
      setenv("RAVEL_CODEPAGE", c.configured, 1);
    } else {
      unsetenv("RAVEL_CODEPAGE");
    }
    EXPECT_EQ(TextCodePage(c.driver), c.code_page) << int{c.driver} << " " << (c.configured ? c.configured : "-");
  }
}

TEST_F(TextPageTest, TheOpenFilesTextIsShownThroughItsPage) {
  // The last argument is the language driver stored in the new file; 0x03 stands for 1252.
  ASSERT_EQ(engine::CreateDataFile("PLACES", {{"NAME", 'C', 10, 0}}, false, 0x03), 0);
  std::int16_t type = 0;
  engine::OpenData(state.data_handle, state.status, "PLACES", type, 0);
  ASSERT_EQ(state.status, 0);
  ChooseTextPage();
  EXPECT_EQ(state.text_page.number, 1252);
  // Byte E2 of page 1252 has a counterpart in CP437, 83; C1 has none and becomes the placeholder
  // FE.
  EXPECT_EQ(ShownText("Atl\xE2ntico \xC1"), "Atl\x83ntico \xFE");
}

}  // namespace
}  // namespace shell
