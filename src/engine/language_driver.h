// The language driver of a dBASE data file: header byte 29, which names the
// code page its text is written in. The engine stores and compares text as
// bytes and never converts it; this unit only says which code page a file
// declares and which byte declares a code page. Kept outside the twenty
// operations.
//
//   OFFSET SIZE MEANING
//   29     1    language driver id: 0 = not declared, else the table below
//
// The ids are those that dBASE, FoxPro and the GIS tools write; a code page
// with several ids is written with the first one listed. Only code pages of
// one byte per character are known here.
#pragma once

#include <array>
#include <cstdint>

namespace engine {

constexpr std::size_t kLanguageDriverOffset = 29;
constexpr std::uint8_t kCp437Driver = 0x01;

struct LanguageDriver {
  std::uint8_t id;
  int code_page;
};

inline constexpr std::array<LanguageDriver, 49> kLanguageDrivers = {{
    // The ids FoxPro writes, one per code page.
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x64, 852},  {0x65, 866},  {0x66, 865},
    {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x7C, 874},   {0x7D, 1255}, {0x7E, 1256}, {0xC8, 1250},
    {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0x24, 860},   {0x1C, 863},
    // dBASE's language drivers by country, and the ANSI ones of the GIS tools.
    {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},   {0x0D, 437},  {0x0E, 850},  {0x0F, 437},
    {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x14, 850},   {0x15, 437},  {0x16, 850},  {0x17, 865},
    {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},   {0x1D, 850},  {0x1F, 852},  {0x22, 852},
    {0x23, 852},  {0x25, 850},  {0x26, 866},  {0x37, 850},   {0x40, 852},  {0x50, 874},  {0x57, 1252},
    {0x58, 1252}, {0x59, 1252},
}};

// The code page language driver `id` names; 0 for 0 and for ids not known.
int CodePageOfDriver(std::uint8_t id);

// The id that declares `code_page`; 0 when no id does.
std::uint8_t DriverOfCodePage(int code_page);

// The language driver of open data file `handle` (0 for the dBASE II
// layout, which has no such byte). Status 0, or that of a bad handle.
void GetLanguageDriver(const std::int16_t& handle, std::int16_t& status, std::int16_t& driver);

}  // namespace engine
