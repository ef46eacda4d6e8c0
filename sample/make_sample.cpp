// make_sample SOURCE OUTPUT [--without-memo]: writes the sample database and
// its files into the folder OUTPUT from the sources in SOURCE (the sample
// folder of the source tree); --without-memo leaves out the memo field and
// its memo file, for the distribution. The data file's date of last update is fixed, so that every
// build makes the same files.
#include <iostream>
#include <string>

#include "engine/clock.h"
#include "engine/fileio.h"
#include "engine/memfiles.h"
#include "sample/sample_files.h"

int main(int argc, char** argv) {
  const bool without_memo = argc == 4 && std::string(argv[3]) == "--without-memo";
  if (argc != 3 && !without_memo) {
    std::cerr << "usage: make_sample SOURCE-FOLDER OUTPUT-FOLDER [--without-memo]\n";
    return 2;
  }
  engine::SetClock([] { return engine::DateTime{1995, 6, 30, 12, 0, 0}; });
  engine::FolderFiles output(argv[2]);
  engine::SetFiles(&output);
  std::string problem;
  const bool ok = sample::WriteSample(argv[1], without_memo ? sample::MemoField::kLeftOut : sample::MemoField::kKept, problem);
  engine::SetFiles(nullptr);
  if (!ok) {
    std::cerr << "make_sample: " << problem << "\n";
    return 1;
  }
  return 0;
}
