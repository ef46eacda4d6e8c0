// Start-up, open procedure, closing the database and the exit procedure.
#include "shell/database.h"

#include <algorithm>

#include "console/console.h"
#include "engine/data_refusal.h"
#include "engine/engine.h"
#include "engine/index.h"
#include "engine/status.h"
#include "engine/write_access.h"
#include "shell/access.h"
#include "shell/changes.h"
#include "shell/command_line.h"
#include "shell/hooks.h"
#include "shell/leftovers.h"
#include "shell/main_loop.h"
#include "shell/menus.h"
#include "shell/prompt.h"
#include "shell/pulldown.h"
#include "shell/settings_file.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace shell {
namespace {

using engine::kFileNotFound;
constexpr std::int16_t kOpenCaching = 4;
constexpr std::int16_t kFieldLimit = 128;
constexpr std::int16_t kFormLineLimit = 19;
constexpr int kErrorWait = 2;  // seconds an open failure stays before going on
constexpr int kMemoErrorWait = 1;

void Call(Handler handler) {
  if (handler != nullptr) handler();
}

std::string TrimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool TailHasDot() { return state.command_tail.find('.') != std::string::npos; }

// A file the program cannot do without cannot be opened: the line (and the
// advice under it, when there is one) goes on the screen line the cursor is
// on and stays on the terminal after the end.
void EndWithFatalLine(const std::string& line, const std::string& advice = "") {
  console::PrintLine(line);
  if (!advice.empty()) console::PrintLine(advice);
  state.fatal_message = line;
  CloseDatabase();
  state.ended = true;
}

std::string BaseName(const std::string& name) {
  const std::string trimmed = TrimBlanks(name);
  return trimmed.substr(0, trimmed.find('.'));
}

// The command that builds the missing index of the open data file, with its
// first field as the key (any key expression will do).
std::string MakeIndexAdvice() {
  std::int16_t field = 1, width = 0, decimals = 0, status = 0;
  std::string name, type;
  engine::GetFieldInfo(state.data_handle, status, field, name, type, width, decimals);
  const std::string data = BaseName(state.data_name);
  const std::string index = BaseName(state.index_name);
  std::string command = hooks.create_command + " --index " + data;
  if (index != data) command += " --output " + TrimBlanks(state.index_name);
  std::string example;
  for (char c : name) example += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return "Build it with: " + command + " --key " + (example.empty() ? "EXPRESSION" : example);
}

void ShowOpenError() {
  console::ClearWindow(25, 1, 25, 80);
  ShowError(state.status);
}

// Returns false when the program ends for a data file that cannot be opened.
bool OpenDataFile() {
  std::int16_t type = 0;
  engine::OpenData(state.data_handle, state.status, state.data_name, type, kOpenCaching);
  if (state.status == kFileNotFound) {
    EndWithFatalLine("ERROR Opening Database File: " + ShownFileName(state.data_name, ".DBF"), RecordsHeldAside());
    return false;
  }
  if (state.status != 0) {
    // The index and its advice cannot help: the line names the real cause.
    EndWithFatalLine("ERROR: " + ShownFileName(state.data_name, ".DBF") + ": " +
                         engine::DataOpenProblem(state.data_name, state.status),
                     RecordsHeldAside());
    return false;
  }
  std::int16_t memo = 0;
  engine::GetDataInfo(state.data_handle, state.status, type, memo, state.record_count, state.field_count,
                      state.record_length, state.last_update);
  if (state.status != 0) {
    ShowError(state.status);
    console::Pause(kErrorWait);
    return true;
  }
  state.field_count = std::min(state.field_count, kFieldLimit);
  state.form_lines = std::min(state.field_count, kFormLineLimit);
  ChooseTextPage();
  return true;
}

// False after the index notice.
bool CompileKeyExpression() {
  std::string type;
  if (VerifyKeyExpression(state.key_expression, state.compiled_key, type)) return true;
  ShowNotice(kIndexCorruptNotice);
  console::Pause(kErrorWait);
  return false;
}

// The index notice when the open index failed the cheap check of its
// root; true when it was shown.
bool ShowIndexDamage() {
  bool damaged = false;
  if (engine::IndexLooksDamaged(state.index_handle, damaged) != 0 || !damaged) return false;
  ShowNotice(kIndexCorruptNotice);
  console::Pause(kErrorWait);
  return true;
}

// Returns false when the program ends for a missing index; the line under
// its fatal line tells how to build one. `index_notice_shown` tells
// whether the key expression failed.
bool OpenIndexFile(bool& index_notice_shown) {
  std::int16_t index_type = 0;
  std::int16_t unique = 0;
  std::string key_expression;
  std::int16_t key_length = 0;
  std::int16_t key_type = 0;
  engine::OpenIndex(state.index_handle, state.status, state.index_name, index_type, unique, key_expression,
                    key_length, key_type, kOpenCaching);
  if (state.status == kFileNotFound) {
    EndWithFatalLine("ERROR Opening Index File: " + ShownFileName(state.index_name, ".NDX"), MakeIndexAdvice());
    return false;
  }
  if (state.status != 0) {
    ShowOpenError();
    return true;
  }
  state.index_unique = unique;
  state.index_key_length = key_length;
  state.index_key_type = key_type;
  state.key_expression = TrimBlanks(key_expression);
  index_notice_shown = !CompileKeyExpression() || ShowIndexDamage();
  return true;
}

bool HasMemoField() {
  for (std::int16_t field = 1; field <= state.field_count; ++field) {
    std::int16_t number = field;
    std::int16_t status = 0;
    std::string name;
    std::string type;
    std::int16_t width = 0;
    std::int16_t decimals = 0;
    engine::GetFieldInfo(state.data_handle, status, number, name, type, width, decimals);
    if (status != 0) return false;
    if (type == "M") return true;
  }
  return false;
}

void OpenMemoFile() {
  if (!HasMemoField()) return;
  std::string extension = ".DBT";
  engine::MemoExtensionOf(state.data_handle, extension);
  const std::string name = DataFileCompanion(extension);
  engine::OpenMemo(state.memo_handle, state.status, name, 0);
  if (state.status == 0) return;
  state.memo_missing = state.status == kFileNotFound;
  // "ERROR:", the code as a number with its sign blank and trailing blank.
  const std::string code = state.status < 0 ? std::to_string(state.status) : " " + std::to_string(state.status);
  console::ClearWindow(25, 1, 25, 80);
  console::PutTextAttr("ERROR:" + code + " " + " while trying to open MEMO file: " + name, 0, 25, 1, kPromptHigh);
  console::Pause(kMemoErrorWait);
}

// Closes data file and index, each failure shown by `report`.
void CloseDatabaseFiles(void (*report)(int status)) {
  if (state.data_handle != 0) {
    engine::CloseData(state.data_handle, state.status, 0);
    if (state.status != 0) {
      report(state.status);
      // The file stays open after a failed mode 0; the program forgets the
      // handle, so it is closed all the same (and its lock given up).
      std::int16_t status = 0;
      engine::CloseData(state.data_handle, status, 1);
    }
  }
  if (state.index_handle != 0) {
    engine::CloseIndex(state.index_handle, state.status);
    if (state.status != 0) report(state.status);
  }
  state.data_handle = 0;
  state.index_handle = 0;
}

// A failure of the exit procedure: the screen is cleared next, so the error
// line stays until a key; what the user saved may not all be on disk.
void ShowExitFailure(int status) {
  ShowError(status);
  GetKey();
  state.exit_failures.push_back("ERROR: " + ErrorMessage(status));
}

// Open procedure steps 1 to 10; true when the main loop is to run.
bool OpenDatabase() {
  ReadSettingsFile();  // a file that cannot be read leaves the settings as they are
  RebuildConfigItems();
  if (state.data_name.empty()) InterpretCommandLine(state.command_tail, state.data_name, state.index_name);
  bool index_notice_shown = false;
  if (!OpenDataFile()) return false;
  // A data file without fields has nothing to index or show: it opens
  // read-only without one (access.cpp says so).
  if (state.field_count > 0 && !OpenIndexFile(index_notice_shown)) return false;
  const bool cleaned_up = RemoveLeftovers();
  ReportDatabaseState(index_notice_shown);
  TellAboutLeftovers(cleaned_up);
  DrawMainFrame();
  if (hooks.build_field_table != nullptr) hooks.build_field_table();
  Call(hooks.fill_browse);
  if (!state.memo_opened) {
    OpenMemoFile();
    state.memo_opened = true;
  }
  LearnAccess();
  return true;
}

}  // namespace

