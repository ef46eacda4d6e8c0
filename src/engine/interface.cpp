// The engine's interface rules shared by every operation: the status texts
// and ErrorText, and the file-name rule.
#include <array>
#include <string_view>

#include "engine/engine.h"
#include "engine/fields.h"
#include "engine/interface.h"
#include "engine/status.h"

namespace engine {

namespace {

// A code is one byte wide here while ErrorText takes 16 bits. Both sides of its comparison widen
// to int, so a negative code or one above 255 matches no row and ends at the last one.
struct StatusText {
  std::uint8_t code;
  std::string_view text;
};

// Doubles as the table's end mark: the search in ErrorText has no other bound, so this row must
// exist and stay last. A caller passing 255 itself lands there too and gets "Unknown error - 255".
constexpr std::uint8_t kUnknownCode = 255;

// One entry per code, ascending, ended by the 255 entry whose last three
// blanks receive the code's digits. The texts are the messages users see,
// spelled as they always were ("Insuffient memory").
constexpr std::array kStatusTexts = {
    StatusText{0, "No Error"},
    StatusText{1, "Invalid function number"},
    StatusText{2, "File not found"},
    StatusText{3, "Path not found"},
    StatusText{4, "Too many open files"},
    StatusText{5, "Access denied"},
    StatusText{15, "Invalid drive was specified"},
    StatusText{18, "No more files of this type"},
    StatusText{19, "Attempt to write on write-protected diskette"},
    StatusText{20, "Unknown unit"},
    StatusText{21, "Drive not ready"},
    StatusText{23, "Data error"},
    StatusText{25, "Seek error"},
    StatusText{26, "Unknown media type"},
    StatusText{27, "Sector not found"},
    StatusText{29, "Write fault"},
    StatusText{30, "Read fault"},
    StatusText{31, "General failure"},
    StatusText{32, "File is in use by another program"},
    StatusText{80, "File already exists"},
    StatusText{100, "Internal Error - Too many segments requested"},
    StatusText{101, "Internal Error - Pool segments depleted"},
    StatusText{102, "Error in file name"},
    StatusText{103, "Erroneous file type"},
    StatusText{104, "Invalid file handle"},
    StatusText{105, "File not in proper state to perform request"},
    StatusText{106, "Error in field name"},
    StatusText{107, "No fields have been defined"},
    StatusText{108, "Too many fields have been defined"},
    StatusText{109, "Field name has already been used"},
    StatusText{110, "Error in field length"},
    StatusText{111, "Too many decimal places requested"},
    StatusText{112, "Total record length is too large for file type"},
    StatusText{113, "Erroneous record number or sector address"},
    StatusText{114, "Erroneous record string length"},
    StatusText{115, "File is not a valid DBF file"},
    StatusText{116, "Field number is not valid for file type"},
    StatusText{117, "Erroneous value requested for mode"},
    StatusText{118, "Internal Error - Bad buffer"},
    StatusText{119, "Field not found in database"},
    StatusText{120, "File is not a valid NDX file"},
    StatusText{121, "Key expression is too long"},
    StatusText{122, "Key not found in index"},
    StatusText{123, "End of index encountered"},
    StatusText{124, "Duplicate key not allowed"},
    StatusText{125, "Key or key length is too long or too short"},
    StatusText{126, "Insuffient memory"},
    StatusText{127, "Internal Error - Pool anchor damaged"},
    StatusText{128, "Pool has already been defined"},
    StatusText{129, "Internal Error - Stack overflow"},
    StatusText{130, "Internal Error - Stack underflow"},
    StatusText{131, "Expression compilation ended prematurely"},
    StatusText{132, "Quotation mark missing from literal"},
    StatusText{133, "Invalid field or function"},
    StatusText{134, "Invalid operator"},
    StatusText{135, "Missing left parenthesis"},
    StatusText{136, "Missing right parenthesis"},
    StatusText{137, "Data Type mismatch"},
    StatusText{138, "Missing function argument"},
    StatusText{139, "Expression macro corrupted"},
    StatusText{140, "Invalid string argument"},
    StatusText{141, "Divide overflow"},
    StatusText{142, "Illegal function or null string"},
    StatusText{143, "String space overflow"},
    StatusText{144, "String space overflow"},
    StatusText{145, "String space overflow"},
    StatusText{146, "String space overflow"},
    StatusText{147, "String space overflow or null argument"},
    StatusText{148, "Invalid date argument"},
    StatusText{149, "Invalid date format"},
    StatusText{kUnknownCode, "Unknown error -    "},
};

constexpr bool CodesAscend() {
  for (std::size_t i = 1; i < kStatusTexts.size(); ++i) {
    if (kStatusTexts[i - 1].code >= kStatusTexts[i].code) return false;
  }
  return true;
}
static_assert(CodesAscend(), "status texts must be in ascending code order");
static_assert(kStatusTexts.size() == 71);
// The search relies on the 255 row being last, and the digit writer on its text having room: the
// 19 characters are 15 of wording, one blank and three places for digits.
static_assert(kStatusTexts.back().code == kUnknownCode && kStatusTexts.back().text.size() == 19);
static_assert(kStatusTexts[46].code == 126 && kStatusTexts[46].text == "Insuffient memory");

// Longest name the file-name rule accepts, and the longest that may still
// receive a four-byte default extension.
constexpr std::size_t kMaxFileName = 127;
// The limits apply at different moments: 127 to the name as passed in, blanks included, and 122 to
// the name after blanks are removed. With four bytes added, 122 becomes 126.
constexpr std::size_t kMaxNameBeforeExtension = 122;

// Only a dot after the last slash, backslash or colon counts, so "DATA.OLD/PEOPLE" has no
// extension. A name ending in a dot counts as having one and receives no default.
bool NameHasExtension(const std::string& name) {
  const auto lastSeparator = name.find_last_of("/\\:");
  const std::size_t start = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  return name.find('.', start) != std::string::npos;
}

}  // namespace

// Walks the table until the code or the end row matches. For a code without a text, the sign is
// dropped and the last three digits are kept: -7 reads like 7, and so does 1007.
void ErrorText(const std::int16_t& code, std::string& text) {
  std::size_t i = 0;
  while (kStatusTexts[i].code != code && kStatusTexts[i].code != kUnknownCode) ++i;
  text.assign(kStatusTexts[i].text);
  if (kStatusTexts[i].code != kUnknownCode) return;
  // Units always; tens and hundreds only from 10 on; a zero hundreds digit
  // stays blank.
  const int value = (code < 0 ? -code : code) % 1000;
  const std::size_t end = text.size();
  text[end - 1] = static_cast<char>('0' + value % 10);
  // With 205 the steps write 5, then 0, then 2; with 7 the two blanks before the digit remain.
  if (value >= 10) {
    text[end - 2] = static_cast<char>('0' + value / 10 % 10);
    if (value >= 100) text[end - 3] = static_cast<char>('0' + value / 100 % 10);
  }
}

// Builds the name in a local string and hands it over only on success, so `out` keeps its old
// value when the name is refused.
std::int16_t NormaliseFileName(const std::string& name, const char* ext, std::string& out) {
  if (name.empty() || name.size() > kMaxFileName || name.find('\0') != std::string::npos) return kBadFileName;
  std::string result;
  result.reserve(name.size() + 4);
  for (const char c : name) {
    if (c == ' ') continue;
    const auto byte = static_cast<unsigned char>(c);
    // Clearing bit 0x20 from 'a' upward affects more than letters: '{' (0x7B) becomes '[' (0x5B),
    // and a byte such as 0xE4 becomes 0xC4. The unsigned cast above matters because a signed char
    // over 127 would be negative and skip the change.
    result.push_back(static_cast<char>(byte >= 'a' ? byte & ~0x20 : byte));
  }
  if (!NameHasExtension(result)) {
    // A bare name of 123 bytes is refused here although 123 + 4 is 127, while 123 bytes followed
    // by their own four-byte extension pass.
    if (result.size() > kMaxNameBeforeExtension) return kBadFileName;
    result += ext;
  }
  out = std::move(result);
  return kOk;
}

}  // namespace engine
