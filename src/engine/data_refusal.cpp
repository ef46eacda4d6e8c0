// Naming why a data file is refused; see data_refusal.h and the layout in
// data.h.
#include "engine/data_refusal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/data.h"
#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/fileio.h"
#include "engine/status.h"
#include "engine/write_access.h"

namespace engine {

namespace {

// Where the two layouts keep what the checks read.
struct Layout {
  std::size_t fixed;        // bytes before the first descriptor
  std::size_t descriptor;   // bytes a descriptor
  std::size_t width_at;     // offset of the width in a descriptor
  int max_fields;
  std::size_t max_header;
  std::size_t max_record;
  const char* types;        // the type letters it holds; nullptr: any printable letter
  std::size_t area;         // bytes after the field list a header may hold before its length ends
};

constexpr Layout kDbase3 = {dbf::kHeader3Fixed, dbf::kDescriptor3Size, 16, dbf::kMaxFields3, dbf::kMaxHeader3,
                            dbf::kMaxRecord3, "CNLDMF", 0};
constexpr Layout kDbase4 = {dbf::kHeader3Fixed, dbf::kDescriptor3Size, 16, dbf::kMaxFields3, dbf::kMaxHeader3,
                            dbf::kMaxRecord3, nullptr, 0};
constexpr Layout kFox = {dbf::kHeader3Fixed, dbf::kDescriptor3Size, 16, dbf::kMaxFields3, dbf::kMaxFoxHeader,
                         dbf::kMaxRecord3, nullptr, dbf::kFoxArea};
constexpr Layout kDbase2 = {dbf::kHeader2Fixed, dbf::kDescriptor2Size, 12, dbf::kMaxFields2, dbf::kHeader2Size,
                            dbf::kMaxRecord2, "CNL", 0};
constexpr std::size_t kTypeAt = 11;
// The header length is a 16-bit number; a file is never read further.
constexpr std::size_t kMostHeaderBytes = 0x10000;

// What the descriptors from `fixed` up to `end` hold.
struct FieldWalk {
  int count = 0;
  bool terminated = false;
  std::size_t widths = 0;
  std::size_t bad_type_at = 0;  // 0: every type is known
};

std::string Number(std::size_t n) { return std::to_string(n); }

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// A stored name or type letter as text the user can read.
std::string Printable(const std::uint8_t* p, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n && p[i] != 0; ++i) text += p[i] < 0x20 || p[i] == 0x7F ? '?' : static_cast<char>(p[i]);
  return text;
}

bool KnownType(const Layout& layout, std::uint8_t letter) {
  if (layout.types == nullptr) return letter > ' ' && letter < 0x7F;
  const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter & ~0x20 : letter);
  for (const char* t = layout.types; *t != 0; ++t) {
    if (*t == upper) return true;
  }
  return false;
}

FieldWalk WalkFields(const Layout& layout, const std::vector<std::uint8_t>& h, std::size_t end) {
  FieldWalk walk;
  const bool lenient = layout.descriptor == dbf::kDescriptor3Size;
  for (std::size_t at = layout.fixed; at < end; at += layout.descriptor) {
    // The list may end without its 0x0D where the header length says it does.
    if (h[at] == dbf::kTerminator || (lenient && (at + 1 == end || (layout.area != 0 && at + 1 + layout.area == end)))) {
      walk.terminated = true;
      break;
    }
    if (at + layout.descriptor > end) break;
    if (walk.bad_type_at == 0 && !KnownType(layout, h[at + kTypeAt])) walk.bad_type_at = at;
    walk.widths += h[at + layout.width_at];
    ++walk.count;
  }
  return walk;
}

