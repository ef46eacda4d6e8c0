// The install procedure (see procedure.h).
#include "installer/procedure.h"

#include <sys/stat.h>

#include <cstdio>

#include "installer/screen.h"
#include "installer/windows.h"
#include "platform/backend.h"
#include "platform/dosnames.h"
#include "platform/keys.h"

namespace ravel::installer {

InstallState install_state;

void ResetInstall() { install_state = InstallState{}; }

bool TargetFiles::Write(std::FILE* file, const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, file) == length;
}

bool TargetFiles::Close(std::FILE* file) { return std::fclose(file) == 0; }

namespace {

TargetFiles streams;
TargetFiles* target_files = &streams;

// Colours of the install window.
constexpr std::uint8_t kFrameColour = 31;    // bright white on blue
constexpr std::uint8_t kTextColour = 24;
constexpr std::uint8_t kHeadingColour = 27;
constexpr std::uint8_t kHintColour = 23;
constexpr std::uint8_t kShadedColour = 120;  // the path field
constexpr std::uint8_t kMessageColour = 31;

constexpr int kMessageRow = 18;  // the question, the errors and the file lines
constexpr int kResultColumn = 65;
constexpr int kLineEnd = 77;     // the last column the file lines' scroll clears
constexpr std::size_t kCopyBlock = 16384;
using platform::key_codes::kBackspace;
using platform::key_codes::kEnter;
using platform::key_codes::kEsc;
constexpr int kHomeScan = 71;
constexpr int kLeftScan = 75;
constexpr int kRightScan = 77;
constexpr int kEndScan = 79;

constexpr PlacedText kInstallTexts[] = {
    {20, 2, kHeadingColour, "Welcome to RAVEL Install Program Ver 1.5"},
    {4, 5, kFrameColour, "In the shaded area below you see a drive and a directory as a suggestion,"},
    {4, 6, kFrameColour, "to copy elsewhere just backspace and type in a valid drive and directory,"},
    {4, 8, kFrameColour, "Install will create the directory's for you    example    C:\\RV."},
    {3, 13, kHeadingColour, "Install RAVEL to:"},
    {24, 15, kHintColour, "Fill in a valid path for RAVEL and press ENTER"},
    {24, 16, kHintColour, "or Press ESCAPE to exit and abort install program."},
};

// Waits for one key; an extended key arrives whole, both its codes.
void WaitAnyKey() {
  int character = 0;
  int scan = 0;
  get_key(character, scan);
}

// Both ends of a copy; the target replaces an existing file. False when either cannot be opened
// (nothing is left open then). When target and source are the same file the target is not opened
// (opening it for writing would empty the source) and same_file says so.
struct OpenPair {
  std::FILE* source = nullptr;
  std::FILE* target = nullptr;
  std::string target_path;  // the host path the target was opened at
  bool same_file = false;
};

void CloseBoth(OpenPair& pair) {
  if (pair.source != nullptr) std::fclose(pair.source);
  if (pair.target != nullptr) std::fclose(pair.target);
  pair = OpenPair{};
}

bool OpenBoth(const std::string& source, const std::string& target, OpenPair& pair) {
  std::string source_path;
  std::string target_path;
  if (platform::ResolveExisting(source, source_path) != 0) return false;
  if (platform::ResolveForCreate(target, target_path) != 0) return false;
  pair.source = std::fopen(source_path.c_str(), "rb");
  if (pair.source == nullptr) return false;
  struct stat source_status {};
  if (fstat(fileno(pair.source), &source_status) != 0 || !S_ISREG(source_status.st_mode)) {
    CloseBoth(pair);
    return false;
  }
  struct stat target_status {};
  if (stat(target_path.c_str(), &target_status) == 0 && source_status.st_dev == target_status.st_dev &&
      source_status.st_ino == target_status.st_ino) {
    pair.same_file = true;
    return true;
  }
  pair.target = std::fopen(target_path.c_str(), "wb");
  if (pair.target == nullptr) {
    CloseBoth(pair);
    return false;
  }
  pair.target_path = target_path;
  // The installed programs must stay executable: the target takes the source's permission bits.
  fchmod(fileno(pair.target), source_status.st_mode & 07777);
  return true;
}

// Closes both files of a copy whose bytes went out (`written`) or not. False when the target was
// not written whole or its close failed; such a target is removed, so no file cut short is left.
bool FinishPair(OpenPair& pair, bool written) {
  std::fclose(pair.source);
  bool done = written;
  if (pair.target != nullptr) {
    done = target_files->Close(pair.target) && done;
    if (!done) std::remove(pair.target_path.c_str());
  }
  pair = OpenPair{};
  return done;
}

// The source's bytes to the target. False when a read or a write failed.
bool CopyBytes(const OpenPair& pair) {
  char block[kCopyBlock];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, pair.source)) > 0) {
    if (!target_files->Write(pair.target, block, got)) return false;
  }
  return std::ferror(pair.source) == 0;
}

