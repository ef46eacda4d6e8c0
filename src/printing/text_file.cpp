// Reading the layout files: see text_file.h.
#include "printing/text_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/dosnames.h"

namespace printing {
namespace {

// The Linux path of the regular file `name`; empty when there is none.
std::string RegularFilePath(const std::string& name) {
  std::string path;
  if (platform::ResolveExisting(name, path) != 0) return {};
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  return path;
}

}  // namespace

bool TextFileExists(const std::string& name) { return !RegularFilePath(name).empty(); }

bool ReadTextLines(const std::string& name, std::vector<std::string>& lines) {
  lines.clear();
  const std::string path = RegularFilePath(name);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // A line ends at CR LF, at a lone LF or at a lone CR, as the editor reads it.
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.find('\r', start));
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return true;
}

}  // namespace printing
