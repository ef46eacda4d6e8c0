// The database engine's public interface: the twenty operations through
// which the program touches dBASE III data (.DBF), index (.NDX) and memo
// (.DBT) files and compiles and evaluates the expression language.
//
// Calling convention: every argument is a reference to a caller-owned
// variable. Integers are 16-bit, numbers are doubles, strings are byte
// strings (any byte allowed). Every operation except ErrorText stores a
// status code: 0 on success, 1..80 an operating-system error number,
// 100..149 the engine's own codes (see ErrorText). On failure, outputs keep
// their previous values unless the operation says otherwise.
//
// The engine never writes to the screen and never ends the program.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// ---- Data files -----------------------------------------------------------

// Opens data file `name` (mode 0 direct, mode 4 caching; above 7: 117).
// `type` receives 2 (dBASE II layout) or 3 (dBASE III layout).
void OpenData(std::int16_t& handle, std::int16_t& status, const std::string& name, std::int16_t& type,
              const std::int16_t& mode);

// Writes back cached blocks; if changed (and mode is not 2) rewrites the
// header and end byte; closes the file and sets `handle` to 0.
void CloseData(std::int16_t& handle, std::int16_t& status, const std::int16_t& mode);

// Layout, memo flag, record count, field count, record length and the date
// of last update as MM/DD/YY.
void GetDataInfo(const std::int16_t& handle, std::int16_t& status, std::int16_t& type, std::int16_t& memo,
                 double& count, std::int16_t& fields, std::int16_t& reclen, std::string& date);

// Finds a field by number (field != 0) or by name; returns its number,
// stored name, type letter, width and decimals.
void GetFieldInfo(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
                  std::string& type, std::int16_t& width, std::int16_t& decimals);

// Reads record `recno` into `record` (deletion flag first).
void ReadRecord(const std::int16_t& handle, std::int16_t& status, const double& recno, std::string& record);

// Writes `record` as record `recno`; count + 1 or 0 appends (0 receives the
// new record's number).
void WriteRecord(const std::int16_t& handle, std::int16_t& status, double& recno, const std::string& record);

// Cuts a field's bytes out of a record buffer.
void GetField(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
              std::string& value, const std::string& record);

// Copies `value` (exactly the field width) into a record buffer.
void PutField(const std::int16_t& handle, std::int16_t& status, std::int16_t& field, std::string& name,
              const std::string& value, std::string& record);

// Writes back cached blocks, sets the record count and cuts the file after
// record `count`.
void SetRecordCount(const std::int16_t& handle, std::int16_t& status, const double& count);

// ---- Index files ----------------------------------------------------------

// mode & 3: 0 open, 3 open and empty, 1 create (80 if it exists), 2 create
// replacing; + 4 caching; above 7: 117. On open the layout arguments are
// outputs, on create inputs.
void OpenIndex(std::int16_t& index, std::int16_t& status, const std::string& name, std::int16_t& indextype,
               std::int16_t& unique, std::string& keyexpr, std::int16_t& keylen, std::int16_t& keytype,
               const std::int16_t& mode);

// Writes back the header and cached blocks, closes, sets `index` to 0.
void CloseIndex(std::int16_t& index, std::int16_t& status);

// Inserts (key, recno); 124 for a duplicate in a unique index.
void AddKey(const std::int16_t& index, std::int16_t& status, const std::string& key, const double& recno);

// Removes the entry equal in key and record number; 122 when there is none.
void DeleteKey(const std::int16_t& index, std::int16_t& status, const std::string& key, const double& recno);

// op: -2 first, -1 previous, 0 seek key, 1 next, 2 last, 3 after all equal
// to key. 122: no equal key found; 123: end of index reached.
void SeekIndex(const std::int16_t& index, std::int16_t& status, std::string& key, double& recno,
               const std::int16_t& op);

// ---- Memo files -----------------------------------------------------------

// Mode 0 (or 4) opens an existing memo file; 7 and above: 117.
void OpenMemo(std::int16_t& memo, std::int16_t& status, const std::string& name, const std::int16_t& mode);

// Unless mode is 2, rewrites block 0 if changed; closes; sets `memo` to 0.
void CloseMemo(std::int16_t& memo, std::int16_t& status, const std::int16_t& mode);

// `block` is the memo field's stored text; `text` receives the memo.
void ReadMemo(const std::int16_t& memo, std::int16_t& status, const std::string& block, std::string& text);

// ---- Expressions ----------------------------------------------------------

// Compiles `source` against the fields of data file `handle` (0: none).
// `type` receives "C", "N" or "L", or "E" on failure.
void CompileExpression(const std::int16_t& handle, std::int16_t& status, const std::string& source,
                       std::string& code, std::string& type);

// Runs compiled code on a record buffer; `result` is the value as text, or
// empty on failure.
void EvaluateExpression(std::int16_t& status, const std::string& code, const double& recno,
                        const std::string& record, std::string& result);

// ---- Messages ---------------------------------------------------------------

// The message text of status `code` (0..255).
void ErrorText(const std::int16_t& code, std::string& text);

}  // namespace engine
