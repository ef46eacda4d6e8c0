// The dialogue of the program `create`: what it takes from its command line
// and what it asks in the terminal for the rest (the database name, the
// fields, the index key), and the question before anything is replaced.
// It reads answers line by line from a stream and writes to another, so
// tests drive it with strings.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/create.h"

namespace tools {

struct CreateRequest {
  std::string name;                  // upper case, without extension; empty: ask
  std::vector<engine::NewField> fields;  // empty: ask
  std::string key;                   // empty: ask
  bool help = false;                 // --help was given
  bool version = false;              // --version was given
  std::string index_of;              // --index: the existing data file to build an index for
  std::string output;                // --output: the index's name when it is not the data file's
};

// Reads the command line (without the program name):
//   [NAME [FIELD...]] [--key EXPRESSION]
//   --index NAME [--key EXPRESSION] [--output OTHER]
// with each FIELD written NAME,TYPE[,WIDTH[,DECIMALS]]. False with
// `problem` set when an argument is wrong.
bool ReadArguments(const std::vector<std::string>& args, CreateRequest& request, std::string& problem);

// The usage text of the program, naming it `program` (the name it was
// started by: create, ravel-create once installed).
std::string UsageText(std::string_view program);

// Asks for whatever the request lacks, checks the key, asks before
// replacing existing files and writes the database through the engine's
// current file system. With --index it builds the index of the existing
// data file instead: the key checked against that file (asked for when not
// given), the question before an existing index is replaced, one key per
// record; the data file is only read. Returns the program's exit code: 0
// when the database (or index) was written, 1 when nothing was.
int RunCreate(CreateRequest& request, std::istream& in, std::ostream& out);

}  // namespace tools
