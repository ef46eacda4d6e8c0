// The dialogue of `create`; see create_dialogue.h.
#include "tools/create_dialogue.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>

#include "engine/data_refusal.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/index_build.h"
#include "engine/replace_file.h"
#include "engine/status.h"
#include "platform/dosnames.h"
#include "platform/program_info.h"
#include "tools/field_list.h"
#include "tools/new_database.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "Usage: create [NAME [FIELD...]] [--key EXPRESSION]\n"
    "       create --index NAME [--key EXPRESSION] [--output OTHER]\n"
    "       create --help | --version\n"
    "Makes a new, empty database for ravel: NAME.DBF, NAME.NDX and, when there\n"
    "is a memo field, NAME.DBT, in the current folder. With --index it builds\n"
    "NAME.NDX (or OTHER.NDX) for the existing data file NAME.DBF instead, one\n"
    "key per record, and leaves the data file as it is. What is not given on\n"
    "the command line is asked for.\n"
    "  FIELD       NAME,TYPE[,WIDTH[,DECIMALS]], for example LAST,C,15 or AMOUNT,N,10,2\n"
    "  EXPRESSION  the index key, for example LAST or UPPER(LAST)\n";

constexpr const char* kFieldHelp =
    "Enter the fields, one a line, as NAME,TYPE,WIDTH,DECIMALS:\n"
    "  NAME  1 to 10 letters, digits or \"_\", beginning with a letter\n"
    "  TYPE  C character (width 1 to 254)   N numeric (width 1 to 19, with decimals)\n"
    "        D date   L logical   M memo (these need no width)\n"
    "At most 128 fields and 4096 bytes a record. An empty line ends the list;\n"
    "? shows this again.\n";

// Closes the output of each path that returns 1, whether the input ended, an answer was no or a
// write failed.
constexpr const char* kNothingWritten = "Nothing was written.\n";

constexpr std::int16_t kReadCaching = 4;  // OpenData: read through the cache; nothing is ever written to it
constexpr std::int16_t kLeaveHeader = 2;  // CloseData: the header on disk stays as it is

