// Reads and checks the fields of a new database; see field_list.h.
#include "tools/field_list.h"

#include <algorithm>
#include <charconv>

namespace tools {

namespace {

// A nonzero fixedWidth wins over any width the user gives, and maxWidth is then not consulted.
struct TypeRule {
  char type;
  const char* name;
  int fixedWidth;  // 0: the user's width, 1 to maxWidth
  int maxWidth;
};

constexpr TypeRule kTypeRules[] = {
    {'C', "character", 0, kMaxCharWidth}, {'N', "numeric", 0, kMaxNumericWidth}, {'D', "date", 8, 8},
    {'L', "logical", 1, 1},                {'M', "memo", 10, 10},
};

// Matches upper-case letters only, so callers fold the type first; null means there is no such
// type.
const TypeRule* RuleFor(char type) {
  for (const TypeRule& rule : kTypeRules) {
    if (rule.type == type) return &rule;
  }
  return nullptr;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

// Accepts capitals only: text has to go through UpperText first, or a lower-case name would be
// refused.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Empty parts are kept, and empty text yields one empty part. "A,N," becomes "A", "N" and "", so a
// trailing comma counts as a width that was written but is not a number.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    parts.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

// A whole number of at most three digits; false for anything else.
bool ReadSmallNumber(const std::string& text, int& value) {
  // Refusing signs and more than three digits keeps the value within 0 to 999, so from_chars
  // cannot fail and its result is not looked at.
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

// Expects a trimmed, upper-cased name. The empty case comes first because name[0] is read further
// down.
bool CheckName(const std::string& name, std::string& problem) {
  if (name.empty()) {
    problem = "A field needs a name.";
  } else if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
    problem = "Field name " + name + " is too long: at most " + std::to_string(kMaxNameLength) + " characters.";
  } else if (!IsLetter(name[0])) {
    problem = "Field name " + name + " must begin with a letter.";
  } else if (!std::all_of(name.begin(), name.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == '_'; })) {
    problem = "Field name " + name + " may hold only letters, digits and \"_\".";
  } else {
    return true;
  }
  return false;
}

bool CheckWidth(const engine::NewField& field, const TypeRule& rule, std::string& problem) {
  if (rule.fixedWidth != 0) return true;
  if (field.width >= 1 && field.width <= rule.maxWidth) return true;
  problem = "Field " + field.name + ": a " + rule.name + " field is 1 to " + std::to_string(rule.maxWidth) +
            " characters wide.";
  return false;
}

bool CheckDecimals(const engine::NewField& field, std::string& problem) {
  if (field.type != 'N' || field.decimals == 0) return true;
  // Handled apart so that the next message never offers a limit of zero or less. A width of 3
  // leaves room for 1 decimal, a width of 6 for 4.
  if (field.width < 3) {
    problem = "Field " + field.name + ": a numeric field needs a width of at least 3 to have decimals.";
  } else if (field.decimals < 0 || field.decimals > field.width - 2) {
    problem = "Field " + field.name + ": at most " + std::to_string(field.width - 2) +
              " decimals fit a width of " + std::to_string(field.width) + " (the point and one digit take 2).";
  } else {
    return true;
  }
  return false;
}

}  // namespace

// An unknown type gives 0 too, so 0 alone does not prove that the type exists.
int FixedWidth(char type) {
  const TypeRule* rule = RuleFor(Upper(type));
  return rule == nullptr ? 0 : rule->fixedWidth;
}

bool CheckField(engine::NewField& field, std::string& problem) {
  // Changes go to a copy that is assigned after the last check, so a refused field stays as the
  // caller had it.
  engine::NewField checked = field;
  checked.name = UpperText(Trim(field.name));
  checked.type = Upper(field.type);
  if (!CheckName(checked.name, problem)) return false;
  const TypeRule* rule = RuleFor(checked.type);
  if (rule == nullptr) {
    problem = "Field " + checked.name + ": the type must be C (character), N (numeric), D (date), L (logical) "
              "or M (memo).";
    return false;
  }
  if (rule->fixedWidth != 0) {
    checked.width = rule->fixedWidth;
  }
  // Decimals given for another type are dropped, not refused: LAST,C,15,2 is accepted with 0
  // decimals.
  if (checked.type != 'N') checked.decimals = 0;
  if (!CheckWidth(checked, *rule, problem) || !CheckDecimals(checked, problem)) return false;
  field = checked;
  return true;
}

bool ParseField(const std::string& text, engine::NewField& field, std::string& problem) {
  const std::vector<std::string> parts = SplitAtCommas(text);
  // The count is tested first so that parts[1] exists; a type of exactly one character makes
  // parts[1][0] below valid.
  if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1) {
    problem = "Write a field as NAME,TYPE,WIDTH,DECIMALS (for example AMOUNT,N,10,2 or NOTES,M).";
    return false;
  }
  engine::NewField candidate;
  candidate.name = parts[0];
  candidate.type = Upper(parts[1][0]);
  candidate.width = 0;
  // An unknown type is left out here, so that LAST,X reaches CheckField and is told about its
  // type, not about a missing width.
  const bool needsWidth = FixedWidth(candidate.type) == 0 && RuleFor(candidate.type) != nullptr;
  // A width written for a fixed type must still be a number, though CheckField then replaces it:
  // BORN,D,3 ends up 8 wide, BORN,D,x is refused.
  if (parts.size() >= 3 && !ReadSmallNumber(parts[2], candidate.width)) {
    problem = "The width \"" + parts[2] + "\" is not a whole number.";
    return false;
  }
  if (parts.size() == 4 && !ReadSmallNumber(parts[3], candidate.decimals)) {
    problem = "The decimals \"" + parts[3] + "\" are not a whole number.";
    return false;
  }
  if (needsWidth && parts.size() < 3) {
    problem = "Field " + UpperText(parts[0]) + " needs a width (for example " + UpperText(parts[0]) + "," +
              candidate.type + (candidate.type == 'N' ? ",10,2)." : ",20).");
    return false;
  }
  if (!CheckField(candidate, problem)) return false;
  field = candidate;
  return true;
}

