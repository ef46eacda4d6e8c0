// The terminal backend. Owns the terminal's saved modes, what the terminal
// shows (for the diff), the key queue and the decoder. Signal handlers only
// set flags, or restore the terminal before the process stops or dies.
#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <thread>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/keydecoder.h"
#include "platform/render.h"

namespace platform {
namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr int kDefaultEscDelayMs = 50;
constexpr int kGrowStepMs = 8;       // one step of an opening window
constexpr int kWaitSliceMs = 200;    // a blocking wait looks at the flags this often
// A look for a waiting key asks the terminal at most this often: a job that
// looks after every record (Esc stops it) then costs no system call per
// record, and a key still counts within a time nobody notices.
constexpr std::int64_t kPeekIntervalMs = 2;
constexpr char kTioclGetShiftState = 6;

// Alternate screen (with the main screen's cursor saved), no autowrap (the
// last cell of a row must not push the cursor on), bracketed paste, cursor
// hidden until the first frame places it.
constexpr char kEnterModes[] = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[?25l";
// Everything above undone, the mouse off in all its modes, colours and the
// cursor shape back to the terminal's own.
constexpr char kLeaveModes[] =
    "\x1b[0m\x1b[?1000l\x1b[?1002l\x1b[?1006l\x1b[?2004l\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1000l\x1b[?1002l\x1b[?1006l";

// ---- state shared with the signal handlers ----------------------------------

termios saved_modes{};
termios raw_modes{};
volatile std::sig_atomic_t active = 0;   // raw mode and alternate screen are on
volatile std::sig_atomic_t resized = 1;  // the size must be read again
volatile std::sig_atomic_t repaint = 0;  // the terminal lost what it showed
volatile std::sig_atomic_t reenter_on_continue = 0;  // stopped while active

void WriteRaw(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(kOut, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing more to do
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WriteAll(const std::string& data) { WriteRaw(data.data(), data.size()); }

// Both async-signal-safe: only write and tcsetattr.
void LeaveTerminalModes() {
  if (!active) return;
  WriteRaw(kLeaveModes, sizeof kLeaveModes - 1);
  tcsetattr(kIn, TCSAFLUSH, &saved_modes);
  active = 0;
}

void EnterTerminalModes() {
  tcsetattr(kIn, TCSAFLUSH, &raw_modes);
  WriteRaw(kEnterModes, sizeof kEnterModes - 1);
  active = 1;
  repaint = 1;
}

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void OnQuitSignal(int) { RequestQuit(); }
void OnResize(int) { resized = 1; }

// Installed with SA_RESETHAND: raising the signal again ends the process
// the default way, after the terminal has been given back.
void OnFatalSignal(int sig) {
  LeaveTerminalModes();
  raise(sig);
}

// SIGTSTP: give the terminal back, then stop with the default action (the
// signal raised here is delivered once this handler returns).
void OnStop(int) {
  if (active) reenter_on_continue = 1;
  LeaveTerminalModes();
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

// SIGCONT: take the terminal again, repaint everything, and be ready for
// the next stop.
void OnContinue(int) {
  if (reenter_on_continue) {
    reenter_on_continue = 0;
    EnterTerminalModes();
  }
  resized = 1;
  InstallHandler(SIGTSTP, OnStop, 0);
}

// Every signal whose default action ends the process and that can be
// caught, but for the three that end it through the exit procedure.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGALRM,   SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
constexpr int kQuitSignals[] = {SIGHUP, SIGTERM, SIGINT};

void InstallSignalHandlers() {
  for (int sig : kQuitSignals) InstallHandler(sig, OnQuitSignal, 0);  // no SA_RESTART: waits wake up
  for (int sig : kFatalSignals) InstallHandler(sig, OnFatalSignal, SA_RESETHAND);
  // A write past the file-size limit fails with EFBIG, which the program
  // reports as a write fault, instead of killing it.
  signal(SIGXFSZ, SIG_IGN);
  InstallHandler(SIGWINCH, OnResize, 0);
  InstallHandler(SIGTSTP, OnStop, 0);
  InstallHandler(SIGCONT, OnContinue, 0);
}

void RestoreDefaultSignals() {
  for (int sig : kQuitSignals) signal(sig, SIG_DFL);
  for (int sig : kFatalSignals) signal(sig, SIG_DFL);
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN, SIGPIPE, SIGCHLD, SIGXFSZ}) signal(sig, SIG_DFL);
}

// Raw mode, flag by flag.
termios MakeRawModes(const termios& cooked) {
  termios t = cooked;
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT);  // a break is not an interrupt
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);   // Enter stays CR (13); Ctrl+J stays LF (10)
  t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);  // nor the other way round, nor dropped
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP);  // no parity check; all 8 bits (UTF-8)
  t.c_iflag &= ~static_cast<tcflag_t>(IXON);    // Ctrl+S and Ctrl+Q are keys, not flow control
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // output exactly as written (we position by CUP)
  t.c_cflag |= CS8;                             // 8-bit characters
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO);    // keys are not echoed
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // bytes as they come, not whole lines
  t.c_lflag &= ~static_cast<tcflag_t>(ISIG);    // Ctrl+C, Ctrl+Z, Ctrl+\ are keys
  t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);  // Ctrl+V and Ctrl+O are keys
  t.c_cc[VMIN] = 0;                             // read returns what is there; poll does the waiting
  t.c_cc[VTIME] = 0;
  return t;
}

