// The command line of ravel: `ravel [data [index]]`; the program answers
// --help and --version before anything else (platform/program_info.h).
#pragma once

#include <string>
#include <string_view>

namespace shell {

// The usage text, naming the program `program` (the name it was started by).
std::string UsageText(std::string_view program);

// The command tail from the program's arguments: the arguments joined by
// blanks, leading blanks removed, a-z upper-cased (other bytes and trailing
// blanks kept).
std::string CommandTail(int argc, const char* const* argv);
// The same rule for a tail given as one text.
std::string CommandTail(const std::string& raw);

// The data-file and index names a tail names. Empty: CUSTOMER and CUSTOMER.
// A blank at the second character or later splits the tail into the data
// name before it and the index name from it on (the engine drops the blank).
// Without an index name the index is the data name up to its first ".", or
// the whole data name. The data name loses blanks at both ends.
void InterpretCommandLine(const std::string& tail, std::string& data_name, std::string& index_name);

}  // namespace shell
