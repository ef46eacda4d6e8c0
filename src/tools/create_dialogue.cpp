// The dialogue of `create`; see create_dialogue.h.
#include "tools/create_dialogue.h"

#include <istream>
#include <ostream>
#include <string_view>

#include "tools/field_list.h"
#include "tools/new_database.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "Usage: create [NAME [FIELD...]] [--key EXPRESSION]\n"
    "Makes a new, empty database for ravel: NAME.DBF, NAME.NDX and, when there\n"
    "is a memo field, NAME.DBT, in the current folder. What is not given on the\n"
    "command line is asked for.\n"
    "  FIELD       NAME,TYPE[,WIDTH[,DECIMALS]], for example LAST,C,15 or AMOUNT,N,10,2\n"
    "  EXPRESSION  the index key, for example LAST or UPPER(LAST)\n";

constexpr const char* kFieldHelp =
    "Enter the fields, one a line, as NAME,TYPE,WIDTH,DECIMALS:\n"
    "  NAME  1 to 10 letters, digits or \"_\", beginning with a letter\n"
    "  TYPE  C character (width 1 to 254)   N numeric (width 1 to 19, with decimals)\n"
    "        D date   L logical   M memo (these need no width)\n"
    "At most 128 fields and 4096 bytes a record. An empty line ends the list;\n"
    "? shows this again.\n";

constexpr const char* kNothingWritten = "Nothing was written.\n";

bool AskLine(std::istream& in, std::ostream& out, const std::string& prompt, std::string& answer) {
  out << prompt << std::flush;
  if (!std::getline(in, answer)) {
    out << "\n";
    return false;
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return true;
}

bool AskName(CreateRequest& request, std::istream& in, std::ostream& out) {
  while (request.name.empty()) {
    std::string answer, problem;
    if (!AskLine(in, out, "Database name: ", answer)) return false;
    if (!CheckDatabaseName(answer, request.name, problem)) out << problem << "\n";
  }
  return true;
}

bool AskFields(CreateRequest& request, std::istream& in, std::ostream& out) {
  if (!request.fields.empty()) return true;
  out << kFieldHelp;
  while (request.fields.size() < static_cast<std::size_t>(kMaxFields)) {
    std::string answer, problem;
    const std::string prompt = "Field " + std::to_string(request.fields.size() + 1) + ": ";
    if (!AskLine(in, out, prompt, answer)) return false;
    if (answer == "?") {
      out << kFieldHelp;
      continue;
    }
    if (answer.find_first_not_of(" \t") == std::string::npos) {
      if (!request.fields.empty()) return true;
      out << "A database needs at least one field.\n";
      continue;
    }
    engine::NewField field;
    if (!ParseField(answer, field, problem) || !AddField(request.fields, field, problem)) {
      out << problem << "\n";
    }
  }
  out << "That is the largest number of fields a data file holds.\n";
  return true;
}

bool AskKey(CreateRequest& request, KeyShape& shape, std::istream& in, std::ostream& out) {
  const bool given = !request.key.empty();
  for (;;) {
    std::string problem;
    if (!given) {
      const std::string example = request.fields.front().name;
      if (!AskLine(in, out, "Index key expression (for example " + example + "): ", request.key)) return false;
    }
    if (CheckKey(request.fields, request.key, shape, problem)) return true;
    out << problem << "\n";
    if (given) return false;
  }
}

bool ConfirmReplace(const std::vector<std::string>& existing, std::istream& in, std::ostream& out) {
  std::string names;
  for (const std::string& name : existing) names += (names.empty() ? "" : ", ") + name;
  std::string answer;
  if (!AskLine(in, out, names + (existing.size() == 1 ? " exists" : " exist") + ". Replace (y/n)? ", answer)) {
    return false;
  }
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

std::string Summary(const CreateRequest& request) {
  std::string files = request.name + ".DBF";
  if (HasMemo(request.fields)) files += ", " + request.name + ".DBT";
  return "Created " + files + " and " + request.name + ".NDX: " + std::to_string(request.fields.size()) +
         (request.fields.size() == 1 ? " field" : " fields") + ", " + std::to_string(RecordLength(request.fields)) +
         " bytes a record, index key " + request.key + ".\n";
}

}  // namespace

bool ReadArguments(const std::vector<std::string>& args, CreateRequest& request, std::string& problem) {
  CreateRequest read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      read.help = true;
    } else if (arg == "--key" || arg == "-k") {
      if (i + 1 == args.size() || args[i + 1].find_first_not_of(' ') == std::string::npos) {
        problem = "--key needs a key expression.";
        return false;
      }
      read.key = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "Unknown option " + arg + ".";
      return false;
    } else if (read.name.empty()) {
      if (!CheckDatabaseName(arg, read.name, problem)) return false;
    } else {
      engine::NewField field;
      if (!ParseField(arg, field, problem) || !AddField(read.fields, field, problem)) return false;
    }
  }
  request = read;
  return true;
}

std::string UsageText(std::string_view program) {
  // The text is written for the program's name in the build, create.
  constexpr std::string_view kBuildName = "create";
  std::string text = kUsage;
  text.replace(text.find(kBuildName), kBuildName.size(), program);
  return text;
}

int RunCreate(CreateRequest& request, std::istream& in, std::ostream& out) {
  KeyShape shape;
  if (!AskName(request, in, out) || !AskFields(request, in, out) || !AskKey(request, shape, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  const std::vector<std::string> existing = ExistingFiles(request.name, request.fields);
  const bool replace = !existing.empty();
  if (replace && !ConfirmReplace(existing, in, out)) {
    out << kNothingWritten;
    return 1;
  }
  std::string problem;
  if (WriteDatabase(request.name, request.fields, request.key, shape, replace, problem) != 0) {
    out << problem << "\n" << kNothingWritten;
    return 1;
  }
  out << Summary(request);
  return 0;
}

}  // namespace tools
