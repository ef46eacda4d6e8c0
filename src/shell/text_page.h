// The code page of the open data file's text, and that text as a person
// meets it: the screen and the printer channel both speak CP437.
//
// The page lives in the program state (state.h, text_page). Record bytes,
// index keys and comparisons never pass through it; only the record screens,
// the field editor and the merged values of printed output do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/codepage.h"

namespace shell {

// The code page a data file's text is in: the one its language driver
// (header byte 29) declares; for 0 or an id not known, the one
// RAVEL_CODEPAGE names; else CP437.
int TextCodePage(std::uint8_t language_driver);

// Sets state.text_page for the open data file (state.data_handle), its map
// built from iconv; CP437 when the file's page cannot be built.
void ChooseTextPage();

// Stored text of the open data file as CP437 cells: a character CP437
// lacks becomes the placeholder, never another letter.
std::string ShownText(const std::string& stored);

// While one lives, typed characters arrive in the open data file's page
// (state.text_page), so that a text being edited holds the bytes that will
// be stored; the page typed in before comes back after it.
class TypingInTextPage {
 public:
  TypingInTextPage();
  ~TypingInTextPage();
  TypingInTextPage(const TypingInTextPage&) = delete;
  TypingInTextPage& operator=(const TypingInTextPage&) = delete;

 private:
  const platform::CodePage& previous_;
};

}  // namespace shell