// The unpacked bytes, written to the target a block at a time; after the first failed write the
// rest is dropped and `failed` stays set.
class TargetSink final : public ByteSink {
 public:
  explicit TargetSink(std::FILE* file) : file_(file) {}
  void Put(std::uint8_t byte) override {
    buffer_.push_back(static_cast<char>(byte));
    if (buffer_.size() == kCopyBlock) Flush();
  }
  // Writes what is buffered; false once any write failed.
  bool Flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !target_files->Write(file_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return !failed_;
  }

 private:
  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

// A file's line on the message row, "Copying ..." or "Unpacking ...", then its result. A line too
// long for the row goes on at the start of the next one, and the result goes behind the line, on
// the next row when the line reaches the result's column: it never covers a part of the path.
void PrintFileLine(const std::string& line, const char* result) {
  constexpr int kStart = 5;
  constexpr std::size_t kRowWidth = kLineEnd - kStart + 1;
  int row = kMessageRow;
  int end = kStart;  // the column after the line's last character
  for (std::size_t at = 0; at < line.size(); at += kRowWidth, ++row) {
    const std::string part = line.substr(at, kRowWidth);
    PrintStrXY(kStart, row, part, kMessageColour);
    end = kStart + static_cast<int>(part.size());
  }
  --row;
  if (end > kResultColumn) ++row;
  PrintStrXY(kResultColumn, row, result, kMessageColour);
}

// The edit field: text drawn from column `start`, the cursor in it.
struct EditField {
  int start;
  int y;
  std::string text;
  int cursor;  // window column of the cursor
};

void DrawField(const EditField& field) {
  std::string shown = field.text;
  shown.resize(kPathLimit, ' ');
  PrintStrXY(field.start, field.y, shown, kShadedColour);
}

void PlaceCursor(const EditField& field) { gotoxy(field.cursor, field.y); }

void MoveCursor(EditField& field, int scan) {
  const int end = field.start + static_cast<int>(field.text.size());
  switch (scan) {
    case kHomeScan: field.cursor = field.start; break;
    case kEndScan: field.cursor = end; break;
    case kLeftScan:
      if (field.cursor == field.start) {
        IO_BeepSpeaker(100);
      } else {
        --field.cursor;
      }
      break;
    case kRightScan:
      if (field.cursor < 80) {
        ++field.cursor;
      } else {
        IO_BeepSpeaker(200);
      }
      break;
    default: break;
  }
}

// Typing and Backspace act at the end of the text, where the cursor goes first.
void RubOut(EditField& field) {
  if (field.text.empty()) {
    IO_BeepSpeaker(100);
    return;
  }
  field.text.pop_back();
  field.cursor = field.start + static_cast<int>(field.text.size());
  PrintCharXY(field.cursor, field.y, ' ', kShadedColour);
}

void Append(EditField& field, int character) {
  if (character < ' ' || static_cast<int>(field.text.size()) >= kPathLimit) {
    IO_BeepSpeaker(100);
    return;
  }
  field.cursor = field.start + static_cast<int>(field.text.size());
  PrintCharXY(field.cursor, field.y, static_cast<char>(character), kShadedColour);
  field.text.push_back(static_cast<char>(character));
  ++field.cursor;
}

bool IsFolder(const std::string& path) {
  std::string host;
  struct stat status {};
  return platform::ResolveExisting(path, host) == 0 && stat(host.c_str(), &status) == 0 &&
         S_ISDIR(status.st_mode);
}

// Every prefix of the path that ends before a separator, then the whole path, is made a directory;
// failures do not matter on the way (the level exists already, or is the drive): what counts is
// whether the whole path is a directory at the end.
bool MakeEveryLevel(const std::string& path) {
  const auto make = [](const std::string& level) {
    std::string host;
    if (platform::ResolveForCreate(level, host) == 0) mkdir(host.c_str(), 0777);
  };
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/') make(path.substr(0, i));
  }
  make(path);
  return IsFolder(path);
}

