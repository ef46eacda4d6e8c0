// What the program may change of a database: the reasons a data file is
// opened read-only, whether an index or memo file can be written, and
// whether a file and its folder can be written at all. Every open file is
// opened for reading only when the system refuses writing it; the engine
// then refuses every change to it with 5 ("Access denied"), as it does for
// a data file that is not to be changed (another program's index belongs
// to it, or it holds fields the form cannot fill).
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Why the open data file `handle` is not to be changed, in words for the
// user ("the file cannot be written"); empty when it may be. 0 or 104.
std::int16_t DataReadOnly(std::int16_t handle, std::string& why);

// Whether field `field` (by number) of the open data file `handle` can be
// edited on the form: false for the binary fields shown as text (I, B, Y,
// T, the 4-byte memo pointers of Visual FoxPro), which keep their bytes.
// 0, 104, or the status of the field lookup.
std::int16_t FieldEditable(std::int16_t handle, std::int16_t field, bool& editable);

// A new, empty record of the open data file `handle`: blanks, with zero
// bytes in the binary fields and the null flags (every field not null), as
// the family's own programs add one. 0 or 104.
std::int16_t BlankRecordOf(std::int16_t handle, std::string& record);

// The extension of the memo file of the open data file `handle`: ".FPT"
// for FoxPro tables, ".DBT" for the others. 0 or 104.
std::int16_t MemoExtensionOf(std::int16_t handle, std::string& extension);

// Whether the memos of the open data file `handle` are kept in a dBASE III
// memo file (dBASE II and III tables), the only layout whose memos are
// written. 0 or 104.
std::int16_t DataMemosAreDbaseThree(std::int16_t handle, bool& dbase3);

// Whether the open index `index` was opened for writing. 0 or 104.
std::int16_t IndexWritable(std::int16_t index, bool& writable);

// Whether the existing file `name` (file-name rule, default extension
// `extension`) can be written, and files created in its folder.
std::int16_t FileWriteAccess(const std::string& name, const char* extension, bool& file, bool& folder);

}  // namespace engine
