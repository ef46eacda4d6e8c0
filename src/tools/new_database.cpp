// Checks the key expression of a new database and writes its files; see
// new_database.h.
#include "tools/new_database.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/index_fill.h"
#include "engine/memfiles.h"
#include "engine/language_driver.h"
#include "engine/status.h"
#include "platform/codepage.h"
#include "tools/field_list.h"

namespace tools {

namespace {

using engine::kFileExists;
using engine::kOk;

constexpr std::int16_t kDirect = 0;
constexpr std::int16_t kCreateIndex = 1;         // fails when the file exists
constexpr std::int16_t kCreateIndexReplace = 2;  // replaces it
constexpr std::int16_t kIndexLayout = 3;          // dBASE III
constexpr std::int16_t kNumericKeyLength = 10;    // asked for; the engine stores 8 bytes
constexpr std::int16_t kNumericKeyType = -1;
constexpr int kNumericKeyBytes = 8;

const char* const kScratchName = "SCRATCH";

// The number 1 written at the field's width with its decimals.
std::string SampleNumber(const engine::NewField& field) {
  std::string text = "1";
  if (field.decimals > 0) text += "." + std::string(static_cast<std::size_t>(field.decimals), '0');
  if (text.size() > static_cast<std::size_t>(field.width)) text = "1";
  return std::string(static_cast<std::size_t>(field.width) - text.size(), ' ') + text;
}

std::string SampleValue(const engine::NewField& field) {
  const auto width = static_cast<std::size_t>(field.width);
  switch (field.type) {
    case 'C': return std::string(width, 'X');
    case 'N': return SampleNumber(field);
    case 'D': return "19800101";
    case 'L': return "N";
    default: return std::string(width, ' ');
  }
}

// The sample record with every memo field pointing at memo block 1.
std::string SampleRecordWithMemos(const std::vector<engine::NewField>& fields) {
  std::string record = " ";
  for (const engine::NewField& field : fields) {
    record += field.type == 'M' ? std::string(static_cast<std::size_t>(field.width) - 1, ' ') + "1"
                                : SampleValue(field);
  }
  return record;
}

// The sample record with every character field blank.
std::string SampleRecordWithBlanks(const std::vector<engine::NewField>& fields) {
  std::string record = " ";
  for (const engine::NewField& field : fields) {
    record += field.type == 'C' ? std::string(static_cast<std::size_t>(field.width), ' ') : SampleValue(field);
  }
  return record;
}

// Whether a character key is longer for some records than for others (TRIM
// and the like): every key of an index has the index's one key length.
bool KeyLengthVaries(const std::vector<engine::NewField>& fields, const std::string& code, const std::string& key) {
  std::int16_t status = kOk;
  std::string other;
  engine::EvaluateExpression(status, code, 1.0, SampleRecordWithBlanks(fields), other);
  return status != kOk || other.size() != key.size();
}

// Whether the key's value follows a memo field. In an expression a memo
// field is only the number of its first memo block, so such a key would
// order the records by where their notes happen to lie in the memo file.
bool KeyReadsAMemo(const std::vector<engine::NewField>& fields, const std::string& code, const std::string& key) {
  if (!HasMemo(fields)) return false;
  std::int16_t status = kOk;
  std::string other;
  engine::EvaluateExpression(status, code, 1.0, SampleRecordWithMemos(fields), other);
  return status != kOk || other != key;
}

std::string EngineMessage(std::int16_t status) {
  std::string text;
  engine::ErrorText(status, text);
  return text + " (" + std::to_string(status) + ")";
}

// Runs `work` with the engine's files in memory, then puts the previous
// file system back.
template <typename Work>
void InMemory(Work&& work) {
  engine::FileSystem* previous = &engine::Files();
  engine::MemoryFiles scratch;
  engine::SetFiles(&scratch);
  work();
  engine::SetFiles(previous);
}

// Compiles the key against the open scratch file and measures the key of
// the sample record.
bool MeasureKey(std::int16_t data, const std::vector<engine::NewField>& fields, const std::string& key,
                KeyShape& shape, std::string& problem) {
  std::int16_t status = kOk;
  std::string code, type;
  engine::CompileExpression(data, status, key, code, type);
  if (status != kOk || type == "E") {
    problem = "The key expression does not compile: " + EngineMessage(status) + ".";
    return false;
  }
  if (type != "C" && type != "N") {
    problem = "Index expression must result in character or numeric data.";
    return false;
  }
  std::string result;
  engine::EvaluateExpression(status, code, 1.0, SampleRecord(fields), result);
  if (status != kOk) {
    problem = "The key expression cannot be computed: " + EngineMessage(status) + ".";
    return false;
  }
  if (KeyReadsAMemo(fields, code, result)) {
    problem = "A key cannot use a memo field: the data file holds only the number of its memo block.";
    return false;
  }
  if (type == "N") {
    shape = KeyShape{'N', kNumericKeyBytes};
    return true;
  }
  if (result.empty() || result.size() > static_cast<std::size_t>(kMaxKeyLength)) {
    problem = "A key is 1 to " + std::to_string(kMaxKeyLength) + " characters long; this one gives " +
              std::to_string(result.size()) + ".";
    return false;
  }
  if (KeyLengthVaries(fields, code, result)) {
    problem = "The key must be equally long for every record; this one changes its length with the values "
              "(as TRIM does).";
    return false;
  }
  shape = KeyShape{'C', static_cast<int>(result.size())};
  return true;
}

bool CheckKeyText(const std::string& key, std::string& problem) {
  if (key.find_first_not_of(' ') == std::string::npos) {
    problem = "The index needs a key expression (for example a field name).";
    return false;
  }
  if (key.size() > static_cast<std::size_t>(kMaxKeyExpression)) {
    problem = "A key expression is at most " + std::to_string(kMaxKeyExpression) + " characters long.";
    return false;
  }
  return true;
}

void RemoveFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) engine::Files().Remove(name);
}

