// EditTextFile: loading, saving, the name dialog and the letter notice.
#include "editor/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "console/console.h"
#include "console/dialog.h"
#include "console/dos_file.h"
#include "editor/dos_errors.h"
#include "platform/dosnames.h"
#include "platform/keys.h"
#include "shell/prompt.h"

namespace editor {
namespace {

// Carries a text from disk through the editing loop and back. Loading splits the bytes into
// numbered lines and a remainder, and saving a named file must be given that same remainder or the
// end of a long file is lost. The load and save functions return bare DOS error numbers, which
// need kDosErrorBase added before DosErrorText; the codes met inside the name dialog already have
// that form. A failed save or a cancelled dialog leads back into the edit loop with the text still
// in memory.
constexpr int kFileAttributes = 0;
constexpr int kNameFieldWidth = 8;
constexpr int kErrorRow = 8, kErrorColumn = 37, kErrorAttribute = 240;
// Added to the full resolved path, so the new file lies in the same folder as the old one and a
// rename can put it in place.
constexpr char kNewSuffix[] = ".ravel-new";

// toupper is defined only for unsigned char values and EOF, so a byte such as 0xFF has to be cast
// first.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Appends to `bytes` block by block until read returns 0. After an error `bytes` may hold part of
// the file, so the caller must look at the result first.
int ReadWhole(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return platform::DosErrorFromErrno(errno, false, path);
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      // Kept before close, which may set errno itself.
      const int err = errno;
      ::close(fd);
      return platform::DosErrorFromErrno(err, false, path);
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return 0;
}

// Returns an errno value, not a DOS number; SaveTextFile converts it. One write may take only part
// of the bytes, so the loop goes on from `done`, and an interrupted call is tried again.
int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// The existence test of the name dialog looks for an ordinary file, as a
// DOS directory search for files does: a folder of that name is not one.
bool FileExists(const std::string& name) {
  std::string path;
  struct stat found {};
  // The order matters: `path` is filled by ResolveExisting before stat uses it. A name that cannot
  // be resolved counts as not existing.
  return platform::ResolveExisting(name, path) == 0 && ::stat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode);
}

// Creating the name through DOS (critical errors caught), then closing it:
// 0 or the error code to show.
int CreateEmpty(const std::string& name) {
  int handle = 0;
  int result = 0;
  console::DosFile(console::kDosFileCreate, name + '\0', 0, kFileAttributes, handle, result);
  // Only the file-not-found code is reworded here. An invalid directory passes through, so that a
  // name in a missing folder is reported as such.
  if (result != 0) return result == kErrorFileNotFound ? kErrorInvalidFileName : result;
  // The second call, with 0 and an empty name, closes the handle the first one gave.
  console::DosFile(0, std::string(), 0, kFileAttributes, handle, result);
  if (result != 0) return result == kErrorInvalidDirectory ? kErrorInvalidFileName : result;
  return 0;
}

// Leading blanks stay. A field of blanks only gives an empty string, from which the dialog builds
// ".LTR".
std::string TrimRight(const std::string& s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

// Shows a DOS error of loading or saving on row 25.
void ShowFileError(int dos_error) { shell::ShowErrorNotice(DosErrorText(console::kDosErrorBase + dos_error)); }

}  // namespace

// Lines count from 1. The whole buffer is cleared first, so no line of an earlier text survives a
// shorter file or an error.
int LoadTextFile(const std::string& name, TextBuffer& lines, std::string& rest) {
  for (std::string& line : lines) line.clear();
  rest.clear();
  std::string path;
  if (platform::ResolveExisting(name, path) != 0) return 0;
  std::string bytes;
  const int error = ReadWhole(path, bytes);
  if (error != 0) return error;
  std::size_t at = 0;
  for (int n = 1; n <= kMaxLines && at < bytes.size(); ++n) {
    const std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines[n] = bytes.substr(at);
      at = bytes.size();
      break;
    }
    lines[n] = bytes.substr(at, end - at);
    at = end + 1;
    // Only CR followed by LF is one line end; LF followed by CR is two, with an empty line between
    // them.
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  // `at` is at most the size of `bytes`, where substr still gives an empty string.
  rest = bytes.substr(at);
  return 0;
}

int SaveTextFile(const std::string& name, const TextBuffer& lines, int last_used, const std::string& rest) {
  std::string bytes;
  // With last_used 0 no line is written, so an empty text without a remainder makes an empty file.
  for (int n = 1; n <= last_used && n <= kMaxLines; ++n) bytes += lines[n] + "\r\n";
  bytes += rest;
  std::string path;
  const int resolved = platform::ResolveForCreate(name, path);
  if (resolved != 0) return resolved;
  const std::string fresh = path + kNewSuffix;
  // O_TRUNC empties a new file left behind by an interrupted save.
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return platform::DosErrorFromErrno(errno, true, fresh);
  struct stat old {};
  // The rename puts a different file under the name, so the old permission bits are copied over
  // first.
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  int err = WriteAll(fd, bytes);
  // close can be the first call to report a failed write, so it is checked before the rename. An
  // earlier error is kept.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(fresh.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(fresh.c_str());
    return platform::DosErrorFromErrno(err, true, path);
  }
  return 0;
}

