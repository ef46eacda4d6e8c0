// Command tail and its reading into data-file and index names.
#include "shell/command_line.h"

namespace shell {
namespace {

std::string TrimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // The last search cannot fail once a non-blank was found. For "  AB " first is 2 and last is 3,
  // so + 1 gives the length 2.
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string UsageText(std::string_view program) {
  const std::string name(program);
  return "Usage: " + name + " [DATA [INDEX]]\n"
         "Opens the database DATA.DBF (CUSTOMER.DBF when not given) in the current\n"
         "folder with its index INDEX.NDX (the data file's name when not given), on an\n"
         "80 x 25 text screen; the file names are found whatever their case.\n"
         "  " + name + " --help      shows this text\n"
         "  " + name + " --version   shows the name and version of the program\n";
}

std::string CommandTail(const std::string& raw) {
  const auto first = raw.find_first_not_of(' ');
  std::string tail = first == std::string::npos ? std::string() : raw.substr(first);
  for (char& c : tail) {
    // The plain range test does not depend on the locale and passes bytes such as \x84 through
    // unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

std::string CommandTail(int argc, const char* const* argv) {
  std::string raw;
  // Skips argv[0], the program name, so argc 1 gives an empty tail.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += ' ';
    raw += argv[i];
  }
  return CommandTail(raw);
}

void InterpretCommandLine(const std::string& tail, std::string& data_name, std::string& index_name) {
  if (tail.empty()) {
    data_name = "CUSTOMER";
    index_name = "CUSTOMER";
    return;
  }
  data_name = tail;
  index_name.clear();
  // Searching from 1 keeps a leading blank from splitting off an empty data name.
  const auto blank = tail.find(' ', 1);
  if (blank != std::string::npos) {
    index_name = tail.substr(blank);
    data_name = tail.substr(0, blank);
  }
  if (index_name.empty()) {
    // Reached only without a split, since a split-off index name holds at least its blank.
    // data_name still equals tail here, so PARTS.DBF gives PARTS.
    const auto dot = tail.find('.');
    index_name = dot != std::string::npos ? data_name.substr(0, data_name.find('.')) : data_name;
  }
  // Trimmed last, so an index name copied from the data name keeps its blanks.
  data_name = TrimBlanks(data_name);
}

}  // namespace shell
