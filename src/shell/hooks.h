// Where the shell meets the Parts built on it: the steps of the open
// procedure, the main loop's browse keys, the menus' own pop-ups and the
// commands are function pointers that those Parts' units set at start-up
// (the program's main does the wiring). A hook left empty does nothing, so
// a command without its handler changes nothing and shows nothing.
#pragma once

#include <array>
#include <string>

#include "shell/menus.h"

namespace shell {

using Handler = void (*)();

struct Hooks {
  // Start-up: the other Parts' run state back to its start (display-record
  // horizontal offset 1, empty selection, ...) and their tables allocated.
  Handler reset_program_tables = nullptr;

  // Open procedure: build the field table from the open data file (false
  // when a failure stopped it); clear the browse start point, fill the
  // browse window from the top of the index and draw it.
  bool (*build_field_table)() = nullptr;
  Handler fill_browse = nullptr;

  // Main loop: entering it (browse row 1, no column offset); highlighting
  // and un-highlighting the current browse row; a browse key (Up, Down,
  // PgUp, PgDn, Left, Right by key code); Enter (DISPLAY RECORD of the
  // current record); F7 (calendar); F8 and Delete Record (toggle the
  // current record's deletion mark, true when it was toggled).
  Handler enter_browse = nullptr;
  Handler highlight_row = nullptr;
  Handler unhighlight_row = nullptr;
  void (*browse_key)(int code) = nullptr;
  Handler display_record = nullptr;
  Handler calendar = nullptr;
  bool (*toggle_deletion)() = nullptr;

  // Inside the menus: the field pick list for Specific Record, Multiple
  // Select and Re-Index File (false when it was left with Esc); the letter
  // chooser, which sets shell::state.current_letter.
  bool (*pick_field)(Command command) = nullptr;
  Handler choose_letter = nullptr;

  // The text editor: file name, word-wrap setting, mode.
  void (*edit_text_file)(const std::string& name, int word_wrap, int mode) = nullptr;
  // Re-Index File and Purge Records: the work on the closed database.
  Handler reindex = nullptr;
  Handler purge = nullptr;

  // Every other command by the item chosen. The shell runs Delete Record,
  // the three Edit commands, Re-Index File, Purge Records and Exit to DOS
  // itself; All Records runs its handler only when the file has records.
  std::array<Handler, kCommandCount> commands{};

  // The program that builds an index for an existing data file, as a
  // command that runs as typed where this one was started (ravel-create
  // when installed and on PATH, otherwise its path); the advice after a
  // missing index names it.
  std::string create_command = "create";
};

extern Hooks hooks;

// Empties every hook (tests).
void ResetHooks();

// Sets the handler of one command.
void SetCommand(Command command, Handler handler);

}  // namespace shell
