// install: puts ravel's files on the disk from a menu. It takes no arguments and reads no settings.
#include <cstdio>
#include <string>

#include "installer/installer.h"
#include "platform/terminal.h"

int main() {
  std::string message;
  if (!platform::StartTerminal(message)) {
    std::fprintf(stderr, "install: %s\n", message.c_str());
    return 1;
  }
  const int code = ravel::installer::RunInstaller();
  platform::StopTerminal();
  return code;
}
