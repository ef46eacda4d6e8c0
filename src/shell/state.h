// The program state every screen of ravel shares and the settings record:
// one instance each, owned by the shell. The open procedure and the Parts
// that add records, re-index or purge write the state; everyone reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace shell {

struct ProgramState {
  std::string command_tail;    // as taken at start-up (leading blanks gone, upper case)
  std::string data_name;       // data-file name as typed or defaulted; kept across re-opens
  std::string index_name;      // index file opened with the data file
  std::int16_t data_handle = 0;   // engine handles, 0 = not open
  std::int16_t index_handle = 0;
  std::int16_t memo_handle = 0;
  std::int16_t status = 0;        // the status variable of every engine call
  double record_count = 0;
  std::int16_t field_count = 0;   // capped at 128
  std::int16_t record_length = 0; // bytes per record, deletion flag included
  std::string last_update;        // MM/DD/YY
  // The code page of the data file's text (its ".cpg", else its language
  // driver, else RAVEL_CODEPAGE, else CP437). Stored text is never
  // converted: only what is shown, typed and printed passes through this
  // page. `text_page_named` is false when nothing named it (CP437 a guess).
  platform::CodePage text_page = platform::Cp437Page();
  bool text_page_named = true;
  bool code_page_hint_given = false;  // the hint at a guessed page comes once a run
  bool cleanup_hint_due = false;      // leftovers were removed and the main screen is to say so
  // The cells of row 25 (code, attribute) that a hint covers until the next
  // key; empty when no hint is shown.
  std::string hint_covered;
  std::int16_t form_lines = 0;    // min(field count, 19)
  std::string key_expression;     // as stored in the index, blanks trimmed
  std::string compiled_key;       // key expression compiled against the data file
  std::int16_t index_unique = 0;  // -1 = unique keys
  std::int16_t index_key_length = 0;
  std::int16_t index_key_type = 0;  // 0 character, otherwise numeric
  bool memo_opened = false;       // the memo file is opened once per run
  bool memo_missing = false;      // the data file has memo fields and its memo file is not there
  // The lines that refuse what the open database cannot take (see
  // access.h); empty when it can.
  std::string change_refusal;     // Add, Modify, F8, Delete Record: the database is read-only
  std::string reindex_refusal;    // the index cannot be replaced
  std::string purge_refusal;      // the data file or the index cannot be replaced
  std::string current_letter = "NONE";
  std::string letter_type = "NORMAL";  // or " FORM "
  // On while row 25 shows a message the user has not yet acknowledged; only
  // GetKey turns it off.
  bool message_pending = false;
  // Set by the exit procedure and by a fatal open error: every loop up to
  // the program's entry returns.
  bool ended = false;
  // Set by Re-Index File and Purge Records after their work: the main loop
  // returns and the open procedure runs again.
  bool reopen_requested = false;
  // The line a fatal open error leaves on the terminal after the program
  // has ended (empty when none).
  std::string fatal_message;
  // The error lines of what failed at exit (closing a file, writing
  // RAVEL.INI): they stay on the terminal after the end, and the program
  // ends with a failure code.
  std::vector<std::string> exit_failures;
};

// The settings record, held exactly as the 20 bytes of RAVEL.INI, all
// 16-bit signed little-endian:
//
//   OFFSET SIZE MEANING
//   0      8    reserved: four words never read, written back as read
//   8      2    printer width: 80, 128 or 232 (0 or less read as 80)
//   10     2    total columns of the column report, 1..8 (0 fresh)
//   12     2    column width, 1..40 (0 fresh)
//   14     2    column spacing, 1..40 (0 fresh)
//   16     2    word wrap: 0 off, else 80, 100, 120, 132 or 150
//   18     2    left margin, 0..40 blanks before printed lines
struct Settings {
  std::array<std::int16_t, 4> reserved{};
  std::int16_t printer_width = 80;
  std::int16_t total_columns = 0;
  std::int16_t column_width = 0;
  std::int16_t column_spacing = 0;
  std::int16_t word_wrap = 0;
  std::int16_t left_margin = 0;
};

constexpr std::size_t kSettingsBytes = 20;

extern ProgramState state;
extern Settings settings;

// Back to the start of a run (tests call these in SetUp).
void ResetState();
void ResetSettings();

}  // namespace shell
