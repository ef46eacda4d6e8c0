// The program `export`: writes a database's records as CSV.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "engine/fileio.h"
#include "platform/program_info.h"
#include "tools/export_csv.h"
#include "tools/export_files.h"

namespace {

int Export(const tools::ExportRequest& request) {
  tools::CsvOutput output;
  std::string problem;
  if (!tools::OpenCsvOutput(request.output, tools::DatabaseFiles(request), output, problem)) {
    std::cerr << "ERROR: " << problem << " Nothing was written.\n";
    return 1;
  }
  const tools::CsvSink sink = [&output](std::string_view bytes, std::string& why) {
    return tools::WriteCsvOutput(output, bytes, why);
  };
  double exported = 0;
  if (tools::ExportRecords(request, sink, exported, problem) != 0 || !tools::FinishCsvOutput(output, problem)) {
    tools::AbandonCsvOutput(output);
    std::cerr << "ERROR: " << problem << (request.output.empty() ? "\n" : " Nothing was written.\n");
    return 1;
  }
  if (!request.output.empty()) {
    const auto records = static_cast<long long>(exported);
    std::cout << "Wrote " << records << (records == 1 ? " record" : " records") << " to " << request.output << ".\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = platform::ProgramName(argc, argv, "export");
  // A program started with no argv[0] at all has no arguments either.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  tools::ExportRequest request;
  std::string problem;
  if (!tools::ReadExportArguments(args, request, problem)) {
    std::cerr << problem << "\n" << tools::ExportUsageText(program);
    return 2;
  }
  if (request.help || request.version) {
    std::cout << (request.help ? tools::ExportUsageText(program) : platform::VersionLine(program));
    return 0;
  }
  // The database is only read: no byte of it can be written, and no lock
  // keeps ravel off it while the export runs.
  engine::SetFiles(&tools::ReadOnlyFiles());
  // Past a file-size limit a write fails (and the export says so) instead
  // of the signal killing the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  return Export(request);
}
