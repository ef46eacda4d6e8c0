// RAVEL.INI: the settings record as 20 bytes, little-endian, at the start
// of a file in the current directory. Read at every open, written at every
// exit. All file access goes through the engine's file layer (so the
// program's DOS-name lookup applies and tests can use files in memory).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "shell/state.h"

namespace shell {

inline constexpr const char* kSettingsFileName = "RAVEL.INI";

using SettingsBytes = std::array<std::uint8_t, kSettingsBytes>;

// The record's bytes in the file's layout, and back. Decoding takes the
// bytes as they stand (no printer-width rule).
SettingsBytes EncodeSettings(const Settings& s);
Settings DecodeSettings(const SettingsBytes& bytes);

// When RAVEL.INI exists, reads its first 20 bytes into shell::settings (a
// shorter file counts as zeros beyond its end) and makes a printer width of
// 0 or less 80. When it does not exist, the settings stay as they are.
// Returns 0 or the DOS error number of a failing read (settings unchanged).
std::int16_t ReadSettingsFile();

// Writes shell::settings over the first 20 bytes of RAVEL.INI, creating it
// when it does not exist; bytes after the record are left as they are.
// Returns 0 or the DOS error number of the failing call.
std::int16_t WriteSettingsFile();

}  // namespace shell
