// The export of a database's records as CSV (RFC 4180, UTF-8): a header
// row of field names, then one row for each record exported, each row
// ended by CR LF, in record order or in the order of an index. A selection
// expression, compiled by the engine's own compiler, picks the records as
// a selection of ravel's would; records marked for deletion are left out
// unless asked for. The cells are those of export_values.h.
//
// The data file, its memo file and the index are only read, one record
// after the other through the engine's block cache, and the rows go out in
// pieces of a fixed size: the export takes the same memory for a million
// records as for ten. Rows without memos are made on helper threads while
// the records are read (export_batches.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct ExportRequest {
  std::string name;                 // the data file, as the engine's file-name rule reads it
  std::string index;                // --index: the records in this index's order; empty: record order
  std::string where;                // --where: only the records it is true for; empty: all
  std::vector<std::string> fields;  // --fields: these fields in this order; empty: every field
  std::string output;               // --output: the CSV file; empty: standard output
  bool deleted = false;             // --deleted: records marked for deletion too
  bool help = false;                // --help
  bool version = false;             // --version
};

// Reads the command line (without the program name):
//   NAME [--index INDEX] [--where EXPRESSION] [--fields A,B,...]
//        [--output FILE] [--deleted]
//   --help | --version
// False with `problem` set when an argument is wrong.
bool ReadExportArguments(const std::vector<std::string>& args, ExportRequest& request, std::string& problem);

// The usage text, naming the program `program` (ravel-export once
// installed).
std::string ExportUsageText(std::string_view program);

// The files of the database `request` names (data file, memo file, index),
// which the output must never replace.
std::vector<std::string> DatabaseFiles(const ExportRequest& request);

// Takes the next piece of the CSV; false with `problem` set when it cannot
// be written.
using CsvSink = std::function<bool(std::string_view bytes, std::string& problem)>;

// Exports the records through the engine's current file system into `sink`.
// Returns 0 when the whole CSV went to the sink, with `exported` the number
// of records in it; 1 otherwise, with `problem` the one line that says why
// (nothing is given to the sink when the database, the field list or the
// expression is refused).
int ExportRecords(const ExportRequest& request, const CsvSink& sink, double& exported, std::string& problem);

}  // namespace tools
