// install: puts ravel's files on the disk from a menu. It reads no settings;
// of its arguments it answers only --help and --version.
#include <cstdio>
#include <string>

#include "installer/installer.h"
#include "platform/program_info.h"
#include "platform/terminal.h"

namespace {

std::string UsageText(const std::string& program) {
  return "Usage: " + program + "\n"
         "Installs ravel from a menu: shows the information screens, asks for the\n"
         "target folder (C:\\RAVEL, which is $HOME/RAVEL), creates it and copies the\n"
         "program's files from the current folder into it, unpacking the packed ones.\n"
         "  " + program + " --help      shows this text\n"
         "  " + program + " --version   shows the name and version of the program\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = platform::ProgramName(argc, argv, "install");
  if (platform::AnswerInfoOption(argc, argv, program, UsageText(program))) return 0;
  std::string message;
  if (!platform::StartTerminal(message)) {
    std::fprintf(stderr, "install: %s\n", message.c_str());
    return 1;
  }
  const int code = ravel::installer::RunInstaller();
  platform::StopTerminal();
  return code;
}