// The user's own character set, kept for measuring the characters beyond
// CP437 that cells carry; nullptr when it is not UTF-8.
locale_t user_ctype = nullptr;

int UserColumns(char32_t ch) {
  const locale_t previous = uselocale(user_ctype);
  const int columns = wcwidth(static_cast<wchar_t>(ch));
  uselocale(previous);
  return columns;
}

RenderOptions OptionsFromEnvironment() {
  RenderOptions o;
  o.blink = Env("RAVEL_BLINK") == "on";
  const std::string colours = Env("RAVEL_COLORS"), colorterm = Env("COLORTERM");
  o.truecolor = colours == "truecolor" || (colours.empty() && (colorterm == "truecolor" || colorterm == "24bit"));
  const bool ascii = Env("RAVEL_CHARSET") == "ascii";
  // Whether each glyph is one column wide, in the user's own character set.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(code));
    if (glyph < 0x80) continue;
    o.ascii[code] = ascii || wcwidth(static_cast<wchar_t>(glyph)) != 1;
  }
  if (user_ctype == nullptr && !ascii && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    user_ctype = newlocale(LC_CTYPE_MASK, "", nullptr);
  }
  if (user_ctype != nullptr && !ascii) o.columns = &UserColumns;
  std::setlocale(LC_CTYPE, previous.c_str());
  return o;
}

int EscDelayFromEnvironment() {
  const std::string text = Env("RAVEL_ESCDELAY");
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultEscDelayMs;
  }
  return std::atoi(text.c_str());
}

bool IsLinuxConsole() { return Env("TERM") == "linux"; }

// The Linux console's shift state (bit 0 Shift, 1 AltGr, 2 Ctrl, 3 Alt), 0
// elsewhere.
int ConsoleShiftBits() {
  char arg = kTioclGetShiftState;
  return ioctl(kIn, TIOCLINUX, &arg) == 0 ? static_cast<unsigned char>(arg) : 0;
}

class Terminal final : public Backend {
 public:
  void Start() {
    options_ = OptionsFromEnvironment();
    esc_delay_ms_ = EscDelayFromEnvironment();
    linux_console_ = IsLinuxConsole();
    mouse_allowed_ = Env("TERM") != "dumb" && Env("RAVEL_MOUSE") != "off";
    view_ = TerminalView{};
    keys_.clear();
    decoder_ = KeyDecoder{};
    started_ms_ = 0;
    started_ms_ = Milliseconds();
    last_peek_ms_ = -kPeekIntervalMs;
  }

  void Present(const Screen& s) override {
    last_ = s;
    has_last_ = true;
    Show();
  }

  void PresentStep(const Screen& s) override {
    Present(s);
    Sleep(kGrowStepMs);
  }

  std::string PeekKey() override {
    if (keys_.empty()) {
      const std::int64_t now = Milliseconds();
      if (now - last_peek_ms_ < kPeekIntervalMs && !resized && !repaint) return {};
      last_peek_ms_ = now;
      Pump(0);
    }
    return keys_.empty() ? std::string() : keys_.front();
  }

