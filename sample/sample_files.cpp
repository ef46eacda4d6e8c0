// Writes the sample database and its files; see sample_files.h.
#include "sample/sample_files.h"

#include <fstream>
#include <sstream>

#include "engine/create.h"
#include "engine/engine.h"
#include "engine/fileio.h"
#include "engine/status.h"
#include "sample/memo_file.h"

namespace sample {

namespace {

using engine::kOk;

constexpr std::int16_t kCaching = 4;
constexpr std::int16_t kCreateReplacingCaching = 6;
constexpr std::int16_t kIndexLayout = 3;  // dBASE III

// Each name serves twice: as the source below texts/ and as the file written. These go through
// EditorText, whereas the manuals are written unchanged.
constexpr const char* kEditorFiles[] = {"CUSTOMER.HLP", "CUSTOMER.LBL", "CUSTOMER.COL", "SAMPLE.LTR", "ORDER.FRM"};
constexpr const char* kManuals[] = {"RAVEL.DOC", "TUTORIAL.DOC"};

// Low byte first: 300 is stored as 0x2C, 0x01. The string must already reach at + 1.
void Put16(std::string& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

std::string EngineMessage(const char* what, std::int16_t status) {
  std::string text;
  engine::ErrorText(status, text);
  return std::string(what) + ": " + text + " (" + std::to_string(status) + ")";
}

// Reads from the host's file system, unlike ReadWholeFile, which goes through engine::Files().
// Binary mode keeps line ends as they are in the source.
bool ReadSourceFile(const std::string& path, std::string& bytes, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return true;
}

bool ReadWholeFile(const std::string& name, std::string& bytes) {
  int fd = -1;
  if (engine::Files().Open(name, fd) != kOk) return false;
  std::uint64_t size = 0;
  std::size_t got = 0;
  bool ok = engine::Files().Size(fd, size) == kOk;
  bytes.assign(ok ? size : 0, '\0');
  // A short read counts as a failure, so a caller doesn't get a text with a tail of zeros reported
  // as good. The file is closed below whether or not the reading worked.
  ok = ok && engine::Files().Read(fd, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), got) == kOk &&
       got == bytes.size();
  engine::Files().Close(fd);
  return ok;
}

// The fields of the data file: the customer fields, less NOTES (the last
// one) for a copy without memo file.
std::vector<engine::NewField> SampleFields(MemoField notes) {
  // A copy, so that dropping NOTES leaves the shared list whole.
  std::vector<engine::NewField> fields = CustomerFields();
  if (notes == MemoField::kLeftOut) fields.pop_back();
  return fields;
}

// Appends the records and returns the memo file that goes with them.
bool WriteRecords(std::int16_t data, const std::vector<Customer>& customers, MemoField notes, MemoFile& memo,
                  std::string& problem) {
  std::int16_t status = kOk;
  for (const Customer& customer : customers) {
    double recno = 0;
    std::string record;
    if (notes == MemoField::kKept) {
      // AddMemo puts the text into the memo file in memory and gives the block number that the
      // record carries. WriteCustomerDatabase writes that file out later, so both must come from
      // the same MemoFile.
      record = CustomerRecord(customer, AddMemo(memo, MemoText(customer)));
    } else {
      record = CustomerRecord(customer, std::string(10, ' '));
      // Cuts off the 10 characters of the memo field, which stand last, so that the record has the
      // 146 characters of the eleven fields left and the deletion flag.
      record.resize(record.size() - 10);
    }
    engine::WriteRecord(data, status, recno, record);
    if (status != kOk) {
      problem = EngineMessage("writing a record of CUSTOMER.DBF", status);
      return false;
    }
  }
  return true;
}

// Creates the index and fills it by reading back the records just written, so the data file must
// be open and hold `count` records. The key expression is compiled once and evaluated for each
// record.
bool WriteIndex(std::int16_t data, std::size_t count, std::string& problem) {
  std::int16_t status = kOk;
  std::string code, type;
  engine::CompileExpression(data, status, kCustomerKey, code, type);
  if (status != kOk || type != "C") {
    problem = EngineMessage("compiling the key expression", status);
    return false;
  }
  std::int16_t index = 0, layout = kIndexLayout, unique = 0, keytype = 0;
  // Entry 1 is LAST, the field kCustomerKey names; the key length is its width, 15. Changing the
  // key expression means changing this as well.
  std::int16_t keylen = static_cast<std::int16_t>(CustomerFields()[1].width);
  std::string expression = kCustomerKey;
  engine::OpenIndex(index, status, "CUSTOMER", layout, unique, expression, keylen, keytype,
                    kCreateReplacingCaching);
  if (status != kOk) {
    problem = EngineMessage("creating CUSTOMER.NDX", status);
    return false;
  }
  std::string record, key;
  // Records count from 1. Keys go in by record number, and customers with the same last name come
  // out of the index in that order. The first failure ends the loop.
  for (std::size_t n = 1; n <= count && status == kOk; ++n) {
    const double recno = static_cast<double>(n);
    engine::ReadRecord(data, status, recno, record);
    // Each step runs only when the one before succeeded, so status still holds the first error
    // after the loop.
    if (status == kOk) engine::EvaluateExpression(status, code, recno, record, key);
    if (status == kOk) engine::AddKey(index, status, key, recno);
  }
  if (status != kOk) problem = EngineMessage("adding the keys to CUSTOMER.NDX", status);
  // A status of its own, so that closing, which is done even after a failure, does not hide an
  // earlier error.
  std::int16_t closed = kOk;
  engine::CloseIndex(index, closed);
  if (status == kOk && closed != kOk) problem = EngineMessage("closing CUSTOMER.NDX", closed);
  return status == kOk && closed == kOk;
}

// Both names are looked up in the engine's current file system, and the whole file is held in
// memory between reading and writing.
bool CopyFile(const std::string& from, const std::string& to, std::string& problem) {
  std::string bytes;
  if (!ReadWholeFile(from, bytes)) {
    problem = "cannot read " + from;
    return false;
  }
  const std::int16_t status = WriteWholeFile(to, bytes);
  if (status != kOk) problem = EngineMessage(("writing " + to).c_str(), status);
  return status == kOk;
}

// Stops at the first file that fails; those written before it stay.
bool WriteTexts(const std::string& sourceDir, std::string& problem) {
  for (const char* name : kEditorFiles) {
    std::string text;
    if (!ReadSourceFile(sourceDir + "/texts/" + name, text, problem)) return false;
    if (WriteWholeFile(name, EditorText(text)) != kOk) {
      problem = std::string("cannot write ") + name;
      return false;
    }
  }
  for (const char* name : kManuals) {
    std::string text;
    if (!ReadSourceFile(sourceDir + "/texts/" + name, text, problem)) return false;
    if (WriteWholeFile(name, text) != kOk) {
      problem = std::string("cannot write ") + name;
      return false;
    }
  }
  if (WriteWholeFile("RAVEL.INI", DefaultSettings()) != kOk) {
    problem = "cannot write RAVEL.INI";
    return false;
  }
  return true;
}

}  // namespace

std::string EditorText(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // Without this, end + 1 would wrap round to 0 for a last line without a line feed, and the
    // loop would start over for ever.
    if (end == std::string::npos) end = text.size();
    out += text.substr(start, end - start) + "\xFF\r\n";
    // After a closing line feed start equals the size, so "a\n" gives one line and not an extra
    // empty one.
    start = end + 1;
  }
  return out;
}

