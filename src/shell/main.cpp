// The program ravel: checks that it runs on a terminal, puts the terminal
// into its screen mode, gives the engine its file system and clock, wires
// the record screens and the other Parts into the shell's hooks, runs the
// program and puts the terminal back. The one exit of the program is the
// return at the end of main.
#include <cstdio>
#include <string>

#include "maintenance/purge.h"
#include "maintenance/reindex.h"
#include "platform/environment.h"
#include "platform/terminal.h"
#include "printing/record_printout.h"
#include "printing/report.h"
#include "records/field_editor.h"
#include "records/field_table.h"
#include "records/record_form.h"
#include "shell/command_line.h"
#include "shell/database.h"
#include "shell/engine_link.h"
#include "shell/hooks.h"

namespace {

void ResetRecordScreens() {
  records::ResetFieldTable();
  records::ResetRecordState();
  records::ResetFieldEditor();
}

void WireSubsystems() {
  shell::Hooks& hooks = shell::hooks;
  hooks.reset_program_tables = ResetRecordScreens;
  hooks.build_field_table = records::BuildFieldTable;
  hooks.display_record = records::DisplayRecord;
  hooks.reindex = maintenance::ReIndex;
  hooks.purge = maintenance::Purge;
  shell::SetCommand(shell::Command::kDisplayRecord, records::DisplayRecord);
  shell::SetCommand(shell::Command::kPrintRecord, printing::PrintRecord);
  shell::SetCommand(shell::Command::kSelectedRecords, printing::PrintSelectedRecords);
}

}  // namespace

int main(int argc, char** argv) {
  std::string message;
  if (!platform::CheckTerminal(message) || !platform::StartTerminal(message)) {
    std::fprintf(stderr, "ravel: %s\n", message.c_str());
    return 1;
  }
  platform::RaiseFileLimit(platform::DbfilesValue(platform::Env("DBFILES")));
  shell::ConnectEngine();
  WireSubsystems();
  const int code = shell::RunProgram(shell::CommandTail(argc, argv));
  platform::StopTerminal();
  return code;
}