int RecordLength(const std::vector<engine::NewField>& fields) {
  int length = 1;
  for (const engine::NewField& field : fields) length += field.width;
  return length;
}

bool HasMemo(const std::vector<engine::NewField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const engine::NewField& f) { return f.type == 'M'; });
}

bool AddField(std::vector<engine::NewField>& fields, const engine::NewField& field, std::string& problem) {
  engine::NewField checked = field;
  if (!CheckField(checked, problem)) return false;
  if (fields.size() >= static_cast<std::size_t>(kMaxFields)) {
    problem = "A data file holds at most " + std::to_string(kMaxFields) + " fields.";
    return false;
  }
  // Names added here are already upper-cased, so a plain comparison catches "last" after "LAST".
  for (const engine::NewField& other : fields) {
    if (other.name == checked.name) {
      problem = "There is a field named " + checked.name + " already.";
      return false;
    }
  }
  // Worked out before the field is added, so a refusal leaves the list alone. With 4065 bytes in
  // use, a width of 31 gives 4096 and fits; 32 gives 4097 and does not.
  const int length = RecordLength(fields) + checked.width;
  if (length > kMaxRecordLength) {
    problem = "A record holds at most " + std::to_string(kMaxRecordLength) + " bytes; with " + checked.name +
              " it would take " + std::to_string(length) + ".";
    return false;
  }
  fields.push_back(checked);
  return true;
}

bool CheckDatabaseName(const std::string& text, std::string& base, std::string& problem) {
  std::string name = UpperText(Trim(text));
  // The extension goes only if something stands before it; ".DBF" alone keeps its point and is
  // refused below.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DBF") == 0) name.resize(name.size() - 4);
  const bool allowed = std::all_of(name.begin(), name.end(),
                                   [](char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '-'; });
  // The empty test is needed because all_of is true when there are no characters.
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxDatabaseName) || !allowed) {
    problem = "A database name is 1 to " + std::to_string(kMaxDatabaseName) +
              " letters, digits, \"_\" or \"-\" (the files go into the current folder).";
    return false;
  }
  base = name;
  return true;
}

// A fixed width is left out because CheckField fills it in again. A numeric field shows its
// decimals even when they are 0, so COUNT,N,5 comes back as COUNT,N,5,0.
std::string FieldText(const engine::NewField& field) {
  std::string text = field.name + "," + field.type;
  if (FixedWidth(field.type) != 0) return text;
  text += "," + std::to_string(field.width);
  if (field.type == 'N') text += "," + std::to_string(field.decimals);
  return text;
}

}  // namespace tools
