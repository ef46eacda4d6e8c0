// Language driver ids and code pages; RAVEL_CODEPAGE.
#include "engine/language_driver.h"

#include <cctype>
#include <cstdlib>

namespace engine {

int CodePageOfDriver(std::uint8_t id) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (id != 0 && driver.id == id) return driver.code_page;
  }
  return 0;
}

// The first match wins, so the table's order decides which id is written: 437 gives 0x01, never
// 0x09.
std::uint8_t DriverOfCodePage(int code_page) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (driver.code_page == code_page) return driver.id;
  }
  return 0;
}

int CodePageNamed(std::string_view text) {
  if (text.size() > 2 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
      std::toupper(static_cast<unsigned char>(text[1])) == 'P') {
    text.remove_prefix(2);
  }
  // Five digits are enough for 10000, and the limit keeps the number far from overflowing an int.
  if (text.empty() || text.size() > 5) return 0;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // A well-formed number is not enough: "1234" gives 0 because no driver declares it.
  return DriverOfCodePage(number) != 0 ? number : 0;
}

int ConfiguredCodePage() {
  const char* text = std::getenv("RAVEL_CODEPAGE");
  return text == nullptr ? 0 : CodePageNamed(text);
}

std::uint8_t ConfiguredLanguageDriver() {
  const int code_page = ConfiguredCodePage();
  // The lookup cannot give 0 here, as CodePageNamed lets through only pages with a driver.
  return code_page != 0 ? DriverOfCodePage(code_page) : kCp437Driver;
}

}  // namespace engine
