// The program `create`: makes a new, empty database that ravel can open.
#include <iostream>
#include <string>
#include <vector>

#include "engine/fileio.h"
#include "shell/engine_link.h"
#include "tools/create_dialogue.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tools::CreateRequest request;
  std::string problem;
  if (!tools::ReadArguments(args, request, problem)) {
    std::cerr << problem << "\n" << tools::UsageText();
    return 2;
  }
  if (request.help) {
    std::cout << tools::UsageText();
    return 0;
  }
  // DOS names are case-insensitive: an existing club.dbf is the CLUB.DBF
  // that "create club" would write, and is replaced only after asking.
  engine::SetFiles(&shell::DosFiles());
  return tools::RunCreate(request, std::cin, std::cout);
}