// False means the input ended before a single character was read; a last line without a newline
// still counts as an answer. An empty line returns true with an empty answer, and the callers
// decide what that means.
bool AskLine(std::istream& in, std::ostream& out, const std::string& prompt, std::string& answer) {
  out << prompt << std::flush;
  if (!std::getline(in, answer)) {
    // The prompt left the cursor in mid-line, so the message that follows would otherwise be glued
    // to it.
    out << "\n";
    return false;
  }
  // Input with CR LF line ends keeps the CR after getline; it would spoil comparisons such as the
  // one with "?" or "y".
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

// A name from the command line has already passed CheckDatabaseName in ReadArguments, so the loop
// is skipped. Otherwise it asks until the check has filled request.name; only the end of the input
// breaks it off.
bool AskName(CreateRequest& request, std::istream& in, std::ostream& out) {
  while (request.name.empty()) {
    std::string answer, problem;
    if (!AskLine(in, out, "Database name: ", answer)) return false;
    if (!CheckDatabaseName(answer, request.name, problem)) out << problem << "\n";
  }
  return true;
}

// Fields from the command line are taken as the whole list and nothing is asked. When the input
// ends in the middle of the list the result is false, even with fields already entered: a list is
// finished by an empty line or by reaching kMaxFields.
bool AskFields(CreateRequest& request, std::istream& in, std::ostream& out) {
  if (!request.fields.empty()) return true;
  out << kFieldHelp;
  while (request.fields.size() < static_cast<std::size_t>(kMaxFields)) {
    std::string answer, problem;
    // The number comes from the size of the list, so a refused line is asked again under the same
    // number.
    const std::string prompt = "Field " + std::to_string(request.fields.size() + 1) + ": ";
    if (!AskLine(in, out, prompt, answer)) return false;
    if (answer == "?") {
      out << kFieldHelp;
      continue;
    }
    if (answer.find_first_not_of(" \t") == std::string::npos) {
      // An empty line ends the list only once it holds a field; AskKey relies on that when it
      // takes the first field as its example.
      if (!request.fields.empty()) return true;
      out << "A database needs at least one field.\n";
      continue;
    }
    engine::NewField field;
    // ParseField judges the line by itself, AddField judges it against the list so far, for
    // example a repeated name or a record grown too long. The || keeps AddField from seeing a
    // field that did not parse.
    if (!ParseField(answer, field, problem) || !AddField(request.fields, field, problem)) {
      out << problem << "\n";
    }
  }
  // Reached only with a full list, which therefore needs no closing empty line.
  out << "That is the largest number of fields a data file holds.\n";
  return true;
}

// Checks a key expression: true with the key's shape, or false with the
// problem.
using KeyCheck = std::function<bool(const std::string& key, KeyShape& shape, std::string& problem)>;

// Asks for the key until `check` takes it; a key given on the command line
// is checked once.
bool AskKey(CreateRequest& request, KeyShape& shape, const KeyCheck& check, std::istream& in, std::ostream& out) {
  // Must be settled before the loop, because AskLine stores each typed answer in request.key and a
  // typed key would then look like a given one.
  const bool given = !request.key.empty();
  for (;;) {
    std::string problem;
    if (!given) {
      // front() needs a non-empty list; AskFields and BuildIndexFor both see to that before they
      // come here.
      const std::string example = request.fields.front().name;
      if (!AskLine(in, out, "Index key expression (for example " + example + "): ", request.key)) return false;
    }
    if (check(request.key, shape, problem)) return true;
    out << problem << "\n";
    // A given key would fail the same way on every round, so it ends the dialogue instead of
    // looping.
    if (given) return false;
  }
}

// A database that a program (ravel) has open is left alone: true, with the
// reason written, when the data file is in use.
bool DatabaseInUse(const CreateRequest& request, std::ostream& out) {
  bool in_use = false;
  engine::DataFileInUse(request.name, in_use);
  if (in_use) out << request.name << ".DBF is in use by another program (is ravel running on it?).\n";
  return in_use;
}

// Only the four spellings below mean yes. Anything else, an empty line and the end of the input
// included, keeps the files. Two names give "DEMO.DBF, DEMO.NDX exist. Replace (y/n)? ", a single
// one "exists".
bool ConfirmReplace(const std::vector<std::string>& existing, std::istream& in, std::ostream& out) {
  std::string names;
  for (const std::string& name : existing) names += (names.empty() ? "" : ", ") + name;
  std::string answer;
  if (!AskLine(in, out, names + (existing.size() == 1 ? " exists" : " exist") + ". Replace (y/n)? ", answer)) {
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

// For fields of 20, 10, 8, 1 and 10 bytes the record length shown is 50, since the deletion flag
// adds one.
std::string Summary(const CreateRequest& request) {
  std::string files = request.name + ".DBF";
  if (HasMemo(request.fields)) files += ", " + request.name + ".DBT";
  return "Created " + files + " and " + request.name + ".NDX: " + std::to_string(request.fields.size()) +
         (request.fields.size() == 1 ? " field" : " fields") + ", " + std::to_string(RecordLength(request.fields)) +
         " bytes a record, index key " + request.key + ".\n";
}

// ---- create --index ------------------------------------------------------

// The data file's name without an extension: the name its index takes.
std::string WithoutExtension(const std::string& name) { return name.substr(0, name.find('.')); }

// The fields of the open data file, their names upper-cased as expressions
// use them.
std::vector<engine::NewField> FieldsOf(std::int16_t data, std::int16_t count) {
  std::vector<engine::NewField> fields;
  for (std::int16_t number = 1; number <= count; ++number) {
    // The call gets its own copy of the number, so the loop does not depend on what the call
    // leaves in it.
    std::int16_t field = number, status = 0, width = 0, decimals = 0;
    std::string name, type;
    engine::GetFieldInfo(data, status, field, name, type, width, decimals);
    // The first field that cannot be read ends the list; the ones before it are kept.
    if (status != 0) break;
    // Only a to z are changed. Other bytes stay as stored, whatever the locale.
    for (char& c : name) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    fields.push_back({name, type.empty() ? 'C' : type[0], width, decimals});
  }
  return fields;
}

// The engine counts in double; the cast drops the fraction so that 3 prints as "3" and not
// "3.000000". Only exactly 1 takes the singular, so 0 gives "0 keys".
std::string Count(double n, const char* one, const char* many) {
  const auto whole = static_cast<long long>(n);
  return std::to_string(whole) + " " + (whole == 1 ? one : many);
}

std::string IndexSummary(const std::string& index, const std::string& data, const std::string& key,
                         const engine::IndexFill& fill) {
  std::string text = "Built " + index + " for " + data + ": " + Count(fill.keys, "key", "keys") + " for " +
                     Count(fill.records, "record", "records") + ", index key " + key + ".\n";
  // Keys and records differ when the expression fails for some records, so those are named
  // separately. The verb travels with the noun: "1 record has", "2 records have".
  if (fill.left_out > 0) {
    text += Count(fill.left_out, "record has", "records have") + " no key: the key expression cannot be computed for them.\n";
  }
  return text;
}

// Whether the last part of a path has small letters and no capitals.
bool LowerCaseName(const std::filesystem::path& path) {
  const std::string last = path.filename().string();
  const auto has = [&last](char from, char to) {
    return std::any_of(last.begin(), last.end(), [=](char c) { return c >= from && c <= to; });
  };
  return has('a', 'z') && !has('A', 'Z');
}

// The engine names the files it makes in capitals, as DOS did. Beside a
// data file named in small letters (as GIS and statistics programs name
// them) the index just built takes small letters too, so that the folder
// reads alike for the other programs using it. Returns the names of the
// data file and the index as they are on the disk afterwards.
std::pair<std::string, std::string> NamesInDataFileCase(const std::string& data, const std::string& index) {
  namespace fs = std::filesystem;
  std::string data_path, index_path;
  if (platform::ResolveExisting(data, data_path) != 0 || platform::ResolveExisting(index, index_path) != 0 ||
      !LowerCaseName(data_path)) {
    return {data, index};
  }
  const fs::path built = index_path;
  std::string lower = built.filename().string();
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  std::error_code error;
  if (lower != built.filename().string()) {
    fs::rename(built, built.parent_path() / lower, error);
    if (!error) engine::Files().SyncFolder(data);
  }
  const std::string shown_data = fs::path(data_path).filename().string();
  return {shown_data, error ? index : lower};
}

// Whether the index may be written at `index`: nothing is there yet, or an
// index this user may write (links followed). Otherwise `refusal` is the one
// line that says why not, whatever the user would answer to replacing it:
// a data file, a memo file or any other file that holds no index is never
// written over.
bool MayWriteIndexAt(const std::string& index, std::string& refusal) {
  std::string target;
  std::int16_t code = engine::ReplacementTarget(index, target);
  bool exists = false;
  if (code == 0) code = engine::Files().Exists(target, exists);
  bool holds_index = true;
  if (code == 0 && exists) code = engine::HoldsAnIndex(target, holds_index);
  if (code == engine::kBadFileType) {
    refusal = index + " is no regular file (a folder, a device, a pipe or a link that leads nowhere): " +
              "create --index leaves it alone.";
  } else if (code == engine::kAccessDenied) {
    refusal = index + " cannot be written by you: create --index leaves it as it is.";
  } else if (code != 0) {
    std::string text;
    engine::ErrorText(code, text);
    refusal = "The index cannot be written: " + text + " (" + std::to_string(code) + ").";
  } else if (!holds_index) {
    bool data = false;
    engine::HoldsADataFile(target, data);
    refusal = index + (data ? " is a data file" : " holds no index") + ": create --index never writes over it.";
  }
  return refusal.empty();
}

// Builds the index with the data file open; the exit code.
int BuildIndexFor(std::int16_t data, std::int16_t field_count, CreateRequest& request, std::istream& in,
                  std::ostream& out) {
  request.fields = FieldsOf(data, field_count);
  if (request.fields.empty()) {
    out << "ERROR: " << FileName(request.index_of, ".DBF") << ": no fields to build a key from\n" << kNothingWritten;
    return 1;
  }
  KeyShape shape;
  const KeyCheck check = [&](const std::string& key, KeyShape& measured, std::string& problem) {
    return CheckKeyOnFile(data, request.fields, key, measured, problem);
  };
  if (!AskKey(request, shape, check, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  const std::string index = FileName(request.output.empty() ? WithoutExtension(request.index_of) : request.output, ".NDX");
  std::string refusal;
  if (!MayWriteIndexAt(index, refusal)) {
    out << refusal << "\n";
    return 1;
  }
  bool exists = false;
  const bool replace = engine::Files().Exists(index, exists) == 0 && exists;
  if (replace && !ConfirmReplace({index}, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  engine::IndexFill fill;
  std::string problem;
  if (WriteIndexFor(data, index, request.key, shape, replace, fill, problem) != 0) {
    out << problem << "\n" << kNothingWritten;
    return 1;
  }
  const auto [data_name, index_name] = NamesInDataFileCase(FileName(request.index_of, ".DBF"), index);
  out << IndexSummary(index_name, data_name, request.key, fill);
  return 0;
}

int RunCreateIndex(CreateRequest& request, std::istream& in, std::ostream& out) {
  std::int16_t data = 0, status = 0, type = 0;
  engine::OpenData(data, status, request.index_of, type, kReadCaching);
  if (status != 0) {
    out << "ERROR: " << FileName(request.index_of, ".DBF") << ": " << engine::DataOpenProblem(request.index_of, status)
        << "\n" << kNothingWritten;
    return 1;
  }
  std::int16_t memo = 0, fields = 0, reclen = 0;
  double count = 0;
  std::string date;
  engine::GetDataInfo(data, status, type, memo, count, fields, reclen, date);
  const int code = BuildIndexFor(data, fields, request, in, out);
  // Mode 2: the header is left as it is on disk whatever happened.
  engine::CloseData(data, status, kLeaveHeader);
  return code;
}

}  // namespace

bool ReadArguments(const std::vector<std::string>& args, CreateRequest& request, std::string& problem) {
  CreateRequest read;
  std::vector<std::string> positional;  // the name, then the fields
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      read.help = true;
    } else if (arg == "--version") {
      read.version = true;
    } else if (arg == "--key" || arg == "-k") {
      if (i + 1 == args.size() || args[i + 1].find_first_not_of(' ') == std::string::npos) {
        problem = "--key needs a key expression.";
        return false;
      }
      read.key = args[++i];
    } else if (arg == "--index" || arg == "--output") {
      if (i + 1 == args.size() || args[i + 1].find_first_not_of(' ') == std::string::npos) {
        problem = arg + " needs the name of a data file.";
        return false;
      }
      (arg == "--index" ? read.index_of : read.output) = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "Unknown option " + arg + ".";
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (!read.output.empty() && read.index_of.empty()) {
    problem = "--output names the index that --index builds.";
    return false;
  }
  if (!read.index_of.empty() && !positional.empty()) {
    problem = "--index builds an index for a data file that exists: it takes no name or fields besides.";
    return false;
  }
  for (const std::string& arg : positional) {
    if (read.name.empty()) {
      if (!CheckDatabaseName(arg, read.name, problem)) return false;
      continue;
    }
    engine::NewField field;
    if (!ParseField(arg, field, problem) || !AddField(read.fields, field, problem)) return false;
  }
  request = read;
  return true;
}

std::string UsageText(std::string_view program) { return platform::UsageNamed(kUsage, "create", program); }

int RunCreate(CreateRequest& request, std::istream& in, std::ostream& out) {
  if (!request.index_of.empty()) return RunCreateIndex(request, in, out);
  KeyShape shape;
  // The request is captured by reference because its field list may still be empty here; AskFields
  // fills it before AskKey calls the check.
  const KeyCheck check = [&request](const std::string& key, KeyShape& measured, std::string& problem) {
    return CheckKey(request.fields, key, measured, problem);
  };
  // The order matters: the in-use test needs the name and spares the user the field questions, and
  // the key is checked against the finished field list. DatabaseInUse stands without "!" because
  // its true means stop.
  if (!AskName(request, in, out) || DatabaseInUse(request, out) || !AskFields(request, in, out) ||
      !AskKey(request, shape, check, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  // Looked up only now because the answer depends on the field list as well as on the name.
  const std::vector<std::string> existing = ExistingFiles(request.name, request.fields);
  const bool replace = !existing.empty();
  if (replace && !ConfirmReplace(existing, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  std::string problem;
  // By this point either nothing was found or the user agreed; replace tells the writer which of
  // the two it was.
  if (WriteDatabase(request.name, request.fields, request.key, shape, replace, problem) != 0) {
    out << problem << "\n" << kNothingWritten;
    return 1;
  }
  out << Summary(request);
  return 0;
}

}  // namespace tools