// The first limit the header `h` (the first bytes of a file of `size`
// bytes) breaks, in the engine's order of checks; empty when none.
std::string FirstBrokenLimit(const Layout& layout, const std::vector<std::uint8_t>& h, std::uint64_t size,
                             std::size_t header_length, std::size_t record_length) {
  if (h.size() < layout.fixed) return "the file ends inside its header";
  const bool length_usable = header_length > layout.fixed && header_length <= h.size();
  const FieldWalk walk = WalkFields(layout, h, length_usable ? header_length : h.size());
  if (walk.count > layout.max_fields) {
    return Number(static_cast<std::size_t>(walk.count)) + " fields, at most " +
           Number(static_cast<std::size_t>(layout.max_fields));
  }
  if (header_length > layout.max_header) {
    return "a header of " + Number(header_length) + " bytes, at most " + Number(layout.max_header);
  }
  if (header_length <= layout.fixed) return "a header of " + Number(header_length) + " bytes, too short for a field";
  if (size < header_length) return "the file ends inside its header";
  if (record_length > layout.max_record) {
    return "records of " + Number(record_length) + " bytes, at most " + Number(layout.max_record);
  }
  if (walk.bad_type_at != 0) {
    const std::uint8_t* d = h.data() + walk.bad_type_at;
    return "field " + Printable(d, dbf::kFieldNameMax) + " has type " +
           (d[kTypeAt] > 0x20 && d[kTypeAt] < 0x7F ? Printable(d + kTypeAt, 1) : Hex(d[kTypeAt]));
  }
  if (!walk.terminated) return "the list of fields has no end mark (0x0D) inside the header";
  if (walk.widths + 1 != record_length) {
    return "the fields take " + Number(walk.widths + 1) + " bytes a record, the header says " + Number(record_length);
  }
  return {};
}

std::string BrokenLimit(const std::vector<std::uint8_t>& h, std::uint64_t size) {
  if (h.empty()) return "the file is empty";
  const dbf::Family family = dbf::VersionOf(h[0]).family;
  if (family == dbf::Family::kDbase2) {
    if (h.size() < dbf::kHeader2Size) return "the file ends inside its header";
    return FirstBrokenLimit(kDbase2, h, size, dbf::kHeader2Size, dbf::Get16(h.data() + 6));
  }
  if (family == dbf::Family::kDbase7) {
    return "a dBASE 7 table (version byte " + Hex(h[0]) + "), not read here";
  }
  if (family == dbf::Family::kUnknown) return "not a dBASE file (version byte " + Hex(h[0]) + ")";
  if (h.size() < dbf::kHeader3Fixed) return "the file ends inside its header";
  const Layout& layout = family == dbf::Family::kDbase3 ? kDbase3 : dbf::IsFox(family) ? kFox : kDbase4;
  return FirstBrokenLimit(layout, h, size, dbf::Get16(h.data() + 8), dbf::Get16(h.data() + 10));
}

}  // namespace

std::int16_t DescribeDataRefusal(const std::string& name, std::string& why) {
  why.clear();
  std::string path;
  std::int16_t code = NormaliseFileName(name, ".DBF", path);
  if (code != kOk) return code;
  int fd = -1;
  code = Files().Open(path, fd);
  if (code != kOk) return code;
  std::uint64_t size = 0;
  code = Files().Size(fd, size);
  std::vector<std::uint8_t> header(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMostHeaderBytes)));
  std::size_t got = 0;
  if (code == kOk && !header.empty()) code = Files().Read(fd, 0, header.data(), header.size(), got);
  Files().Close(fd);
  if (code != kOk) return code;
  header.resize(got);
  why = BrokenLimit(header, size);
  return why.empty() ? kNotDbf : kOk;
}

std::string DataOpenProblem(const std::string& name, std::int16_t status) {
  std::string why;
  if (status == kNotDbf && DescribeDataRefusal(name, why) == kOk) return why;
  ErrorText(status, why);
  return std::to_string(status) + " " + why;
}

std::int16_t FileWriteAccess(const std::string& name, const char* extension, bool& file, bool& folder) {
  std::string path;
  const std::int16_t code = NormaliseFileName(name, extension, path);
  if (code != kOk) return code;
  return Files().MayWrite(path, file, folder);
}

}  // namespace engine