// Six 16-bit words follow the reserved bytes, at offsets 8 to 18.
std::string DefaultSettings() {
  std::string record(20, '\0');  // bytes 0-7 are reserved and stay zero
  Put16(record, 8, 80);   // printer width
  Put16(record, 10, 3);   // total columns
  Put16(record, 12, 25);  // column width
  Put16(record, 14, 2);   // column spacing
  Put16(record, 16, 80);  // word wrap
  Put16(record, 18, 0);   // left margin
  return record;
}

std::int16_t WriteWholeFile(const std::string& name, const std::string& bytes) {
  int fd = -1;
  std::int16_t status = engine::Files().Create(name, false, fd);
  if (status != kOk) return status;
  status = engine::Files().Write(fd, 0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const std::int16_t closed = engine::Files().Close(fd);
  // The error from writing comes before one from closing; the file is closed in either case.
  return status != kOk ? status : closed;
}

// The steps depend on their order: records first, then the index that reads them, then closing,
// the memo file and the backup. A failure part way leaves the files made so far in place.
bool WriteCustomerDatabase(const std::vector<Customer>& customers, MemoField notes, std::string& problem) {
  // The customer list is plain ASCII; the file declares CP437, the page of the screen.
  std::int16_t status = engine::CreateDataFile("CUSTOMER", SampleFields(notes), true, engine::kCp437Driver);
  if (status != kOk) {
    problem = EngineMessage("creating CUSTOMER.DBF", status);
    return false;
  }
  std::int16_t data = 0, type = 0;
  engine::OpenData(data, status, "CUSTOMER", type, kCaching);
  if (status != kOk) {
    problem = EngineMessage("opening CUSTOMER.DBF", status);
    return false;
  }
  MemoFile memo;
  // The index is not begun when a record failed, and problem then keeps the message of that
  // record.
  bool ok = WriteRecords(data, customers, notes, memo, problem) && WriteIndex(data, customers.size(), problem);
  std::int16_t closed = kOk;
  engine::CloseData(data, closed, 0);
  // An error on closing is reported only if nothing failed earlier, so the first message stands.
  if (ok && closed != kOk) {
    problem = EngineMessage("closing CUSTOMER.DBF", closed);
    ok = false;
  }
  // Written even when no customer has notes; the file is then the header block alone.
  if (ok && notes == MemoField::kKept) {
    status = WriteWholeFile("CUSTOMER.DBT", std::string(memo.bytes.begin(), memo.bytes.end()));
    if (status != kOk) problem = EngineMessage("writing CUSTOMER.DBT", status);
    ok = status == kOk;
  }
  // Copied only after CloseData, from the finished file.
  return ok && CopyFile("CUSTOMER.DBF", "CUSTOMER.BAK", problem);
}

bool WriteSample(const std::string& sourceDir, MemoField notes, std::string& problem) {
  std::ifstream list(sourceDir + "/customers.txt");
  if (!list) {
    problem = "cannot read " + sourceDir + "/customers.txt";
    return false;
  }
  // The whole list is read and checked before anything is written, so a bad line leaves the output
  // folder untouched.
  std::vector<Customer> customers;
  if (!ReadCustomers(list, customers, problem)) {
    problem = "customers.txt, " + problem;
    return false;
  }
  return WriteCustomerDatabase(customers, notes, problem) && WriteTexts(sourceDir, problem);
}

}  // namespace sample