  std::string ReadKey() override {
    while (keys_.empty() && !QuitRequested()) Pump(kWaitSliceMs);
    if (QuitRequested()) return "\x1b";
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }

  bool WaitKey(int milliseconds) override {
    const std::int64_t end = Milliseconds() + milliseconds;
    while (keys_.empty() && !QuitRequested()) {
      const std::int64_t left = milliseconds < 0 ? kWaitSliceMs : end - Milliseconds();
      if (left <= 0) break;
      Pump(static_cast<int>(std::min<std::int64_t>(left, kWaitSliceMs)));
    }
    return !keys_.empty();
  }

  std::uint8_t ShiftState() override {
    if (!linux_console_) return 0;
    const int bits = ConsoleShiftBits();
    return static_cast<std::uint8_t>(((bits & 1) ? 0x02 : 0) | ((bits & 4) ? 0x04 : 0) | ((bits & 8) ? 0x08 : 0));
  }

  DateTime Now() override { return SystemNow(); }

  // The coarse monotonic clock: a few milliseconds' resolution, which every
  // wait and refresh of the program is content with, and read without the
  // cost of the exact clock, since a job looks at it for every record.
  std::int64_t Milliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - started_ms_;
  }

  void Sleep(int milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  void Bell() override { WriteAll("\a"); }

  // The Linux console can set its bell's pitch and length; elsewhere a tone
  // only takes its time (the tune rings the bell itself).
  void Tone(int hertz, int milliseconds) override {
    if (linux_console_ && hertz > 0) {
      WriteAll("\x1b[10;" + std::to_string(hertz) + "]\x1b[11;" + std::to_string(milliseconds) + "]\a");
    }
    Sleep(milliseconds);
    if (linux_console_ && hertz > 0) WriteAll("\x1b[10]\x1b[11]");
  }

  bool MousePresent() override { return mouse_allowed_; }

  void SetMouseReporting(bool on) override {
    if (!mouse_allowed_ || on == mouse_on_) return;
    mouse_on_ = on;
    WriteAll(on ? kMouseOn : kMouseOff);
  }

  MouseState Mouse() override {
    Pump(0);
    return decoder_.mouse;
  }

  int RunShell(const std::string& program, const std::string& banner, std::uint8_t banner_attribute) override;

  // The rows of `s` down to the last that is not blank, as plain lines.
  std::string ScreenText(const Screen& s) const {
    const auto blank = [&](int row, int column) {
      const std::uint8_t ch = s.bytes[CellOffset(row, column)];
      return ch == ' ' || ch == 0 || ch == 0xFF;
    };
    int last_row = 0;
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        if (!blank(row, column)) last_row = row;
      }
    }
    std::string out;
    for (int row = 1; row <= last_row; ++row) {
      int end = kColumns;
      while (end > 0 && blank(row, end)) --end;
      for (int column = 1; column <= end; ++column) out += CellGlyph(s.bytes[CellOffset(row, column)], options_);
      out += "\n";
    }
    return out;
  }

  void ForgetShown() { has_last_ = false; }

 private:
  void ReadSize() {
    winsize size{};
    if (ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows_ = size.ws_row;
      columns_ = size.ws_col;
    } else {
      rows_ = kRows;
      columns_ = kColumns;
    }
  }

  void Show() {
    if (!active) return;
    if (resized || repaint) {
      resized = 0;
      repaint = 0;
      ReadSize();
      view_.valid = false;
      notice_shown_ = false;
    }
    if (rows_ < kRows || columns_ < kColumns) {
      if (!notice_shown_) WriteAll(SmallTerminalNotice(rows_, columns_));
      notice_shown_ = true;
      view_.valid = false;
      return;
    }
    if (has_last_) WriteAll(RenderFrame(view_, last_, options_));
  }

  // Waits up to `timeout_ms` for input, decodes what came, and redraws
  // after a resize or a return from the background.
  void Pump(int timeout_ms) {
    if (resized || repaint) Show();
    pollfd p{kIn, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready <= 0) {
      if (resized || repaint) Show();
      return;
    }
    DecodedInput input;
    if (!ReadInput(input)) return;
    while (DecoderWaiting(decoder_)) {
      pollfd more{kIn, POLLIN, 0};
      if (poll(&more, 1, esc_delay_ms_) > 0) {
        if (!ReadInput(input)) break;
      } else {
        DecodeTimeout(decoder_, input);
      }
    }
    for (std::string& key : input.keys) keys_.push_back(std::move(key));
    if (input.beeps > 0) Bell();
  }

  // One read of what is waiting; false when the terminal has gone away.
  bool ReadInput(DecodedInput& input) {
    char buf[4096];
    const ssize_t n = read(kIn, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      RequestQuit();  // end of input or the terminal hung up
      return false;
    }
    decoder_.console_ctrl = linux_console_ && (ConsoleShiftBits() & 4) != 0;
    DecodeInput(decoder_, std::string_view(buf, static_cast<std::size_t>(n)), input);
    return true;
  }

  RenderOptions options_;
  int esc_delay_ms_ = kDefaultEscDelayMs;
  bool linux_console_ = false;
  bool mouse_allowed_ = false;
  bool mouse_on_ = false;
  TerminalView view_;
  Screen last_;
  bool has_last_ = false;
  bool notice_shown_ = false;
  int rows_ = kRows;
  int columns_ = kColumns;
  std::deque<std::string> keys_;
  KeyDecoder decoder_;
  std::int64_t started_ms_ = 0;
  std::int64_t last_peek_ms_ = 0;
};

