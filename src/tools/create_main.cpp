// The program `create`: makes a new, empty database that ravel can open.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/fileio.h"
#include "shell/engine_link.h"
#include "tools/create_dialogue.h"

namespace {

// The name the program was started by, for its usage text.
std::string ProgramName(int argc, char** argv) {
  const std::string name = argc > 0 && argv[0] != nullptr ? std::filesystem::path(argv[0]).filename().string() : "";
  return name.empty() ? "create" : name;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = ProgramName(argc, argv);
  // A program started with no argv[0] at all has no arguments either.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  tools::CreateRequest request;
  std::string problem;
  if (!tools::ReadArguments(args, request, problem)) {
    std::cerr << problem << "\n" << tools::UsageText(program);
    return 2;
  }
  if (request.help) {
    std::cout << tools::UsageText(program);
    return 0;
  }
  // DOS names are case-insensitive: an existing club.dbf is the CLUB.DBF
  // that "create club" would write, and is replaced only after asking.
  engine::SetFiles(&shell::DosFiles());
  // Past a file-size limit a write fails (and create says so) instead of
  // the signal killing the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  return tools::RunCreate(request, std::cin, std::cout);
}
