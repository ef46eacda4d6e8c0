// The program ravel: checks that it runs on a terminal, puts the terminal
// into its screen mode, gives the engine its file system and clock, wires
// the record screens and the other Parts into the shell's hooks, runs the
// program and puts the terminal back. The one exit of the program is the
// return at the end of main.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "calendar/calendar.h"
#include "commands/commands.h"
#include "commands/move_field.h"
#include "commands/record_form.h"
#include "editor/edit_loop.h"
#include "editor/text_file.h"
#include "maintenance/purge.h"
#include "maintenance/reindex.h"
#include "platform/environment.h"
#include "platform/program_info.h"
#include "platform/sound.h"
#include "platform/terminal.h"
#include "printing/columns.h"
#include "printing/labels.h"
#include "printing/letters.h"
#include "printing/record_printout.h"
#include "printing/report.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "records/memo_display.h"
#include "selection/pick_list.h"
#include "shell/command_line.h"
#include "shell/database.h"
#include "shell/dos_shell.h"
#include "shell/engine_link.h"
#include "shell/help_about.h"
#include "shell/hooks.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace {

void ResetRecordScreens() {
  records::ResetFieldTable();
  records::ResetRecordState();
  records::ResetFieldEditor();
  records::ResetMemoDisplay();
  selection::ResetSelectionScreens();
}

// F7: the calendar of the open database's first date field.
void OpenCalendar() {
  calendar::ShowCalendar(shell::state.data_handle, shell::state.record_count, records::field_table.first_date_field);
}

void WireSubsystems() {
  shell::Hooks& hooks = shell::hooks;
  hooks.edit_text_file = editor::EditTextFile;
  editor::links.pick_field = selection::PickField;
  shell::SetCommand(shell::Command::kSystem, shell::RunDosShell);
  shell::SetCommand(shell::Command::kHelp, shell::HelpFile);
  shell::SetCommand(shell::Command::kAbout, shell::AboutBox);
  hooks.reset_program_tables = ResetRecordScreens;
  hooks.build_field_table = records::BuildFieldTable;
  hooks.display_record = records::DisplayRecord;
  hooks.calendar = OpenCalendar;
  hooks.reindex = maintenance::ReIndex;
  hooks.purge = maintenance::Purge;
  shell::SetCommand(shell::Command::kDisplayRecord, records::DisplayRecord);
  shell::SetCommand(shell::Command::kMoveField, records::MoveField);
  shell::SetCommand(shell::Command::kPrintRecord, printing::PrintRecord);
  shell::SetCommand(shell::Command::kSelectedRecords, printing::PrintSelectedRecords);
  shell::SetCommand(shell::Command::kRecordColumns, printing::PrintColumns);
  shell::SetCommand(shell::Command::kMailingList, printing::PrintMailingList);
  shell::SetCommand(shell::Command::kMailingLabel, printing::PrintMailingLabel);
  shell::SetCommand(shell::Command::kLettersSelected, printing::PrintLettersSelected);
  shell::SetCommand(shell::Command::kLetterCurrent, printing::PrintLetterCurrent);
  hooks.choose_letter = printing::ChooseLetter;
  // The browse window, the field pick list, Add, Modify, F8 and the Select
  // menu's commands.
  selection::WireSelection();
}

// A path as one word for the shell: in apostrophes when it holds anything
// besides letters, digits and / . _ - + , : @ %.
std::string ShellWord(const std::string& text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("/._-+,:@%").find(static_cast<char>(c)) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program that builds an index, the first found of its names in the
// folder this program runs from (installed, in the distribution folder) or
// of its place in the build tree, as a command that runs as typed in the
// folder this program was started in: its name when PATH finds that very
// file, otherwise its path, relative to the folder when that is shorter.
std::string CreateCommandBesideThisProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return "create";
  // The build tree keeps it in src/tools, beside this program's src/app.
  for (const char* name : {"ravel-create", "CREATE.EXE", "create", "../tools/create"}) {
    const fs::path builder = (folder / name).lexically_normal();
    std::error_code missing;
    if (!fs::is_regular_file(builder, missing)) continue;
    const std::string on_path = platform::ProgramOnPath(builder.filename().string());
    if (!on_path.empty() && fs::equivalent(on_path, builder, missing)) return builder.filename().string();
    const fs::path relative = builder.lexically_relative(fs::current_path(missing));
    std::string typed = builder.string();
    if (!relative.empty() && relative.string().size() + 2 < typed.size()) {
      typed = relative.has_parent_path() ? relative.string() : "./" + relative.string();
    }
    return ShellWord(typed);
  }
  return "create";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = platform::ProgramName(argc, argv, "ravel");
  if (platform::AnswerInfoOption(argc, argv, program, shell::UsageText(program))) return 0;
  std::string message;
  if (!shell::CheckConfiguredCodePage(message)) {
    std::fprintf(stderr, "ravel: %s\n", message.c_str());
    return 1;
  }
  if (!platform::CheckTerminal(message) || !platform::StartTerminal(message)) {
    std::fprintf(stderr, "ravel: %s\n", message.c_str());
    return 1;
  }
  platform::RaiseFileLimit(platform::DbfilesValue(platform::Env("DBFILES")));
  platform::ConfigureSound();
  shell::ConnectEngine();
  WireSubsystems();
  shell::hooks.create_command = CreateCommandBesideThisProgram();
  const int code = shell::RunProgram(shell::CommandTail(argc, argv));
  platform::StopTerminal();
  return code;
}