Terminal terminal;

int DosErrorOfExec(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: return 2;
    case EACCES: case EPERM: return 5;
    case ENOMEM: case EAGAIN: return 8;
    default: return 31;
  }
}

// Runs the child in its own process group in the terminal's foreground,
// with default signal handling. Returns 0 or the DOS error of a child that
// could not be started (its exec errno comes back through a pipe that a
// successful exec closes).
int RunChild(const std::string& program) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 31;
  const pid_t pid = fork();
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return 8;
  }
  if (pid == 0) {
    RestoreDefaultSignals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(kIn, getpid());
    signal(SIGTTOU, SIG_DFL);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  setpgid(pid, pid);
  signal(SIGTTOU, SIG_IGN);
  tcsetpgrp(kIn, pid);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  tcsetpgrp(kIn, getpgrp());
  signal(SIGTTOU, SIG_DFL);
  return got == static_cast<ssize_t>(sizeof err) ? DosErrorOfExec(err) : 0;
}

int Terminal::RunShell(const std::string& program, const std::string& banner, std::uint8_t banner_attribute) {
  if (access(program.c_str(), X_OK) != 0) return DosErrorOfExec(errno);
  const bool mouse_was_on = mouse_on_;
  SetMouseReporting(false);
  LeaveTerminalModes();
  WriteAll(ColouredLine(banner, banner_attribute, options_));
  const int result = RunChild(program);
  EnterTerminalModes();
  SetMouseReporting(mouse_was_on);
  Show();
  return result;
}

void RestoreAtExit() { LeaveTerminalModes(); }

}  // namespace

bool CheckTerminal(std::string& message) {
  if (isatty(kIn) && isatty(kOut)) return true;
  message = "This program needs a terminal: standard input and output must not be redirected";
  return false;
}

bool StartTerminal(std::string& message) {
  if (!CheckTerminal(message)) return false;
  if (tcgetattr(kIn, &saved_modes) != 0) {
    message = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  raw_modes = MakeRawModes(saved_modes);
  terminal.Start();
  static bool exit_hook_installed = false;  // one hook per process, whatever the restarts
  if (!exit_hook_installed) {
    std::atexit(RestoreAtExit);
    exit_hook_installed = true;
  }
  InstallSignalHandlers();
  EnterTerminalModes();
  resized = 1;
  SetBackend(&terminal);
  return true;
}

void StopTerminal() {
  if (!active) return;
  terminal.SetMouseReporting(false);
  LeaveTerminalModes();
  WriteAll(terminal.ScreenText(screen));
  terminal.ForgetShown();
  SetBackend(nullptr);
}

}  // namespace platform
