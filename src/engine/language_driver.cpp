// Language driver ids and code pages.
#include "engine/language_driver.h"

namespace engine {

// Compares ids only when `id` is not 0, so a file that declares nothing gets 0 without a match.
int CodePageOfDriver(std::uint8_t id) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    if (id != 0 && driver.id == id) return driver.code_page;
  }
  return 0;
}

std::uint8_t DriverOfCodePage(int code_page) {
  for (const LanguageDriver& driver : kLanguageDrivers) {
    // The earliest entry wins: 852 gives 0x64, not 0x1F.
    if (driver.code_page == code_page) return driver.id;
  }
  return 0;
}

}  // namespace engine
