// A small program that draws known cells through the console and the
// terminal backend, for the terminal tests: frames, the 16 foregrounds,
// the 16 backgrounds (8-15 set bit 7), a blinking text, and the last key
// read shown in hex on row 24. s runs the DOS shell's command interpreter
// and n a program that does not exist, each showing the result on row 23.
// q ends it, as does SIGTERM (through the
// same exit path). "drawtest message" prints a message as a fatal error
// does and ends at once.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/backend.h"
#include "platform/environment.h"
#include "platform/terminal.h"

namespace {

void DrawTestScreen() {
  console::SetColor(7, 0);
  console::ClearScreen();
  console::PutTextAttr("RAVEL DRAW TEST", 0, 1, 1, 0x1F);
  console::DrawWindow(3, 3, 30, 8, "Box", 1, 0, 15, 1, 0);
  console::DrawWindow(40, 3, 60, 8, "Dbl", 2, 3, 14, 4, 0);
  for (int a = 0; a < 16; ++a) {
    console::PutTextAttr("F", 0, 12, 1 + a, a);            // foreground a on black
    console::PutTextAttr("B", 0, 13, 1 + a, a * 16 + 15);  // white on background a
  }
  console::Locate(14, 1);
  console::SetColor(20, 1);  // red blinking on blue
  console::PrintText("BLINK");
  console::PutTextAttr("\xC4\xB3\xDA\xBF\xC0\xD9\xCD\xBA\xDB\xB0", 0, 16, 1, 0x07);
  console::PutTextAttr("READY", 0, 25, 1, 0x70);
  console::Locate(20, 10, 1, 2, 8);
}

void ShowKey(const std::string& key) {
  std::string hex = "KEY";
  for (unsigned char c : key) {
    char part[4];
    std::snprintf(part, sizeof part, " %02X", c);
    hex += part;
  }
  hex.resize(20, ' ');
  console::PutTextAttr(hex, 0, 24, 1, 0x07);
}

void RunShell(const std::string& program) {
  const int status = platform::Current().RunShell(program, " Type EXIT to Return to RAVEL ", 0xF4);
  console::PutTextAttr("SHELL " + std::to_string(status) + "   ", 0, 23, 1, 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  std::string message;
  if (!platform::StartTerminal(message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  console::InitConsole();
  if (argc > 1 && std::string(argv[1]) == "message") {
    console::SetColor(7, 0);
    console::ClearScreen();
    console::PrintLine("ERROR Opening Database File: TEST.DBF");
    platform::StopTerminal();
    return 1;
  }
  DrawTestScreen();
  for (;;) {
    const std::string key = console::ReadKey();
    if (platform::QuitRequested() || key == "q") break;
    ShowKey(key);
    if (key == "s") RunShell(platform::ShellProgram());
    if (key == "n") RunShell("/nonexistent/shell");
  }
  console::SetColor(7, 0);
  console::ClearScreen();
  platform::StopTerminal();
  std::printf("drawtest ended\n");
  return 0;
}