std::string FitKey(const std::string& key, std::int16_t length) {
  std::string fitted = key;
  fitted.resize(length > 0 ? static_cast<std::size_t>(length) : 0, ' ');
  return fitted;
}

bool VerifyKeyExpression(const std::string& expression, std::string& compiled, std::string& type) {
  engine::CompileExpression(state.data_handle, state.status, TrimBlanks(expression), compiled, type);
  return state.status == 0 && type != "E";
}

std::string ShownFileName(const std::string& name, const char* extension) {
  return name + (TailHasDot() ? "" : extension);
}

std::string DataFileCompanion(const std::string& extension) {
  return state.data_name.substr(0, state.data_name.find('.')) + extension;
}

void OpenProcedure() {
  do {
    state.reopen_requested = false;
    if (!OpenDatabase()) return;
    MainLoop();
  } while (state.reopen_requested && !state.ended);
}

void CloseDatabase() { CloseDatabaseFiles(ShowError); }

void ExitProcedure() {
  CloseDatabaseFiles(ShowExitFailure);
  if (state.memo_handle != 0) {
    engine::CloseMemo(state.memo_handle, state.status, 0);
    if (state.status != 0) ShowExitFailure(state.status);
    state.memo_handle = 0;
  }
  const std::int16_t written = WriteSettingsFile();
  if (written != 0) ShowExitFailure(written);
  console::SetColor(7, 0);
  console::ClearScreen();
  for (const std::string& line : state.exit_failures) console::PrintLine(line);
  state.ended = true;
}

int RunProgram(const std::string& command_tail) {
  ResetState();
  ResetSettings();
  state.command_tail = command_tail;
  Call(hooks.reset_program_tables);
  BuildMenus();
  console::InitConsole();
  // The typematic rate cannot be set on a terminal; the keys repeat as the
  // terminal makes them.
  // The procedure ends through the exit procedure or through a fatal line
  // after a failed open, which closes what did open.
  OpenProcedure();
  return state.fatal_message.empty() && state.exit_failures.empty() ? 0 : 1;
}

}  // namespace shell
