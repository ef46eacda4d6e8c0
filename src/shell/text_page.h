// The code page of the open data file's text, and that text as a person
// meets it: on the screen and on the printer channel, where a cell carries
// a character CP437 lacks.
//
// The page lives in the program state (state.h, text_page). Record bytes,
// index keys and comparisons never pass through it; only the record screens,
// the field editor and the merged values of printed output do.
//
// Where the page comes from, first found first: the ".cpg" file beside the
// data file (the GIS tools write one, "UTF-8" or "1252"), when it names a
// page known here; the language driver (header byte 29); the page
// RAVEL_CODEPAGE names; CP437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace shell {

// The page for a data file whose ".cpg" holds `cpg` (empty when it has
// none) and whose language driver is `language_driver`. `named` is false
// when nothing named a page and CP437 is a guess.
platform::CodePage TextPageOf(std::string_view cpg, std::uint8_t language_driver, bool& named);

// The text of the ".cpg" file beside data file `data_path` (as the engine
// names it, "PLACES.DBF"), found ignoring case; empty when there is none.
std::string CpgBeside(const std::string& data_path);

// False, with the line to end the start with, when RAVEL_CODEPAGE is set
// to a name no code page has.
bool CheckConfiguredCodePage(std::string& line);

// The page of open data file `handle`, opened by the name `data_name`
// (TextPageOf with the file's ".cpg" and language driver).
platform::CodePage DataTextPage(const std::string& data_name, std::int16_t handle, bool& named);

// Sets state.text_page (and state.text_page_named) for the open data file
// (state.data_handle, named state.data_name).
void ChooseTextPage();

// Once a run, when the open data file names no code page and one of
// `records` (the first screen's record buffers) holds a byte above 0x7F,
// the prompt line says that CP437 is a guess, until the next key; not over
// a message the user has not yet seen.
void HintAtAGuessedCodePage(const std::vector<std::string>& records);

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

// Stored text as the screen shows it, the cells carrying the characters
// CP437 lacks.
platform::ShownCells ShownCellsOf(const std::string& stored);

// Characters `first` (from 1) to `first + count - 1` of stored text, as
// ShownCellsOf shows them: on a one-byte page the bytes there, on UTF-8
// whole characters, never part of one, and blanks up to as many cells as
// the bytes from `first` on (at most `count`).
platform::ShownCells ShownPart(const std::string& stored, int first, int count);

}  // namespace shell