// Asks again until the text is saved or the user cancels. `field` lives outside the loop, so a
// refused name is still there to be corrected.
bool SaveUnderNewName(const TextBuffer& lines, int last_used) {
  console::DialogRecord box;
  int accepted = 0;
  console::DialogFrame(box, "", "Enter File Name: ", "[ Name File ]", 37, 20, 8, 14, 0, accepted);
  std::string field(kNameFieldWidth, ' ');
  for (;;) {
    console::DialogInput(box, 13, 32, 7, field, accepted, console::kDialogInput);
    if (accepted != console::kDialogAccepted) return false;
    // A name may hold a drive and folders ("C:Y", "LETTERS\\Y"); the letter
    // goes where it says.
    const std::string name = Upper(TrimRight(field)) + ".LTR";
    // The name's form is tested before the disk is touched, and an existing file is refused before
    // CreateEmpty could reach it.
    int code = 0;
    if (!platform::IsDosPath(name)) {
      code = kErrorInvalidFileName;
    } else if (FileExists(name)) {
      code = kErrorFileExists;
    } else {
      code = CreateEmpty(name);
    }
    if (code == 0) {
      const int error = SaveTextFile(name, lines, last_used, "");
      if (error == 0) return true;
      // SaveTextFile gives a bare DOS number; the base brings it into line with the other codes
      // shown here.
      code = console::kDosErrorBase + error;
    }
    console::Beep();
    console::PutTextAttr(DosErrorText(code), 0, kErrorRow, kErrorColumn, kErrorAttribute);
  }
}

void EditTextFile(const std::string& name, int word_wrap, int mode) {
  EditorWindow w;
  InitEditorWindow(w);
  w.top_row = 1;
  w.left_column = 1;
  w.bottom_row = 24;
  w.right_column = 80;
  w.wrap = static_cast<std::int16_t>(word_wrap);
  TextBuffer lines;
  std::string rest;
  const ExitKeys exit_keys = {std::string(platform::keys::kEsc), std::string(platform::keys::kF1)};
  const std::string title = "Editing: " + Upper(name);
  // The comparison is exact: "none" in small letters would be an ordinary file name.
  const bool named = name != kNoLetter;
  if (named) {
    const int error = LoadTextFile(name, lines, rest);
    if (error != 0) {
      // A file that exists but cannot be read is never written over.
      ShowFileError(error);
      return;
    }
  }
  shell::ShowPrompt(mode == kModeHelp ? shell::kPromptEditHelp : shell::kPromptEditor);
  for (;;) {
    EditLoop(w, title, lines, exit_keys, mode);
    // A nonzero event_row leaves without writing; zero goes on to the save.
    if (w.event_row != 0) return;
    if (named) {
      // `rest` goes back behind the edited lines, so the part of the file beyond the buffer
      // survives.
      const int error = SaveTextFile(name, lines, w.last_used_line, rest);
      if (error == 0) return;
      // The text stays in the editor to be saved again or given up.
      ShowFileError(error);
      continue;
    }
    if (SaveUnderNewName(lines, w.last_used_line)) return;
  }
}

void NoCurrentLetterBox() {
  console::Beep();
  std::string snapshot(2200, '\0');
  console::SaveScreen(snapshot);
  console::DrawWindow(30, 10, 55, 11, "", 3, 0, 0, 7, 0);
  console::FillAttribute(10, 57, 13, 57, 8);
  console::FillAttribute(13, 30, 13, 57, 8);
  // Colour 20 is 16 + 4: the 16 becomes the top bit of the attribute, giving 0xF4, while the line
  // below gets 0x70.
  console::PutTextAttr(" SORRY ", 0, 10, 39, console::Attribute(20, 7));
  console::PutTextAttr("No Current Letter", 0, 11, 34, console::Attribute(0, 7));
  // The pause has to come before the restore, or the box would vanish at once.
  console::Pause(1);
  console::RestoreScreen(snapshot);
}

}  // namespace editor