// The index `name` on `key` with the key of every record of the open data
// file `data`.
std::int16_t FillFromData(std::int16_t data, const engine::NewIndex& index, engine::IndexFill& fill) {
  std::int16_t status = kOk;
  std::string code, type;
  engine::CompileExpression(data, status, index.expression, code, type);
  if (status != kOk) return status;
  return engine::FillIndex(data, code, index, fill);
}

// Creates the index `name` on `key`, empty, or with a key for every record
// of the open data file `data` when that is not 0. A failure leaves no new
// file behind.
std::int16_t CreateIndex(const std::string& name, const std::string& key, const KeyShape& shape, bool replace,
                         std::int16_t data, engine::IndexFill& fill) {
  engine::NewIndex index;
  index.name = name;
  index.layout = kIndexLayout;
  index.expression = key;
  index.keylen = shape.type == 'N' ? kNumericKeyLength : static_cast<std::int16_t>(shape.length);
  index.keytype = shape.type == 'N' ? kNumericKeyType : 0;
  index.replace = replace;
  if (data != 0) return FillFromData(data, index, fill);
  std::int16_t handle = 0, status = kOk;
  const std::int16_t mode = replace ? kCreateIndexReplace : kCreateIndex;
  engine::OpenIndex(handle, status, index.name, index.layout, index.unique, index.expression, index.keylen,
                    index.keytype, mode);
  if (status != kOk) return status;
  engine::CloseIndex(handle, status);
  const std::int16_t closed = status;
  if (closed != kOk) {
    if (handle != 0) engine::CloseIndex(handle, status);
    RemoveFiles({FileName(name, ".NDX")});
  }
  return closed;
}

// The ".cpg" file of database `name`: the data file's name with that
// extension.
std::string CpgName(const std::string& name) {
  const std::string data = FileName(name, ".DBF");
  const std::size_t slash = data.find_last_of("/\\");
  const std::size_t dot = data.rfind('.');
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? data.substr(0, dot) : data) + ".CPG";
}

// The language driver of a new data file, and the code page its ".cpg"
// names (empty for none): the page RAVEL_CODEPAGE names, declared in byte
// 29 where an id declares it; a page no id declares (UTF-8, ISO-8859-1)
// gets byte 29 = 0 and a ".cpg", as the GIS tools write them. CP437
// without RAVEL_CODEPAGE.
std::uint8_t NewFileCodePage(std::string& cpg) {
  platform::CodePage page;
  cpg.clear();
  if (platform::ConfiguredCodePage(page) != platform::Configured::kKnown) return engine::kCp437Driver;
  const std::uint8_t driver = page.number != 0 ? engine::DriverOfCodePage(page.number) : 0;
  if (driver == 0) cpg = page.name;
  return driver;
}

