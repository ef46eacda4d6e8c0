// The export of records as CSV; see export_csv.h.
#include "tools/export_csv.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/data_refusal.h"
#include "engine/engine.h"
#include "engine/expression.h"
#include "engine/field_text.h"
#include "engine/fields.h"
#include "engine/language_driver.h"
#include "engine/record_run.h"
#include "engine/write_access.h"
#include "platform/program_info.h"
#include "shell/text_page.h"
#include "tools/export_batches.h"
#include "tools/export_values.h"
#include "tools/new_database.h"

namespace tools {

namespace {

constexpr const char* kUsage =
    "Usage: export NAME [--index INDEX] [--where EXPRESSION] [--fields A,B,...]\n"
    "              [--output FILE] [--deleted]\n"
    "       export --help | --version\n"
    "Writes the records of the database NAME.DBF as CSV in UTF-8, with a header\n"
    "row of field names, to standard output or to FILE. The data file, its memo\n"
    "file and the index are only read.\n"
    "  --index INDEX       the records in the order of INDEX.NDX (else record order)\n"
    "  --where EXPRESSION  only the records EXPRESSION is true for, for example\n"
    "                      STATE = \"MA\" .AND. AMOUNT > 100\n"
    "  --fields A,B,...    only these fields, in this order\n"
    "  --output FILE       the CSV file, written whole or not at all\n"
    "  --deleted           records marked for deletion too\n";

constexpr std::int16_t kCaching = 4;
constexpr std::int16_t kLeaveHeader = 2;   // CloseData: nothing is written back
constexpr std::int16_t kPastTheEnd = 113;  // the record after the last one
constexpr std::int16_t kEndOfIndex = 123;
constexpr std::int16_t kSeekFirst = -2;
constexpr std::int16_t kSeekNext = 1;
constexpr std::size_t kPieceSize = 1024 * 1024;  // the rows handed to the sink at a time: one write a megabyte
constexpr char kDeletedFlag = '*';
constexpr const char* kNotLogical = "Select expression must return a logical result.";

// A column of the CSV: which field, and its cell, worked out once for
// every record.
struct Column {
  std::size_t field = 0;  // into Export::fields
  Cell cell;
  bool shown = false;     // the bytes are not the field's text: its cell is the text ravel shows
};

// What one export holds: the open files, the columns and the buffers that
// are reused from one record to the next.
struct Export {
  const CsvSink* sink = nullptr;
  std::string data_name;   // NAME.DBF, for messages
  std::string index_name;  // INDEX.NDX, for messages
  std::int16_t data = 0;
  std::int16_t memo = 0;
  std::int16_t index = 0;
  std::vector<engine::FieldDesc> fields;
  std::vector<Column> columns;
  std::vector<Cell> cells;          // of the columns, in their order
  std::vector<std::size_t> others;  // the columns whose fields are not straight from the record
  std::size_t row_room = 0;  // the most bytes a row's fields straight from the record take
  Utf8Page utf8;
  std::string where_code;  // empty: every record
  bool deleted = false;
  std::vector<char> rows = std::vector<char>(kPieceSize + kPieceSize / 4);  // the rows not yet given to the sink
  std::size_t used = 0;
  std::string record, memo_text, result, shown;
  RecordMarks marks;        // of ex.record
  RecordMarks shown_marks;  // of ex.shown
  RowLayout layout;         // the rows, when all their cells come straight from the record
  RowBatches batches;       // the rows made on helper threads
  bool batched = false;
  double exported = 0;
  std::string problem;
};

// A status as ravel's error line gives it: the code, then its message.
std::string EngineMessage(std::int16_t status) {
  std::string text;
  engine::ErrorText(status, text);
  return std::to_string(status) + " " + text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// The database's name without its extension: the name its memo file takes.
std::string BaseName(const std::string& name) { return name.substr(0, name.find('.')); }

std::vector<std::string> SplitFieldList(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// ---- opening ------------------------------------------------------------

bool OpenDataFile(const ExportRequest& request, Export& ex) {
  std::int16_t status = 0, type = 0;
  engine::OpenData(ex.data, status, request.name, type, kCaching);
  if (status != 0) {
    ex.problem = ex.data_name + ": " + engine::DataOpenProblem(request.name, status) + ".";
    return false;
  }
  status = engine::DataFields(ex.data, ex.fields);
  if (status != 0) ex.problem = ex.data_name + ": " + EngineMessage(status) + ".";
  return status == 0;
}

Column ColumnOf(const Export& ex, std::size_t field) {
  const engine::FieldDesc& desc = ex.fields[field];
  return {field, {desc.offset, desc.width, CellKindOf(desc.type)}, !engine::HoldsItsText(desc)};
}

bool ChooseColumns(const ExportRequest& request, Export& ex) {
  if (ex.fields.empty()) {
    ex.problem = ex.data_name + " has no fields.";
    return false;
  }
  for (std::size_t n = 0; n < ex.fields.size() && request.fields.empty(); ++n) ex.columns.push_back(ColumnOf(ex, n));
  for (const std::string& name : request.fields) {
    const std::string wanted = Upper(name);
    const auto found = std::find_if(ex.fields.begin(), ex.fields.end(),
                                    [&](const engine::FieldDesc& f) { return engine::FieldNameIs(f.name, wanted); });
    if (found == ex.fields.end()) {
      ex.problem = ex.data_name + " has no field " + name + ".";
      return false;
    }
    ex.columns.push_back(ColumnOf(ex, static_cast<std::size_t>(found - ex.fields.begin())));
  }
  // Each field followed by its comma, the last comma becoming CR LF.
  for (std::size_t n = 0; n < ex.columns.size(); ++n) {
    const Column& column = ex.columns[n];
    ex.cells.push_back(column.cell);
    if (column.cell.kind == CellKind::kMemo || column.shown) {
      ex.others.push_back(n);
    } else {
      ex.row_room += MostFieldBytes(column.cell.width) + 1;
    }
  }
  ex.row_room += 1;
  return true;
}

// The text's code page as ravel chooses it for the screen.
void ChooseCodePage(Export& ex) {
  bool named = false;
  ex.utf8 = Utf8PageOf(shell::DataTextPage(ex.data_name, ex.data, named));
}

bool CompileWhere(const ExportRequest& request, Export& ex) {
  if (request.where.empty()) return true;
  std::string type;
  std::size_t failed_at = 0;
  const std::int16_t status = engine::CompileWithFields(ex.fields, request.where, ex.where_code, type, failed_at);
  if (status != 0) {
    ex.problem = "The expression " + request.where + " does not compile at position " +
                 std::to_string(failed_at + 1) + ": " + EngineMessage(status) + ".";
    return false;
  }
  if (type != "L") {
    ex.problem = kNotLogical;
    return false;
  }
  return true;
}

bool OpenMemoFile(const ExportRequest& request, Export& ex) {
  const bool wanted = std::any_of(ex.columns.begin(), ex.columns.end(),
                                  [](const Column& c) { return c.cell.kind == CellKind::kMemo; });
  if (!wanted) return true;
  // FoxPro tables keep their memos in an .FPT.
  std::string extension = ".DBT";
  if (engine::MemoExtensionOf(ex.data, extension) != 0) extension = ".DBT";
  const std::string name = BaseName(request.name) + extension;
  std::int16_t status = 0;
  engine::OpenMemo(ex.memo, status, name, kCaching);
  if (status != 0) ex.problem = FileName(name, extension.c_str()) + ": " + EngineMessage(status) + ".";
  return status == 0;
}

// Opens the index and checks that its key is one of the data file's: an
// index of another file would give its records in no order of this one's.
bool OpenIndexFile(const ExportRequest& request, Export& ex) {
  if (request.index.empty()) return true;
  const std::string& name = ex.index_name;
  std::int16_t status = 0, layout = 0, unique = 0, key_length = 0, key_type = 0;
  std::string key;
  engine::OpenIndex(ex.index, status, request.index, layout, unique, key, key_length, key_type, kCaching);
  if (status != 0) {
    ex.problem = name + ": " + EngineMessage(status) + ".";
    return false;
  }
  std::string code, type;
  if (engine::CompileWithFields(ex.fields, key, code, type) != 0) {
    ex.problem = name + " is not an index of " + ex.data_name + ": its key " + key + " names what the data file lacks.";
    return false;
  }
  return true;
}

void CloseFiles(Export& ex) {
  std::int16_t status = 0;
  if (ex.index != 0) engine::CloseIndex(ex.index, status);
  if (ex.memo != 0) engine::CloseMemo(ex.memo, status, kLeaveHeader);
  if (ex.data != 0) engine::CloseData(ex.data, status, kLeaveHeader);
}

// ---- rows -----------------------------------------------------------------

bool Flush(Export& ex) {
  if (ex.used == 0) return true;
  const bool written = (*ex.sink)(std::string_view(ex.rows.data(), ex.used), ex.problem);
  ex.used = 0;
  return written;
}

// Where the next `bytes` of the rows go, the buffer grown to hold them.
char* Room(Export& ex, std::size_t bytes) {
  if (ex.rows.size() < ex.used + bytes) ex.rows.resize(std::max(ex.used + bytes, 2 * ex.rows.size()));
  return ex.rows.data() + ex.used;
}

// Follows the field that ends at `end` with its comma.
void EndField(Export& ex, char* end) {
  *end++ = ',';
  ex.used = static_cast<std::size_t>(end - ex.rows.data());
}

// Ends the row: the comma after its last field becomes the line end.
void EndRow(Export& ex) {
  char* out = Room(ex, 2);
  *(out - 1) = '\r';  // the comma after the last field
  *out = '\n';
  ex.used += 1;
}

void WriteHeader(Export& ex) {
  for (const Column& column : ex.columns) {
    const std::string& name = ex.fields[column.field].name;
    char* const out = Room(ex, MostFieldBytes(name.size()) + 1);
    MarkRecord(name, ex.marks);
    EndField(ex, WriteCell({0, name.size(), CellKind::kText}, ex.utf8, name, ex.marks, out));
  }
  EndRow(ex);
}

bool Selected(Export& ex, double recno) {
  if (!ex.deleted && ex.record[0] == kDeletedFlag) return false;
  if (ex.where_code.empty()) return true;
  const std::int16_t status = engine::EvaluateCode(ex.where_code, recno, ex.record, ex.result);
  return status == 0 && ex.result.size() == 1 && ex.result[0] == 'T';
}

// Writes the memo's field: empty when the record has no memo.
bool WriteMemo(Export& ex, const engine::FieldDesc& field, std::string_view stored, double recno) {
  if (NoMemo(stored)) {
    EndField(ex, Room(ex, 1));
    return true;
  }
  std::int16_t status = 0;
  engine::ReadMemo(ex.memo, status, std::string(stored), ex.memo_text);
  if (status != 0) {
    ex.problem = "The memo " + field.name + " of record " + std::to_string(static_cast<long long>(recno)) +
                 " cannot be read: " + EngineMessage(status) + ".";
    return false;
  }
  EndField(ex, WriteMemoField(ex.utf8, ex.memo_text, Room(ex, MostFieldBytes(ex.memo_text.size()) + 1)));
  return true;
}

// The text ravel shows of a field whose bytes are not their own text (the
// binary fields of later tables, a field whose null flag is set), into
// `text` (a date and time in the order of the dates); false, with the
// problem, when the engine refuses it.
bool ShownText(Export& ex, const Column& column, std::string_view& text) {
  std::int16_t status = 0;
  auto number = static_cast<std::int16_t>(column.field + 1);
  std::string name;
  engine::GetField(ex.data, status, number, name, ex.shown, ex.record);
  if (status != 0) {
    ex.problem = ex.data_name + ": field " + ex.fields[column.field].name + " cannot be read: " + EngineMessage(status) + ".";
    return false;
  }
  // A date and time as dates go out, YYYY-MM-DD, then the time.
  if (ex.fields[column.field].stored == 'T' && ex.shown.size() == engine::kDateTimeTextWidth && ex.shown[2] == '/') {
    ex.shown = ex.shown.substr(6, 4) + "-" + ex.shown.substr(0, 2) + "-" + ex.shown.substr(3, 2) + ex.shown.substr(10);
  }
  text = ex.shown;
  return true;
}

// Writes the field of a column whose cell is not its bytes in the record:
// a memo's text, or the text ravel shows of a field whose bytes are not
// their own text.
bool WriteFieldNotInRecord(Export& ex, const Column& column, double recno) {
  std::string_view stored(ex.record.data() + column.cell.offset, column.cell.width);
  if (column.shown && !ShownText(ex, column, stored)) return false;
  if (column.cell.kind == CellKind::kMemo) return WriteMemo(ex, ex.fields[column.field], stored, recno);
  MarkRecord(stored, ex.shown_marks);
  char* const out = Room(ex, MostFieldBytes(stored.size()) + 1);
  EndField(ex, WriteCell({0, stored.size(), column.cell.kind}, ex.utf8, stored, ex.shown_marks, out));
  return true;
}

// Adds the record in ex.record to the rows when it is selected; false
// when the export cannot go on. Each field is followed by a comma; the
// last one becomes the line end. Room for the whole row is made at once.
bool ExportRecord(Export& ex, double recno) {
  if (ex.batched) {  // the helpers evaluate the expression
    if (ex.record.empty() || (!ex.deleted && ex.record[0] == kDeletedFlag)) return true;
    return AddBatchRecord(ex.batches, ex.record, recno, ex.problem);
  }
  if (ex.record.empty() || !Selected(ex, recno)) return true;
  MarkRecord(ex.record, ex.marks);
  char* out = Room(ex, ex.row_room);
  std::size_t from = 0;
  for (const std::size_t other : ex.others) {
    out = WriteCells(ex.cells.data() + from, other - from, ex.utf8, ex.record, ex.marks, out);
    ex.used = static_cast<std::size_t>(out - ex.rows.data());
    if (!WriteFieldNotInRecord(ex, ex.columns[other], recno)) return false;
    out = Room(ex, ex.row_room);
    from = other + 1;
  }
  out = WriteCells(ex.cells.data() + from, ex.cells.size() - from, ex.utf8, ex.record, ex.marks, out);
  *(out - 1) = '\r';  // the comma after the last field
  *out++ = '\n';
  ex.used = static_cast<std::size_t>(out - ex.rows.data());
  ex.exported += 1;
  return ex.used < kPieceSize || Flush(ex);
}

std::string RecordProblem(const Export& ex, double recno, std::int16_t status) {
  return ex.data_name + ": record " + std::to_string(static_cast<long long>(recno)) +
         " cannot be read: " + EngineMessage(status) + ".";
}

bool ExportInRecordOrder(Export& ex) {
  std::int16_t status = 0;
  double last = 0;
  engine::ReadRecordRun(ex.data, status, 1, ex.record, [&ex, &last](double recno) {
    last = recno;
    return ExportRecord(ex, recno);
  });
  if (!ex.problem.empty()) return false;
  if (status == kPastTheEnd) return true;
  ex.problem = RecordProblem(ex, last + 1, status);
  return false;
}

bool ExportInIndexOrder(Export& ex) {
  std::string key;
  double recno = 0;
  std::int16_t status = 0;
  for (engine::SeekIndex(ex.index, status, key, recno, kSeekFirst); status == 0;
       engine::SeekIndex(ex.index, status, key, recno, kSeekNext)) {
    engine::ReadRecord(ex.data, status, recno, ex.record);
    if (status != 0) {
      ex.problem = RecordProblem(ex, recno, status);
      return false;
    }
    if (!ExportRecord(ex, recno)) return false;
  }
  if (status == kEndOfIndex) return true;
  ex.problem = ex.index_name + ": " + EngineMessage(status) + ".";
  return false;
}

// Hands the rows to helper threads when all their cells come straight from
// the record, the header given to the sink first; false when the sink
// refuses the header.
bool StartBatches(Export& ex) {
  if (!ex.others.empty()) return true;
  if (!Flush(ex)) return false;
  std::int16_t status = 0, type = 0, memo = 0, fields = 0, length = 0;
  double count = 0;
  std::string date;
  engine::GetDataInfo(ex.data, status, type, memo, count, fields, length, date);
  if (status != 0) return true;  // the rows are made as they are read
  ex.layout = {ex.cells, ex.utf8, static_cast<std::uint16_t>(length), ex.row_room, ex.where_code};
  ex.batched = StartRowBatches(ex.batches, ex.layout, *ex.sink);
  return true;
}

bool Run(const ExportRequest& request, Export& ex) {
  if (!OpenDataFile(request, ex) || !ChooseColumns(request, ex) || !CompileWhere(request, ex) ||
      !OpenMemoFile(request, ex) || !OpenIndexFile(request, ex)) {
    return false;
  }
  ChooseCodePage(ex);
  WriteHeader(ex);
  if (!StartBatches(ex)) return false;
  const bool walked = ex.index != 0 ? ExportInIndexOrder(ex) : ExportInRecordOrder(ex);
  if (walked && ex.batched) {
    const bool finished = FinishRowBatches(ex.batches, ex.problem);
    ex.exported = ex.batches.exported;
    return finished;
  }
  return walked && Flush(ex);
}

}  // namespace

bool ReadExportArguments(const std::vector<std::string>& args, ExportRequest& request, std::string& problem) {
  ExportRequest read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      read.help = true;
    } else if (arg == "--version") {
      read.version = true;
    } else if (arg == "--deleted") {
      read.deleted = true;
    } else if (arg == "--index" || arg == "--where" || arg == "--fields" || arg == "--output") {
      if (i + 1 == args.size() || args[i + 1].find_first_not_of(' ') == std::string::npos) {
        problem = arg + (arg == "--where" ? " needs an expression." : arg == "--fields" ? " needs field names."
                                                                                        : " needs a file name.");
        return false;
      }
      const std::string& value = args[++i];
      if (arg == "--index") read.index = value;
      if (arg == "--where") read.where = value;
      if (arg == "--output") read.output = value;
      if (arg == "--fields") read.fields = SplitFieldList(value);
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "Unknown option " + arg + ".";
      return false;
    } else if (!read.name.empty()) {
      problem = "One database at a time: " + arg + " is one too many.";
      return false;
    } else {
      read.name = arg;
    }
  }
  if (std::find(read.fields.begin(), read.fields.end(), "") != read.fields.end()) {
    problem = "--fields takes field names separated by commas.";
    return false;
  }
  if (read.name.empty() && !read.help && !read.version) {
    problem = "Which database? Name its data file.";
    return false;
  }
  request = read;
  return true;
}

std::string ExportUsageText(std::string_view program) {
  // The second line is indented to match the name.
  std::string text = platform::UsageNamed(kUsage, "export", program);
  const std::size_t indent = text.find('\n') + 1;
  text.replace(indent, text.find_first_not_of(' ', indent) - indent, program.size() + 8, ' ');
  return text;
}

std::vector<std::string> DatabaseFiles(const ExportRequest& request) {
  std::vector<std::string> files = {FileName(request.name, ".DBF"), FileName(BaseName(request.name), ".DBT"),
                                    FileName(BaseName(request.name), ".FPT")};
  if (!request.index.empty()) files.push_back(FileName(request.index, ".NDX"));
  return files;
}

int ExportRecords(const ExportRequest& request, const CsvSink& sink, double& exported, std::string& problem) {
  Export ex;
  ex.sink = &sink;
  ex.data_name = FileName(request.name, ".DBF");
  if (!request.index.empty()) ex.index_name = FileName(request.index, ".NDX");
  ex.deleted = request.deleted;
  const bool done = Run(request, ex);
  if (ex.batched) StopRowBatches(ex.batches);
  CloseFiles(ex);
  exported = ex.exported;
  if (!done) problem = ex.problem;
  return done ? 0 : 1;
}

}  // namespace tools
