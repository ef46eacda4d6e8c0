// The program `create`: makes a new, empty database that ravel can open.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "engine/fileio.h"
#include "platform/program_info.h"
#include "shell/engine_link.h"
#include "shell/text_page.h"
#include "tools/create_dialogue.h"

int main(int argc, char** argv) {
  const std::string program = platform::ProgramName(argc, argv, "create");
  // A program started with no argv[0] at all has no arguments either.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  tools::CreateRequest request;
  std::string problem;
  if (!tools::ReadArguments(args, request, problem)) {
    std::cerr << problem << "\n" << tools::UsageText(program);
    return 2;
  }
  if (request.help || request.version) {
    std::cout << (request.help ? tools::UsageText(program) : platform::VersionLine(program));
    return 0;
  }
  if (!shell::CheckConfiguredCodePage(problem)) {
    std::cerr << program << ": " << problem << "\n";
    return 2;
  }
  // DOS names are case-insensitive: an existing club.dbf is the CLUB.DBF
  // that "create club" would write, and is replaced only after asking.
  engine::SetFiles(&shell::DosFiles());
  // Past a file-size limit a write fails (and create says so) instead of
  // the signal killing the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  return tools::RunCreate(request, std::cin, std::cout);
}