std::int16_t WriteCpg(const std::string& name, const std::string& cpg) {
  int fd = -1;
  std::int16_t status = engine::Files().Create(CpgName(name), false, fd);
  if (status != kOk) return status;
  status = engine::Files().Write(fd, 0, reinterpret_cast<const std::uint8_t*>(cpg.data()), cpg.size());
  if (status == kOk) status = engine::Files().Sync(fd);
  const std::int16_t closed = engine::Files().Close(fd);
  return status != kOk ? status : closed;
}

}  // namespace

std::string FileName(const std::string& name, const char* ext) {
  std::string path;
  engine::NormaliseFileName(name, ext, path);
  return path;
}

std::string SampleRecord(const std::vector<engine::NewField>& fields) {
  std::string record = " ";
  for (const engine::NewField& field : fields) record += SampleValue(field);
  return record;
}

bool CheckKey(const std::vector<engine::NewField>& fields, const std::string& key, KeyShape& shape,
              std::string& problem) {
  if (!CheckKeyText(key, problem)) return false;
  bool ok = false;
  InMemory([&] {
    const std::int16_t created = engine::CreateDataFile(kScratchName, fields);
    if (created != kOk) {
      problem = "The fields cannot make a data file: " + EngineMessage(created) + ".";
      return;
    }
    std::int16_t data = 0, status = kOk, type = 0;
    engine::OpenData(data, status, kScratchName, type, kDirect);
    if (status != kOk) {
      problem = "The fields cannot make a data file: " + EngineMessage(status) + ".";
      return;
    }
    ok = MeasureKey(data, fields, key, shape, problem);
    engine::CloseData(data, status, kDirect);
  });
  return ok;
}

bool CheckKeyOnFile(std::int16_t data, const std::vector<engine::NewField>& fields, const std::string& key,
                    KeyShape& shape, std::string& problem) {
  return CheckKeyText(key, problem) && MeasureKey(data, fields, key, shape, problem);
}

std::vector<std::string> ExistingFiles(const std::string& name, const std::vector<engine::NewField>& fields) {
  std::vector<std::string> names = {FileName(name, ".DBF"), FileName(name, ".NDX")};
  if (HasMemo(fields)) names.push_back(FileName(name, ".DBT"));
  std::vector<std::string> existing;
  for (const std::string& file : names) {
    bool exists = false;
    if (engine::Files().Exists(file, exists) == kOk && exists) existing.push_back(file);
  }
  return existing;
}

std::int16_t WriteDatabase(const std::string& name, const std::vector<engine::NewField>& fields,
                           const std::string& key, const KeyShape& shape, bool replace, std::string& problem) {
  if (!replace && !ExistingFiles(name, fields).empty()) {
    problem = "The database " + name + " exists already.";
    return kFileExists;
  }
  std::string cpg;
  const std::uint8_t driver = NewFileCodePage(cpg);
  std::int16_t status = engine::CreateDataFile(name, fields, replace, driver);
  if (status != kOk) {
    problem = "The data file cannot be written: " + EngineMessage(status) + ".";
    return status;
  }
  std::vector<std::string> made = {FileName(name, ".DBF")};
  if (HasMemo(fields)) made.push_back(FileName(name, ".DBT"));
  if (!cpg.empty()) {
    made.push_back(CpgName(name));
    status = WriteCpg(name, cpg);
    if (status != kOk) problem = "The code page file cannot be written: " + EngineMessage(status) + ".";
  }
  engine::IndexFill none;
  if (status == kOk) {
    status = CreateIndex(name, key, shape, replace, 0, none);
    if (status != kOk) problem = "The index cannot be written: " + EngineMessage(status) + ".";
  }
  if (status != kOk) RemoveFiles(made);
  return status;
}

std::int16_t WriteIndexFor(std::int16_t data, const std::string& index_name, const std::string& key,
                           const KeyShape& shape, bool replace, engine::IndexFill& fill, std::string& problem) {
  const std::int16_t status = CreateIndex(index_name, key, shape, replace, data, fill);
  if (status != kOk) problem = "The index cannot be written: " + EngineMessage(status) + ".";
  return status;
}

}  // namespace tools
