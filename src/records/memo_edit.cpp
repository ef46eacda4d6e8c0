// Editing memos on the record form; see memo_edit.h.
#include "records/memo_edit.h"

#include <algorithm>

#include "console/console.h"
#include "engine/engine.h"
#include "engine/memo_write.h"
#include "engine/status.h"
#include "engine/write_access.h"
#include "platform/keys.h"
#include "records/memo_display.h"
#include "shell/changes.h"
#include "shell/database.h"
#include "shell/prompt.h"
#include "shell/state.h"
#include "shell/text_page.h"

namespace records {

MemoEditState memo_edit;

namespace {

constexpr std::size_t kSnapshotBytes = 4000;
constexpr int kMemoFieldWidth = 10;
constexpr std::int16_t kOpenExisting = 0;  // OpenMemo modes
constexpr std::int16_t kCreateNew = 1;     // create, refusing a file that exists
const std::string kSoftBreak = "\x8d\n";

int FieldCount() { return std::clamp<int>(shell::state.field_count, 0, kMaxFields); }
FieldEntry& Entry(int field) { return field_table.entries[static_cast<std::size_t>(field)]; }
KeptMemo& Kept(int field) { return memo_edit.fields[static_cast<std::size_t>(field)]; }

bool IsBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string TrimmedName(int field) {
  const std::string& name = Entry(field).name;
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The memo file's name as the program opens it.
std::string MemoFileName() {
  std::string extension = ".DBT";
  engine::MemoExtensionOf(shell::state.data_handle, extension);
  return shell::DataFileCompanion(extension);
}

// Why memos cannot be written for this data file, in words for the user;
// empty when they can: the memo layout of later tables, and a memo file
// the user cannot write.
std::string MemoRefusal() {
  bool dbase3 = true;
  engine::DataMemosAreDbaseThree(shell::state.data_handle, dbase3);
  if (!dbase3) return MemoFileName() + " is a later memo layout: its memos are read-only here";
  bool file = true;
  bool folder = true;
  if (engine::FileWriteAccess(MemoFileName(), ".DBT", file, folder) == 0 && !file) {
    return MemoFileName() + " cannot be written: its memos are read-only here";
  }
  return {};
}

// The memo text the field holds now: the kept one, or the memo file's. A
// failure to read it is shown on the error line (false).
bool CurrentText(int field, std::string& text) {
  text.clear();
  if (KeptMemoText(field, text)) return true;
  const std::string& reference = Entry(field).value;
  if (shell::state.memo_handle == 0 || IsBlank(reference)) return true;
  engine::ReadMemo(shell::state.memo_handle, shell::state.status, reference, text);
  if (shell::state.status == 0) return true;
  shell::ShowError(shell::state.status);
  return false;
}

// The memo's lines into the editor's buffer, split at soft and hard line
// breaks. False when they are more than the editor holds.
bool LoadLines(const std::string& text, editor::TextBuffer& lines) {
  for (std::string& line : lines) line.clear();
  std::size_t at = 0;
  for (int n = 1; at < text.size(); ++n) {
    if (n > editor::kMaxLines) return false;
    const std::size_t end = MemoLineEnd(text, at, MemoBreaks::kSoftAndHard);
    lines[static_cast<std::size_t>(n)] = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return true;
}

int LastUsed(const editor::TextBuffer& lines) {
  for (int n = editor::kMaxLines; n >= 1; --n) {
    if (!lines[static_cast<std::size_t>(n)].empty()) return n;
  }
  return 0;
}

// The text the editor's buffer stands for, in the lines it shows them in.
std::string StoredText(editor::TextBuffer lines, int last_used) {
  for (int n = 1; n <= last_used; ++n) {
    std::string& line = lines[static_cast<std::size_t>(n)];
    if (line.empty() || line.back() != editor::kMark) line += editor::kMark;
  }
  editor::WrapParagraphs(lines, shell::settings.word_wrap, last_used, shell::state.text_page.utf8);
  return MemoTextOfLines(lines, last_used);
}

// Row 25 asks whether a changed text is kept: Y keeps it, N drops it, Esc
// goes back to the editor.
enum class Answer { kKeep, kDrop, kBack };

Answer AskKeep(const std::string& field_name) {
  shell::ShowNotice("Keep the changes to " + field_name + "? (Y/N, Esc to go on editing)");
  shell::state.message_pending = false;
  for (;;) {
    int code = 0;
    std::string key;
    shell::GetKey(key, code);
    if (key == "y" || key == "Y") return Answer::kKeep;
    if (key == "n" || key == "N") return Answer::kDrop;
    if (key == platform::keys::kEsc) return Answer::kBack;
    console::Beep();
  }
}

// The editor on `lines` until F1 (true: keep the text) or Esc (false).
bool RunEditor(editor::TextBuffer& lines, const std::string& field_name, const std::string& before) {
  editor::EditorWindow w;
  editor::InitEditorWindow(w);
  w.wrap = shell::settings.word_wrap;
  w.text_page = &shell::state.text_page;
  const editor::ExitKeys exit_keys = {std::string(platform::keys::kEsc), std::string(platform::keys::kF1)};
  const std::string title = "Editing MEMO: " + field_name;
  for (;;) {
    shell::ShowPrompt(shell::kPromptEditHelp);
    editor::EditLoop(w, title, lines, exit_keys, editor::kModeHelp);
    if (w.event_row == 0) return true;
    if (StoredText(lines, w.last_used_line) == before) return false;
    const Answer answer = AskKeep(field_name);
    if (answer != Answer::kBack) return answer == Answer::kKeep;
  }
}

// Whether memos can be written to the memo file; otherwise row 25 says
// why. A memo file that did not open at start-up is tried again: one that
// does not exist yet is created at the save, one that exists but cannot be
// opened is not written over.
bool MemoFileWritable() {
  const std::string refusal = MemoRefusal();
  if (!refusal.empty()) {
    shell::ShowErrorNotice(refusal);
    return false;
  }
  if (shell::state.memo_handle == 0) {
    engine::OpenMemo(shell::state.memo_handle, shell::state.status, MemoFileName(), kOpenExisting);
    if (shell::state.status == engine::kFileNotFound) return true;
    if (shell::state.status != 0) {
      shell::ShowError(shell::state.status);
      return false;
    }
  }
  bool writable = false;
  engine::MemoWritable(shell::state.memo_handle, shell::state.status, writable);
  if (shell::state.status != 0) {
    shell::ShowError(shell::state.status);
    return false;
  }
  if (!writable) shell::ShowErrorNotice(MemoFileName() + " is a later memo layout: its memos are read-only here");
  return writable;
}

// The memo file to write to, created when there is none yet. 0 or the
// status of the failure.
std::int16_t EnsureMemoFile() {
  if (shell::state.memo_handle != 0) return 0;
  std::int16_t status = 0;
  engine::OpenMemo(shell::state.memo_handle, status, MemoFileName(), kCreateNew);
  return status;
}

std::int16_t WriteKept(int field, std::string& buffer) {
  std::string block(kMemoFieldWidth, ' ');
  const std::string& text = Kept(field).text;
  std::int16_t status = text.empty() ? 0 : EnsureMemoFile();
  if (status == 0 && !text.empty()) engine::WriteMemo(shell::state.memo_handle, status, text, block);
  // The text is on the disk before the record names it: a power failure
  // after the record's write leaves it with a whole memo, whether the data
  // file's blocks wait in the cache or not. A text not synced stays kept.
  if (status == 0 && !text.empty()) status = engine::SyncWrittenMemos();
  std::int16_t number = static_cast<std::int16_t>(field);
  std::string name;
  if (status == 0) engine::PutField(shell::state.data_handle, status, number, name, block, buffer);
  if (status != 0) return status;
  TakeRawValue(field, block);
  DropKeptMemo(field);
  return 0;
}

}  // namespace

void ResetMemoEdit() { memo_edit = MemoEditState{}; }

std::string MemoTextOfLines(const editor::TextBuffer& lines, int last_used) {
  int last = std::min(last_used, editor::kMaxLines);
  auto body = [&lines](int n) {
    std::string line = lines[static_cast<std::size_t>(n)];
    if (!line.empty() && line.back() == editor::kMark) line.pop_back();
    return line;
  };
  while (last > 0 && body(last).empty()) --last;
  std::string text;
  for (int n = 1; n <= last; ++n) text += body(n) + kSoftBreak;
  return text;
}

void EditMemo(int field) {
  std::string text;
  if (!MemoFileWritable() || !CurrentText(field, text)) return;
  editor::TextBuffer lines;
  if (!LoadLines(text, lines)) {
    shell::ShowErrorNotice("The memo holds more lines than the editor's " + std::to_string(editor::kMaxLines));
    return;
  }
  const std::string before = StoredText(lines, LastUsed(lines));
  std::string snapshot(kSnapshotBytes, '\0');
  console::SaveScreen(snapshot);
  bool keep = false;
  {
    // Typed characters arrive in the data file's code page.
    const shell::TypingInTextPage typing;
    keep = RunEditor(lines, TrimmedName(field), before);
  }
  console::RestoreScreen(snapshot);
  shell::ShowPrompt(shell::kPromptPickFile);
  if (!keep) return;
  KeptMemo& kept = Kept(field);
  kept.kept = true;
  kept.text = StoredText(lines, LastUsed(lines));
}

bool KeptMemoText(int field, std::string& text) {
  if (field < 1 || field > kMaxFields || !Kept(field).kept) return false;
  text = Kept(field).text;
  return true;
}

bool AnyKeptText() {
  return std::any_of(memo_edit.fields.begin(), memo_edit.fields.end(),
                     [](const KeptMemo& m) { return m.kept && !m.text.empty(); });
}

void DropKeptMemo(int field) {
  if (field >= 1 && field <= kMaxFields) Kept(field) = KeptMemo{};
}

void DropKeptMemos() { ResetMemoEdit(); }

std::int16_t WriteKeptMemos(std::string& buffer) {
  bool begun = false;
  for (int field = 1; field <= FieldCount(); ++field) {
    if (!Kept(field).kept) continue;
    if (!begun && !shell::BeginChange()) return shell::state.status;
    begun = true;
    const std::int16_t status = WriteKept(field, buffer);
    if (status != 0) {
      shell::state.status = status;
      shell::ShowError(status);
      return status;
    }
  }
  return 0;
}

}  // namespace records
