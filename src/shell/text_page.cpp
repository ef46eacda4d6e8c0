// The open data file's code page.
#include "shell/text_page.h"

#include "console/console.h"
#include "engine/language_driver.h"
#include "shell/state.h"

namespace shell {

int TextCodePage(std::uint8_t language_driver) {
  int code_page = engine::CodePageOfDriver(language_driver);
  if (code_page == 0) code_page = engine::ConfiguredCodePage();
  return code_page != 0 ? code_page : platform::kCp437;
}

void ChooseTextPage() {
  std::int16_t status = 0, driver = 0;
  engine::GetLanguageDriver(state.data_handle, status, driver);
  const int code_page = TextCodePage(static_cast<std::uint8_t>(status == 0 ? driver : 0));
  if (!platform::BuildCodePage(code_page, state.text_page)) state.text_page = platform::Cp437Page();
}

std::string ShownText(const std::string& stored) { return platform::ToCp437(state.text_page, stored); }

TypingInTextPage::TypingInTextPage() : previous_(console::TypingCodePage()) {
  console::SetTypingCodePage(state.text_page);
}

TypingInTextPage::~TypingInTextPage() { console::SetTypingCodePage(previous_); }

}  // namespace shell
