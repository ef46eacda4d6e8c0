// Editing a memo on the record form of Add and Modify: F5 or Ctrl+PgDn on a
// memo field opens its text in the text editor (its keys, word wrap and
// screen as for letter files; the title names the field). F1 there keeps
// the text for the form; Esc after a change asks whether to keep it. The
// form shows a kept text in place of the memo file's, and the save of the
// record (F1 on the form) writes it: the text is appended to the memo file
// (engine/memo_write.h) inside the save's change and synced before the
// record that names its first block is written, so that neither a kill nor
// a power failure leaves a record naming a text cut short. A memo file that does not exist yet is created
// with the data file's name at the first memo written.
//
// Memo texts are stored as the editor shows them: each line followed by
// the soft line break (141, 10) that memo display splits on. Typed
// characters arrive in the data file's code page, as field values do; in
// a UTF-8 file the editor works by character, so no line ever holds part
// of one, and a text is split into lines only between characters.
// Memo files of later layouts (dBASE IV, FoxPro) are only read: the key
// says so on row 25.
//
// State owned here (one instance): the texts kept for the form's memo
// fields and not yet written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "editor/edit_loop.h"
#include "records/field_table.h"

namespace records {

struct KeptMemo {
  bool kept = false;  // the field's memo is to become `text` at the save
  std::string text;
};

struct MemoEditState {
  std::array<KeptMemo, kMaxFields + 1> fields;
};

extern MemoEditState memo_edit;

void ResetMemoEdit();

// The memo text as stored for the lines of `lines` (1..last_used): each
// line without its paragraph mark, followed by a soft line break; empty
// lines at the end left out.
std::string MemoTextOfLines(const editor::TextBuffer& lines, int last_used);

// The memo text of field `field` in the editor, until F1 or Esc (see
// above). The screen is as it was afterwards.
void EditMemo(int field);

// The text kept for field `field`, if any.
bool KeptMemoText(int field, std::string& text);
// Whether any field holds a kept text that is not empty.
bool AnyKeptText();
// Forgets the kept text of one field, or of all.
void DropKeptMemo(int field);
void DropKeptMemos();

// At the save, inside its change: every kept text appended to the memo file
// and its first block put into `buffer` and the field's value (an empty
// text gives a blank memo field and writes nothing), the kept text then
// forgotten. 0, or the status the error line shows; the texts not yet
// written stay kept.
std::int16_t WriteKeptMemos(std::string& buffer);

}  // namespace records