// Copies or unpacks one file and reports it on the message row. False when it failed.
bool InstallFile(const FileEntry& entry, const std::string& path, PackStatus& status) {
  const std::string source(entry.source);
  const std::string target = path + "\\" + std::string(entry.target);
  ScrollUpx(4, 2, 78, 18, 22);
  show_screen();
  const bool copy = entry.method == kCopyAsIs;
  const std::string line = (copy ? "Copying " : "Unpacking ") + source + " to " + target;
  PrintFileLine(line, "");
  show_screen();
  const bool done = copy ? IO_CopyFile(source, target) != 0 : IO_UnPackFile(source, target, status) != 0;
  if (status != PackStatus::kOk) return false;
  PrintFileLine(line, done ? "COMPLETE!" : "FAILED!");
  show_screen();
  return done;
}

}  // namespace

void IO_BeepSpeaker(int) { platform::Current().Bell(); }

std::string IO_EditString(int x, int y, const std::string& default_text) {
  EditField field{x + 2, y, default_text.substr(0, kPathLimit), 0};
  field.cursor = field.start + static_cast<int>(field.text.size());
  DrawField(field);
  cursor(kCursorBlock);
  for (;;) {
    PlaceCursor(field);
    int character = 0;
    int scan = 0;
    get_key(character, scan);
    if (character == 0) {
      MoveCursor(field, scan);
    } else if (character == kBackspace) {
      RubOut(field);
    } else if (character == kEnter) {
      return ST_Rmtrail(field.text);
    } else if (character == kEsc) {
      return std::string();
    } else {
      Append(field, character);
    }
  }
}

int IO_DirectoryExists(const std::string& path) {
  std::string host;
  return platform::ResolveExisting(path, host) == 0 ? 1 : 0;
}

int IO_MakeDir(const std::string& path) {
  const std::string question = path + " Does not exist create it y/n ?";
  const int column = question.size() < 80 ? 40 - static_cast<int>(question.size()) / 2 : 1;
  PrintStrXY(column, kMessageRow, question, kMessageColour);
  int character = 0;
  int scan = 0;
  get_key(character, scan);
  PrintStrXY(column, kMessageRow, std::string(77 - column + 1, ' '), kMessageColour);
  if (character != 'y' && character != 'Y') return 0;
  if (!MakeEveryLevel(path)) {
    PrintStrXY(15, kMessageRow, "Error Creating Directory                        ", kMessageColour);
    return 0;
  }
  PrintStrXY(column, kMessageRow, std::string(42, ' '), kMessageColour);
  return 1;
}

void SetTargetFiles(TargetFiles* files) { target_files = files != nullptr ? files : &streams; }

int IO_CopyFile(const std::string& source, const std::string& target) {
  OpenPair pair;
  if (!OpenBoth(source, target, pair)) return 0;
  const bool written = pair.same_file || CopyBytes(pair);
  return FinishPair(pair, written) ? 1 : 0;
}

int IO_UnPackFile(const std::string& source, const std::string& target, PackStatus& status) {
  OpenPair pair;
  if (!OpenBoth(source, target, pair)) return 0;
  if (pair.same_file) {  // unpacking a file over itself would destroy it
    CloseBoth(pair);
    return 0;
  }
  FileSource packed(pair.source);
  TargetSink unpacked(pair.target);
  status = decode(packed, unpacked);
  const bool written = unpacked.Flush();
  if (status != PackStatus::kOk) {
    CloseBoth(pair);
    return 0;
  }
  return FinishPair(pair, written) ? 1 : 0;
}

int InstallProg() {
  const int id = win_make(1, 1, 78, 23, kDoubleFrame, "", kFrameColour, kTextColour);
  PrintPlacedTexts(kInstallTexts);

  std::string path;
  for (;;) {
    path = IO_EditString(22, 13, kDefaultPath);
    if (path.empty()) {
      win_delete(id);
      return -1;
    }
    if (IO_DirectoryExists(path) || IO_MakeDir(path)) break;
  }

  bool done = true;
  for (const FileEntry* entry = FileStruct; done && !entry->source.empty(); ++entry) {
    done = InstallFile(*entry, path, install_state.fatal);
    if (install_state.fatal != PackStatus::kOk) {
      win_delete(id);
      return kInstallFatal;
    }
  }
  PrintStrXY(15, 22,
             done ? "Installation is COMPLETE!  --- Press Any Key ---"
                  : "Installation FAILED!  --- Press Any Key ---",
             kMessageColour);
  WaitAnyKey();
  win_delete(id);
  return 0;
}

}  // namespace ravel::installer
