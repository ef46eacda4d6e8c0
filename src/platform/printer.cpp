// Print destinations: a file or device appended to, a command fed through a
// pipe, or nothing. See printer.h for the environment settings.
#include "platform/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {
namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string(fallback);
}

// True when the first word of a shell command names an executable program,
// directly or through PATH.
bool CommandFound(const std::string& command) {
  const auto start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const auto end = command.find_first_of(" \t", start);
  const std::string program = command.substr(start, end - start);
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const std::string path = EnvOr("PATH", "/usr/bin:/bin");
  std::size_t from = 0;
  while (from <= path.size()) {
    auto to = path.find(':', from);
    if (to == std::string::npos) to = path.size();
    const std::string dir = to > from ? path.substr(from, to - from) : ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// The destination named by RAVEL_PRINTER, opened per job.
class DestinationPrinter : public PrinterPort {
 public:
  std::uint8_t Status() override {
    if (!OpenJob()) return 0x00;
    std::uint8_t status = failed_ ? 0x00 : DestinationStatus();
    std::uint8_t forced = 0;
    if (ParseStatusByte(EnvOr("RAVEL_PRINTER_STATUS", ""), forced)) status = forced;
    return status;
  }

  bool Write(const ShownCells& text) override {
    if (!OpenJob() || failed_) return false;
    const std::string bytes = utf8_ ? PrinterUtf8(text) : text.cells;
    if (pipe_) {
      if (std::fwrite(bytes.data(), 1, bytes.size(), pipe_) != bytes.size() || std::fflush(pipe_) != 0)
        failed_ = true;
    } else {
      std::size_t done = 0;
      while (done < bytes.size() && !failed_) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
          failed_ = true;
        }
      }
    }
    return !failed_;
  }

  void EndJob() override {
    if (pipe_) pclose(pipe_);
    if (fd_ >= 0) close(fd_);
    pipe_ = nullptr;
    fd_ = -1;
    open_ = false;
    failed_ = false;
    device_ = false;
  }

 private:
  // Opens the destination for a new job; false when it cannot be opened.
  bool OpenJob() {
    if (open_) return true;
    const std::string target = EnvOr("RAVEL_PRINTER", "LPT1.PRN");
    if (target == "none" || target.empty()) return false;
    if (target[0] == '|') {
      const std::string command = target.substr(1);
      if (!CommandFound(command)) return false;
      // A printer command that ends early must not end the program.
      std::signal(SIGPIPE, SIG_IGN);
      pipe_ = popen(command.c_str(), "w");
      if (!pipe_) return false;
    } else {
      fd_ = open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ < 0) return false;
      struct stat info {};
      device_ = fstat(fd_, &info) == 0 && S_ISCHR(info.st_mode);
    }
    open_ = true;
    utf8_ = PrinterCharsetIsUtf8(EnvOr("RAVEL_PRINTER_CHARSET", ""));
    return true;
  }

  std::uint8_t DestinationStatus() const {
    if (!device_) return kPrinterReadyStatus;
    int lp_status = 0;
    if (ioctl(fd_, LPGETSTATUS, &lp_status) != 0) return kPrinterReadyStatus;
    return StatusFromLpStatus(lp_status);
  }

  bool open_ = false;
  bool failed_ = false;
  bool device_ = false;
  bool utf8_ = false;  // RAVEL_PRINTER_CHARSET asked for UTF-8 when the job opened
  int fd_ = -1;
  FILE* pipe_ = nullptr;
};

DestinationPrinter destination_printer;

// A UTF-8 locale to measure characters with: the C library's own, else the
// user's when it is UTF-8; nullptr when there is none.
locale_t Utf8Locale() {
  for (const char* name : {"C.UTF-8", ""}) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
    if (locale == nullptr) continue;
    if (std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0) return locale;
    freelocale(locale);
  }
  return nullptr;
}

// Whether `ch` takes one column on paper, as wcwidth counts it. With no
// locale to measure with, every character but the C1 controls does.
bool OneColumnOnPaper(char32_t ch) {
  static const locale_t utf8 = Utf8Locale();
  if (utf8 == nullptr) return ch >= 0xA0;
  const locale_t previous = uselocale(utf8);
  const int columns = wcwidth(static_cast<wchar_t>(ch));
  uselocale(previous);
  return columns == 1;
}
PrinterPort* current_printer = nullptr;

}  // namespace

PrinterPort& Printer() { return current_printer ? *current_printer : destination_printer; }

void SetPrinter(PrinterPort* printer) { current_printer = printer; }

bool CapturePrinter::Write(const ShownCells& text) {
  if (writes_before_failure == 0) return false;
  if (writes_before_failure > 0) --writes_before_failure;
  bytes += text.cells;
  characters += text.characters;
  return true;
}

bool PrinterCharsetIsUtf8(const std::string& text) {
  std::string lower;
  for (const char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return lower == "utf-8" || lower == "utf8";
}

std::string PrinterUtf8(const ShownCells& text) {
  std::string out;
  out.reserve(text.cells.size());
  for (std::size_t i = 0; i < text.cells.size(); ++i) {
    const char c = text.cells[i];
    const auto code = static_cast<std::uint8_t>(c);
    const char32_t carried = i < text.characters.size() ? text.characters[i] : 0;
    if (carried != 0 && OneColumnOnPaper(carried)) {
      AppendUtf8(out, carried);
    } else if (code < 0x20 || code == 0x7F) {
      out.push_back(c);  // line ends, form feeds and printer controls
    } else if (code != 0xFF) {
      AppendUtf8(out, Cp437Glyph(code));
    }
  }
  return out;
}

bool ParseStatusByte(const std::string& text, std::uint8_t& value) {
  if (text.empty()) return false;
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  unsigned total = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    total = total * static_cast<unsigned>(base) + digit;
    if (total > 255) return false;
  }
  value = static_cast<std::uint8_t>(total);
  return true;
}

std::uint8_t StatusFromLpStatus(int lp_status) {
  // The port's acknowledge (bit 6) and error (bit 3) lines are active low;
  // the BIOS turns them round so that a set bit means the condition holds.
  const auto port = static_cast<std::uint8_t>(lp_status & 0xF8);
  return static_cast<std::uint8_t>(port ^ 0x48);
}

}  // namespace platform
