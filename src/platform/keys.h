// DOS key texts: one byte for an ordinary key, or byte 0 followed by the
// BIOS scan code for function, cursor and Alt keys. A key's code is the
// code of its last byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::keys {

inline constexpr std::string_view kF1{"\0;", 2};
inline constexpr std::string_view kF2{"\0<", 2};
inline constexpr std::string_view kF3{"\0=", 2};
inline constexpr std::string_view kF4{"\0>", 2};
inline constexpr std::string_view kF5{"\0?", 2};
inline constexpr std::string_view kF6{"\0@", 2};
inline constexpr std::string_view kF7{"\0A", 2};
inline constexpr std::string_view kF8{"\0B", 2};
inline constexpr std::string_view kF9{"\0C", 2};
inline constexpr std::string_view kF10{"\0D", 2};
inline constexpr std::string_view kHome{"\0G", 2};      // 71
inline constexpr std::string_view kUp{"\0H", 2};        // 72
inline constexpr std::string_view kPgUp{"\0I", 2};      // 73
inline constexpr std::string_view kLeft{"\0K", 2};      // 75
inline constexpr std::string_view kRight{"\0M", 2};     // 77
inline constexpr std::string_view kEnd{"\0O", 2};       // 79
inline constexpr std::string_view kDown{"\0P", 2};      // 80
inline constexpr std::string_view kPgDn{"\0Q", 2};      // 81
inline constexpr std::string_view kIns{"\0R", 2};       // 82
inline constexpr std::string_view kDel{"\0S", 2};       // 83
inline constexpr std::string_view kCtrlLeft{"\0s", 2};  // 115
inline constexpr std::string_view kCtrlRight{"\0t", 2}; // 116
inline constexpr std::string_view kCtrlEnd{"\0u", 2};   // 117
inline constexpr std::string_view kCtrlPgDn{"\0v", 2};  // 118
inline constexpr std::string_view kCtrlHome{"\0w", 2};  // 119
inline constexpr std::string_view kCtrlPgUp{"\0\x84", 2};  // 132
inline constexpr std::string_view kShiftTab{"\0\x0f", 2};  // 15

inline constexpr std::string_view kEnter{"\r", 1};
inline constexpr std::string_view kEsc{"\x1b", 1};
inline constexpr std::string_view kTab{"\t", 1};
inline constexpr std::string_view kBackspace{"\b", 1};

// The key code: the code of the key's last byte (0 for an empty text).
constexpr int KeyCode(std::string_view key) {
  return key.empty() ? 0 : static_cast<std::uint8_t>(key.back());
}
// Whether the key is an extended (two-byte) key.
constexpr bool IsExtended(std::string_view key) { return key.size() == 2 && key[0] == '\0'; }

// The BIOS scan code of Alt+letter ('A'..'Z', either case), 0 for others.
int AltLetterScan(char letter);
// The key text of Alt+letter.
std::string AltLetter(char letter);

}  // namespace platform::keys

// The key codes of the keys above, for key loops that switch on the code.
namespace platform::key_codes {
inline constexpr int kF1 = keys::KeyCode(keys::kF1);
inline constexpr int kF2 = keys::KeyCode(keys::kF2);
inline constexpr int kF3 = keys::KeyCode(keys::kF3);
inline constexpr int kF4 = keys::KeyCode(keys::kF4);
inline constexpr int kF5 = keys::KeyCode(keys::kF5);
inline constexpr int kF6 = keys::KeyCode(keys::kF6);
inline constexpr int kF7 = keys::KeyCode(keys::kF7);
inline constexpr int kF8 = keys::KeyCode(keys::kF8);
inline constexpr int kF9 = keys::KeyCode(keys::kF9);
inline constexpr int kF10 = keys::KeyCode(keys::kF10);
inline constexpr int kHome = keys::KeyCode(keys::kHome);
inline constexpr int kUp = keys::KeyCode(keys::kUp);
inline constexpr int kPgUp = keys::KeyCode(keys::kPgUp);
inline constexpr int kLeft = keys::KeyCode(keys::kLeft);
inline constexpr int kRight = keys::KeyCode(keys::kRight);
inline constexpr int kEnd = keys::KeyCode(keys::kEnd);
inline constexpr int kDown = keys::KeyCode(keys::kDown);
inline constexpr int kPgDn = keys::KeyCode(keys::kPgDn);
inline constexpr int kIns = keys::KeyCode(keys::kIns);
inline constexpr int kDel = keys::KeyCode(keys::kDel);
inline constexpr int kCtrlLeft = keys::KeyCode(keys::kCtrlLeft);
inline constexpr int kCtrlRight = keys::KeyCode(keys::kCtrlRight);
inline constexpr int kCtrlEnd = keys::KeyCode(keys::kCtrlEnd);
inline constexpr int kCtrlPgDn = keys::KeyCode(keys::kCtrlPgDn);
inline constexpr int kCtrlHome = keys::KeyCode(keys::kCtrlHome);
inline constexpr int kCtrlPgUp = keys::KeyCode(keys::kCtrlPgUp);
inline constexpr int kShiftTab = keys::KeyCode(keys::kShiftTab);
inline constexpr int kEnter = keys::KeyCode(keys::kEnter);
inline constexpr int kEsc = keys::KeyCode(keys::kEsc);
inline constexpr int kTab = keys::KeyCode(keys::kTab);
inline constexpr int kBackspace = keys::KeyCode(keys::kBackspace);
}  // namespace platform::key_codes
