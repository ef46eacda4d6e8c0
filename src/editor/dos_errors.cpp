// The error text table.
#include "editor/dos_errors.h"

#include <array>
#include <string_view>

namespace editor {
namespace {

// Turns an error code into the text shown for it, by a linear search of a constant table. The
// codes are unique but not sorted, so the table can't be searched by halves. A code without an
// entry gets a generic text that carries its number, so the caller has something to show in every
// case.
struct ErrorText {
  int code;
  std::string_view text;
};

// The texts are the program's own, blanks and spellings included.
constexpr std::array<ErrorText, 32> kErrorTexts = {{
    {2, " Drive Not Ready "},
    {10, " Write Fault "},
    {11, " Read Fault "},
    {12, " General Failure "},
    {15, " Invalid Disk Change "},
    {255, " Write Protect ERROR "},
    {258, " File not found "},
    {259, " Invalid Directory "},
    {261, "Access Denied"},
    {264, "Insufficient Memory "},
    {273, "Not same Drive"},
    {275, "Disk write protected"},
    {511, " Invalid Label"},
    {666, "Invalid FileName"},
    {667, "File Can't be copied onto itself"},
    {668, "File Already Exists"},
    {777, " Text String Not Found "},
    {888, " Invalid Date "},
    {999, "Invalid Time "},
    {-1, "Disk is bad"},
    {-2, "Bad Directory"},
    {-3, "Bad File allocation table"},
    {-4, "Track 0 is bad - disk unusable"},
    {-5, "Invalid Drive"},
    {-6, "Invalid Drive"},
    {-7, "Invalid Drive Type"},
    {-255, "Format Canceled"},
    {1001, "Not a valid drive"},
    {1003, "Disk is write protected"},
    {1004, "Sector not found"},
    {1006, "Disk removed"},
    {1128, "Drive Not Ready"},
}};

}  // namespace

std::string DosErrorText(int code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return std::string(e.text);
  }
  // With code 5 this gives " Fatal Error:  5" with two blanks after the colon; with -9 the minus
  // sign takes the place of the second blank.
  return " Fatal Error: " + std::string(code >= 0 ? " " : "") + std::to_string(code);
}

}  // namespace editor
