// Alt+letter key texts.
#include "platform/keys.h"

namespace platform::keys {
namespace {

// BIOS scan codes of the letter keys, A to Z (the key's position on the
// keyboard, QWERTY rows).
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

int AltLetterScan(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? kLetterScan[letter - 'A'] : 0;
}

std::string AltLetter(char letter) {
  return std::string{'\0', static_cast<char>(AltLetterScan(letter))};
}

}  // namespace platform::keys
