// The field list of a database that is about to be created: reading one
// field from its text form and checking it, and the list as a whole,
// against the limits of the dBASE III data file. Every refusal comes with a
// sentence that tells the user which limit was broken.
#pragma once

#include <string>
#include <vector>

#include "engine/create.h"

namespace tools {

// Limits of the dBASE III data file.
constexpr int kMaxFields = 128;
constexpr int kMaxRecordLength = 4096;  // the deletion flag included
constexpr int kMaxNameLength = 10;
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumericWidth = 19;
constexpr int kMaxDatabaseName = 8;

// The fixed widths of the types that have one (0: the user chooses).
int FixedWidth(char type);

// Reads a field written as NAME,TYPE[,WIDTH[,DECIMALS]] (blanks around the
// parts are ignored; D, L and M need no width). On success `field` holds
// the field with its name and type upper-cased and the fixed width of its
// type; on failure `field` is unchanged and `problem` explains why.
bool ParseField(const std::string& text, engine::NewField& field, std::string& problem);

// Checks one field (name, type, width, decimals) and normalises it as
// ParseField does.
bool CheckField(engine::NewField& field, std::string& problem);

// Adds a checked field to the list unless its name is already used, the
// list is full or the record would grow beyond the limit. The list is
// unchanged on failure.
bool AddField(std::vector<engine::NewField>& fields, const engine::NewField& field, std::string& problem);

// Bytes one record of the list takes, the deletion flag included.
int RecordLength(const std::vector<engine::NewField>& fields);

// Whether the list has a memo field (and so a memo file).
bool HasMemo(const std::vector<engine::NewField>& fields);

// Checks a database name: 1 to 8 letters, digits, "_" or "-", optionally
// followed by ".DBF"; no folder. `base` receives the name upper-cased,
// without the extension.
bool CheckDatabaseName(const std::string& text, std::string& base, std::string& problem);

// The field as the user would write it ("AMOUNT,N,10,2").
std::string FieldText(const engine::NewField& field);

}  // namespace tools
