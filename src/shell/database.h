// The run of ravel: start-up, the open procedure that brings the database
// on screen (used again after Re-Index and Purge), closing the database,
// and the exit procedure. The engine calls store their status in
// shell::state.status.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// Row 25 at an open whose index may not match the data file.
constexpr char kIndexCorruptNotice[] = "Index File currupt Please Use the Re-Index File Feature";

// Start-up with the program's command tail (CommandTail): program state,
// menus and console to their start, then the open procedure. Returns when
// the program is to end: the exit code (0 after the exit procedure; 1 after
// an exit procedure that met a failure, and after a fatal open error -- a
// data file that is missing or cannot be opened, a missing index;
// shell::state.fatal_message then holds its line).
int RunProgram(const std::string& command_tail);

// The open procedure: settings, Config texts, names from the command line
// (when no data-file name is set yet), data file, index, key expression,
// main frame, field table, browse window, the memo file on the first open
// of the run, then the main loop. Returns when the main loop has returned
// for good (the program ended) or the data file could not be opened. A
// re-open asked for by Re-Index or Purge runs it again from the top.
void OpenProcedure();

// Closes the data file (mode 0) and the index when their handles are set,
// showing a failure on the error line; both handles become 0. The memo file
// stays open.
void CloseDatabase();

// Closes data, index and memo files, writes RAVEL.INI, clears the screen in
// light grey on black and marks the program ended (every loop returns).
// Each failure on the way stays on the error line until a key and makes
// the program's exit code 1.
void ExitProcedure();

// The name of file `name` as the user's lines show it: as typed, with
// `extension` added when the command line gave no extension.
std::string ShownFileName(const std::string& name, const char* extension);

// A file named after the data file: its name without an extension, then
// `extension` (".DBT", ".LBL", ".COL", ".HLP").
std::string DataFileCompanion(const std::string& extension);

// Compiles the key expression `expression`, its surrounding blanks removed,
// against the open data file (state.data_handle). True when it compiled
// (status 0, type not "E"); then `compiled` holds the code and `type` "C",
// "N" or "L". On false both hold what the compiler left (type "E");
// state.status has its status.
bool VerifyKeyExpression(const std::string& expression, std::string& compiled, std::string& type);

// A character key brought to the index's key length: padded with blanks
// or cut, as every key the program adds to an index is.
std::string FitKey(const std::string& key, std::int16_t length);

}  // namespace shell
