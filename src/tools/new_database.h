// Creating a new, empty database: the data file (with its memo file when
// a field is of type M) and its index. The key expression is checked before
// anything is written, by compiling it against a copy of the new data file
// kept in memory, so a mistyped key never costs a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/create.h"
#include "engine/index_fill.h"

namespace tools {

// What the index of a key expression will be.
struct KeyShape {
  char type = 'C';     // "C" or "N"
  int length = 0;      // key length in bytes; 8 for a numeric key
};

// The longest key expression and key an index can hold.
constexpr int kMaxKeyExpression = 100;
constexpr int kMaxKeyLength = 100;

// The name of a file as the engine opens it: `name` by the file-name rule,
// with the extension `ext` when it has none ("world" gives WORLD.DBF).
std::string FileName(const std::string& name, const char* ext);

// The sample record of a field list: each field filled with a typical
// value (X..., 1, 19800101, N, blanks), the deletion flag first.
std::string SampleRecord(const std::vector<engine::NewField>& fields);

// Compiles `key` against the field list. On success `shape` says what its
// index will hold; on failure `problem` explains (the engine's message for
// a compile error) and `shape` is unchanged.
bool CheckKey(const std::vector<engine::NewField>& fields, const std::string& key, KeyShape& shape,
              std::string& problem);

// The same checks against the open data file `data`, whose fields are
// `fields` (its sample record and memo fields are taken from them).
bool CheckKeyOnFile(std::int16_t data, const std::vector<engine::NewField>& fields, const std::string& key,
                    KeyShape& shape, std::string& problem);

// The files the database `name` would be made of (NAME.DBF, NAME.NDX and,
// with a memo field, NAME.DBT) that exist already in the engine's file
// system.
std::vector<std::string> ExistingFiles(const std::string& name, const std::vector<engine::NewField>& fields);

// Writes the empty database `name` with the engine: the data file (and
// memo file) and the index on `key`, whose shape CheckKey gave. Without
// `replace` existing files are left alone (status 80). Returns the
// engine's status; `problem` explains a failure. A failure leaves no new
// file behind.
std::int16_t WriteDatabase(const std::string& name, const std::vector<engine::NewField>& fields,
                           const std::string& key, const KeyShape& shape, bool replace, std::string& problem);

// Writes the index `index_name` (default extension .NDX) on `key`, whose
// shape CheckKeyOnFile gave, for the open data file `data`: one key per
// record, as Re-Index builds it (engine::FillIndex). The data file is only
// read. Without `replace` an existing file is left alone (status 80).
// Returns the engine's status; `problem` explains a failure, which leaves
// no new index file behind (an index it was to replace stays as it was).
std::int16_t WriteIndexFor(std::int16_t data, const std::string& index_name, const std::string& key,
                           const KeyShape& shape, bool replace, engine::IndexFill& fill, std::string& problem);

}  // namespace tools
