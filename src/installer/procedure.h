// The install procedure: asks for the target directory, creates it, and copies or unpacks the
// program's files from the current directory into it, reporting each on the installer's full-screen
// window.
//
// Paths are DOS paths as the user types them ("C:\RAVEL" is $HOME/RAVEL, a backslash separates
// directories); a Linux path typed as it is works too.
//
// State owned here: InstallState, the failure that must end the program (a damaged packed file).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "installer/pack.h"

namespace ravel::installer {

inline constexpr int kCopyAsIs = 7;  // any other method unpacks

struct FileEntry {
  std::string_view source;  // relative to the current directory
  std::string_view target;  // placed in the target directory
  int method;
};

// The files installed, in order; a record with an empty source name ends the list.
inline constexpr FileEntry FileStruct[] = {
    {"RAVEL.EXE", "RAVEL.EXE", kCopyAsIs},       {"RAVEL.INI", "RAVEL.INI", kCopyAsIs},
    {"RAVEL.DOC", "RAVEL.DOC", kCopyAsIs},       {"CREATE.EXE", "CREATE.EXE", kCopyAsIs},
    {"TUTORIAL.DOC", "TUTORIAL.DOC", kCopyAsIs}, {"CUSTOMER.DBF", "CUSTOMER.DBF", kCopyAsIs},
    {"CUSTOMER.NDX", "CUSTOMER.NDX", kCopyAsIs}, {"CUSTOMER.BAK", "CUSTOMER.BAK", kCopyAsIs},
    {"ORDER.FRM", "ORDER.FRM", kCopyAsIs},       {"SAMPLE.LTR", "SAMPLE.LTR", kCopyAsIs},
    {"", "", 0},
};

inline constexpr const char* kDefaultPath = "C:\\RAVEL";
inline constexpr int kPathLimit = 55;  // the width of the shaded path field

// InstallProg's result when a damaged packed file must end the program (InstallState::fatal says how).
inline constexpr int kInstallFatal = -2;

struct InstallState {
  PackStatus fatal = PackStatus::kOk;
};

// How the installer writes its target files: through the C library's streams. Tests put in a layer
// whose writes or closes fail.
class TargetFiles {
 public:
  virtual ~TargetFiles() = default;
  // Writes `length` bytes; false when the file did not take them all.
  virtual bool Write(std::FILE* file, const char* bytes, std::size_t length);
  // Closes the file, writing out what its buffer holds; false when that failed (the file is closed
  // all the same).
  virtual bool Close(std::FILE* file);
};

// The layer the installer writes through from now on; nullptr gives back the streams.
void SetTargetFiles(TargetFiles* files);

extern InstallState install_state;
void ResetInstall();

// The menu action " Install ravel ": -1 when the user escaped from the path prompt, kInstallFatal after
// a damaged packed file, else 0 (success or failure of the files alike).
int InstallProg();

// Edits a text in the shaded field at window position (x + 2, y), starting from default_text. Typing and
// Backspace act at the end of the text (at most kPathLimit characters); Home, End, Left and Right move
// only the cursor. Returns the text without trailing white space on Enter, an empty text on Esc.
std::string IO_EditString(int x, int y, const std::string& default_text);

// Non-zero when something of that name exists (a directory, or a plain file as well).
int IO_DirectoryExists(const std::string& path);

// Asks "... Does not exist create it y/n ?" and on "y" creates every missing level of the path.
// 1 when the directory now exists, 0 when the user declined or creating failed.
int IO_MakeDir(const std::string& path);

// Copies source to target (replaced if it exists), keeping the source's permission bits. 1 on success,
// 0 when either file cannot be opened, the source cannot be read, or a write or the target's close
// fails (a full disk, a file-size limit); a target that was not written whole is removed.
int IO_CopyFile(const std::string& source, const std::string& target);

// Unpacks source into target like IO_CopyFile, with the same checks of every write and the close. A
// damaged or unreadable packed stream leaves the target as far as it was written and sets status.
int IO_UnPackFile(const std::string& source, const std::string& target, PackStatus& status);

// A short buzz, longer for a larger n.
void IO_BeepSpeaker(int n);

}  // namespace ravel::installer
