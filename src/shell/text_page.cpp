// The open data file's code page.
#include "shell/text_page.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "console/console.h"
#include "engine/fields.h"
#include "engine/language_driver.h"
#include "platform/dosnames.h"
#include "shell/prompt.h"
#include "shell/state.h"

namespace shell {
namespace {

// A ".cpg" holds one short line; anything longer is not one.
constexpr std::size_t kCpgLimit = 64;

}  // namespace

// `named` starts true and is cleared only once every source has failed. A name that leads to no
// page is no error: "no such page" with driver 0x02 still gives CP850.
platform::CodePage TextPageOf(std::string_view cpg, std::uint8_t language_driver, bool& named) {
  platform::CodePage page;
  named = true;
  if (!cpg.empty() && platform::BuildNamedCodePage(cpg, page)) return page;
  const int number = engine::CodePageOfDriver(language_driver);
  if (number != 0 && platform::BuildCodePage(number, page)) return page;
  if (platform::ConfiguredCodePage(page) == platform::Configured::kKnown) return page;
  named = false;
  return platform::Cp437Page();
}

std::string CpgBeside(const std::string& data_path) {
  const std::size_t slash = data_path.find_last_of("/\\");
  const std::size_t dot = data_path.rfind('.');
  // A dot in a folder name starts no extension: in "maps.v2/PLACES" the dot is at 4, the slash at
  // 7, so ".CPG" is appended to the whole name.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string name = (has_extension ? data_path.substr(0, dot) : data_path) + ".CPG";
  std::string path;
  if (platform::ResolveExisting(name, path) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // Stops at 65 bytes, one past the limit, to tell a file of exactly 64 bytes from a longer one. A
  // file that cannot be opened fails the first get and counts as empty.
  for (char c; text.size() <= kCpgLimit && in.get(c);) text.push_back(c);
  return text.size() > kCpgLimit ? std::string() : text;
}

bool CheckConfiguredCodePage(std::string& line) {
  platform::CodePage page;
  if (platform::ConfiguredCodePage(page) != platform::Configured::kUnknown) return true;
  line = "RAVEL_CODEPAGE names no code page known here: " + std::string(std::getenv("RAVEL_CODEPAGE"));
  return false;
}

platform::CodePage DataTextPage(const std::string& data_name, std::int16_t handle, bool& named) {
  std::int16_t status = 0, driver = 0;
  engine::GetLanguageDriver(handle, status, driver);
  std::string path;
  const std::string cpg = engine::NormaliseFileName(data_name, ".DBF", path) == 0 ? CpgBeside(path) : "";
  // A driver that could not be read counts as 0, so the choice passes on to RAVEL_CODEPAGE.
  return TextPageOf(cpg, static_cast<std::uint8_t>(status == 0 ? driver : 0), named);
}

void ChooseTextPage() { state.text_page = DataTextPage(state.data_name, state.data_handle, state.text_page_named); }

void HintAtAGuessedCodePage(const std::vector<std::string>& records) {
  if (state.text_page_named || state.code_page_hint_given) return;
  const bool high = std::any_of(records.begin(), records.end(), [](const std::string& record) {
    // Where char is signed, 0xE3 is negative and would never reach 0x80 without the cast.
    return std::any_of(record.begin(), record.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
  });
  // Set before the test below: the first call with an unnamed page uses up the run's one hint even
  // when it shows nothing.
  state.code_page_hint_given = true;
  // A message the user has not yet seen (a read-only file's reason, say)
  // matters more than the hint.
  if (!high || state.message_pending) return;
  std::string path;
  engine::NormaliseFileName(state.data_name, ".DBF", path);
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  ShowHint(name + " names no code page: shown as CP437; set RAVEL_CODEPAGE");
}


// The initialiser saves the old page before the body replaces it. previous_ is a reference, so
// that page must outlive this object.
TypingInTextPage::TypingInTextPage() : previous_(console::TypingCodePage()) {
  console::SetTypingCodePage(state.text_page);
}

TypingInTextPage::~TypingInTextPage() { console::SetTypingCodePage(previous_); }

platform::ShownCells ShownCellsOf(const std::string& stored) { return platform::ShowText(state.text_page, stored); }

// Steps by characters but pads by bytes. On UTF-8, "S\xC3\xA3o" from 1 for 4 has 3 characters in 4
// bytes, so one blank follows them. A `first` past the end leaves nothing to show, and a negative
// `count` is taken as 0.
platform::ShownCells ShownPart(const std::string& stored, int first, int count) {
  std::string_view rest(stored);
  for (int k = 1; k < first && !rest.empty(); ++k) rest.remove_prefix(platform::CharacterLength(state.text_page, rest));
  std::size_t length = 0;
  for (int k = 0; k < count && length < rest.size(); ++k) {
    length += platform::CharacterLength(state.text_page, rest.substr(length));
  }
  // On UTF-8 the characters take fewer cells than their bytes: blanks fill
  // the cells the field's bytes take on the screen.
  platform::ShownCells shown = platform::ShowText(state.text_page, rest.substr(0, length));
  platform::FitCells(shown, static_cast<int>(std::min(rest.size(), static_cast<std::size_t>(std::max(count, 0)))));
  return shown;
}

}  // namespace shell
