// pack: packs a file into the installer's packed format, or unpacks one.
//   pack IN OUT      packs IN into OUT
//   pack -u IN OUT   unpacks IN into OUT ("UNEXPECTED END OF FILE", exit code 255, for a damaged file)
#include <cstdio>
#include <cstring>

#include "installer/pack.h"

namespace {

using ravel::installer::PackStatus;

int Usage() {
  std::fputs("usage: pack IN OUT      pack the file IN into OUT\n"
             "       pack -u IN OUT   unpack the file IN into OUT\n",
             stderr);
  return 2;
}

int Run(bool unpack, const char* in_name, const char* out_name) {
  std::FILE* in = std::fopen(in_name, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "pack: cannot open %s\n", in_name);
    return 2;
  }
  std::FILE* out = std::fopen(out_name, "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "pack: cannot create %s\n", out_name);
    std::fclose(in);
    return 2;
  }
  ravel::installer::FileSource source(in);
  ravel::installer::FileSink sink(out);
  const PackStatus status =
      unpack ? ravel::installer::decode(source, sink) : ravel::installer::encode(source, sink);
  std::fclose(in);
  const bool written = std::fclose(out) == 0;
  if (status != PackStatus::kOk) {
    std::printf("%s\n", ravel::installer::PackStatusText(status));
    return ravel::installer::PackExitCode(status);
  }
  if (!written) {
    std::fprintf(stderr, "pack: error writing %s\n", out_name);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-u") != 0) return Run(false, argv[1], argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "-u") == 0) return Run(true, argv[2], argv[3]);
  return Usage();
}
