// RAVEL.INI read and written through the engine's file layer.
#include "shell/settings_file.h"

#include "engine/fileio.h"

namespace shell {
namespace {

// The four reserved words come first, 2 bytes each.
constexpr std::size_t kPrinterWidthOffset = 8;

// Low byte first. The value goes through an unsigned type so that negative numbers keep their bit
// pattern: -1 becomes FF FF.
void PutWord(SettingsBytes& bytes, std::size_t offset, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<std::uint8_t>(u & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

// The narrowing back to a signed word restores the sign: bytes F0 FF give 0xFFF0, which is -16.
std::int16_t GetWord(const SettingsBytes& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// The words after the reserved ones, in file order.
constexpr std::size_t kWordsAfterReserved = 6;
// 8 + 2 * 6 = 20; a word added to only one side stops the build.
static_assert(kPrinterWidthOffset + 2 * kWordsAfterReserved == kSettingsBytes);

// The one place that fixes the field order, used for both directions. The pointers lead into `s`,
// which must outlive them.
std::array<std::int16_t*, kWordsAfterReserved> Words(Settings& s) {
  return {&s.printer_width, &s.total_columns, &s.column_width, &s.column_spacing, &s.word_wrap, &s.left_margin};
}

}  // namespace

SettingsBytes EncodeSettings(const Settings& s) {
  SettingsBytes bytes{};
  for (std::size_t i = 0; i < s.reserved.size(); ++i) PutWord(bytes, 2 * i, s.reserved[i]);
  // Words needs a record it may change, so a copy is used.
  Settings copy = s;
  const auto words = Words(copy);
  for (std::size_t i = 0; i < words.size(); ++i) PutWord(bytes, kPrinterWidthOffset + 2 * i, *words[i]);
  return bytes;
}

Settings DecodeSettings(const SettingsBytes& bytes) {
  Settings s;
  for (std::size_t i = 0; i < s.reserved.size(); ++i) s.reserved[i] = GetWord(bytes, 2 * i);
  const auto words = Words(s);
  for (std::size_t i = 0; i < words.size(); ++i) *words[i] = GetWord(bytes, kPrinterWidthOffset + 2 * i);
  return s;
}

std::int16_t ReadSettingsFile() {
  engine::FileSystem& files = engine::Files();
  bool exists = false;
  std::int16_t status = files.Exists(kSettingsFileName, exists);
  if (status != 0 || !exists) return status;
  int fd = -1;
  status = files.Open(kSettingsFileName, fd);
  if (status != 0) return status;
  // Zeroed first, so bytes a short file does not supply count as 0.
  SettingsBytes bytes{};
  std::size_t got = 0;
  status = files.Read(fd, 0, bytes.data(), bytes.size(), got);
  // Closed even after a failed read, whose error is the one reported.
  const std::int16_t closed = files.Close(fd);
  if (status == 0) status = closed;
  if (status != 0) return status;
  // Reached only when both read and close succeeded.
  settings = DecodeSettings(bytes);
  if (settings.printer_width <= 0) settings.printer_width = 80;
  return 0;
}

std::int16_t WriteSettingsFile() {
  engine::FileSystem& files = engine::Files();
  bool exists = false;
  std::int16_t status = files.Exists(kSettingsFileName, exists);
  if (status != 0) return status;
  int fd = -1;
  // An existing file is opened, not created anew, which keeps the bytes after the record.
  status = exists ? files.Open(kSettingsFileName, fd) : files.Create(kSettingsFileName, false, fd);
  if (status != 0) return status;
  const SettingsBytes bytes = EncodeSettings(settings);
  status = files.Write(fd, 0, bytes.data(), bytes.size());
  const std::int16_t closed = files.Close(fd);
  return status != 0 ? status : closed;
}

}  // namespace shell
