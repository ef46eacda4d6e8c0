// Text forms of binary fields (see field_text.h).
#include "engine/field_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// Describes stored table fields and turns their binary contents into text of a fixed width.
// DescribeStoredField decides from the table family, type letter and width whether a field is
// binary and how wide its text is. BinaryFieldText then decodes the bytes with that text width.
// Both look the type up in kBinaryTypes by letter and width, so a new binary type needs a row
// there and a case in BinaryFieldText.
constexpr std::uint16_t kPointerText = 10;   // a memo pointer, as dBASE III writes it
constexpr std::uint16_t kIntegerText = 11;   // -2147483648
constexpr std::uint16_t kDoubleText = 20;
constexpr std::uint16_t kCurrencyText = 21;  // -922337203685477.5808
constexpr std::uint16_t kDateTimeText = kDateTimeTextWidth;
constexpr std::uint16_t kBinaryPointerWidth = 4;
constexpr long kJulianOf1970 = 2440588;

// How one binary type is stored and shown.
struct BinaryType {
  char letter;
  std::uint16_t width;      // bytes it takes
  std::uint16_t textWidth;  // 0: as wide as its bytes
};

constexpr BinaryType kBinaryTypes[] = {
    {'I', 4, kIntegerText}, {'B', 8, kDoubleText}, {'Y', 8, kCurrencyText}, {'T', 8, kDateTimeText},
    {'M', kBinaryPointerWidth, kPointerText}, {'G', kBinaryPointerWidth, kPointerText},
    {'P', kBinaryPointerWidth, kPointerText},
};

// Letter and width must both match: an M field of 4 bytes is a binary pointer, but one of 10 bytes
// finds no row and stays text.
const BinaryType* BinaryTypeOf(char letter, std::uint16_t width) {
  for (const BinaryType& type : kBinaryTypes) {
    if (type.letter == letter && type.width == width) return &type;
  }
  return nullptr;
}

bool TextType(char letter, dbf::Family family) {
  if (family == dbf::Family::kDbase2) return letter == 'C' || letter == 'N' || letter == 'L';
  return std::strchr("CNLDMF", letter) != nullptr;
}

// Reads the lowest byte first: 01 02 00 00 gives 513. The result is unsigned, so callers with
// signed values cast it to the stored width, which turns FF FF FF FF into -1.
std::uint64_t Little(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Text that is too long loses its right end, so the result has exactly `width` characters.
std::string RightAligned(const std::string& text, std::uint16_t width) {
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

std::string DoubleText(double value, std::uint16_t width) {
  char text[64];
  auto done = std::to_chars(text, text + sizeof text, value);
  if (done.ec != std::errc{} || static_cast<std::size_t>(done.ptr - text) > width) {
    // The shortest exact form can be too long, as with -1.2345678901234567e-100 at 24 characters.
    // Twelve decimals need at most 20: sign, digit, point, 12 digits, e, exponent sign and three
    // exponent digits.
    done = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 12);
  }
  return RightAligned(std::string(text, done.ptr), width);
}

std::string CurrencyText(std::int64_t value) {
  const bool negative = value < 0;
  // Negated as unsigned because the lowest 64-bit value has no positive counterpart. The sign is
  // printed apart from the number, since -5 has a whole part of 0 and must still show as -0.0005.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
  return RightAligned(text, kCurrencyText);
}

// A Julian day number and milliseconds since midnight; blanks for day 0.
std::string DateTimeText(std::int32_t julian, std::uint32_t millis) {
  if (julian <= 0) return std::string(kDateTimeText, ' ');
  // Days since 1970-01-01 to a civil date (proleptic Gregorian).
  long days = julian - kJulianOf1970 + 719468;
  // Years are counted from March, which puts the leap day last, in eras of 400 years or 146097
  // days. The adjustment rounds down for negative days. Day 2440588 gives days 719468, era 4, day
  // of era 135080, year of era 369, day of year 306 and month index 10, which is 01/01/1970.
  const long era = (days >= 0 ? days : days - 146096) / 146097;
  const long dayOfEra = days - era * 146097;
  const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long monthIndex = (5 * dayOfYear + 2) / 153;
  const long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
  const std::uint32_t seconds = (millis + 500) / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "%02ld/%02ld/%04ld %02u:%02u:%02u", month, day, year, seconds / 3600 % 24,
                seconds / 60 % 60, seconds % 60);
  // A large day number can give a year of more than four digits, so the text is cut to the field's
  // width.
  return std::string(text).substr(0, kDateTimeText);
}

}  // namespace

// Returns whether the type is accepted for this family. The caller must set field.width first,
// because it takes part in the lookup and is the default text width.
bool DescribeStoredField(dbf::Family family, char stored, FieldDesc& field, std::uint16_t& textWidth) {
  field.stored = stored;
  field.binary = false;
  field.type = stored == 'F' ? 'N' : stored;
  textWidth = field.width;
  // Tables of these two families skip the binary lookup, so their fields are never marked binary,
  // whatever their width.
  if (family != dbf::Family::kDbase2 && family != dbf::Family::kDbase3) {
    if (const BinaryType* type = BinaryTypeOf(stored, field.width)) {
      field.binary = true;
      textWidth = type->textWidth;
      return true;
    }
    // Any other type of a later table is shown as the bytes it holds.
    if (!TextType(stored, family)) field.binary = true;
    return stored > ' ' && stored < 0x7F;
  }
  return TextType(stored, family);
}

// The binary flag alone is not enough, because DescribeStoredField also sets it for unknown types
// shown as raw bytes.
bool TakesZeroBytes(const FieldDesc& field) { return field.binary && BinaryTypeOf(field.stored, field.width) != nullptr; }

std::string BinaryFieldText(const FieldDesc& field, const std::uint8_t* bytes, std::uint16_t textWidth) {
  // A letter whose width has no row becomes zero and takes the default branch, so the cases never
  // read more bytes than the field holds.
  switch (BinaryTypeOf(field.stored, field.width) != nullptr ? field.stored : '\0') {
    case 'I':
      return RightAligned(std::to_string(static_cast<std::int32_t>(Little(bytes, 4))), textWidth);
    case 'B': {
      double value = 0;
      const std::uint64_t bits = Little(bytes, 8);
      std::memcpy(&value, &bits, sizeof value);
      return DoubleText(value, textWidth);
    }
    case 'Y':
      return CurrencyText(static_cast<std::int64_t>(Little(bytes, 8)));
    case 'T':
      return DateTimeText(static_cast<std::int32_t>(Little(bytes, 4)), static_cast<std::uint32_t>(Little(bytes + 4, 4)));
    case 'M':
    case 'G':
    case 'P': {
      const std::uint64_t block = Little(bytes, 4);
      // Block 0 is shown as blanks. The largest pointer, 4294967295, just fills the 10 characters.
      return block == 0 ? std::string(textWidth, ' ') : RightAligned(std::to_string(block), textWidth);
    }
    default:
      break;
  }
  std::string text(reinterpret_cast<const char*>(bytes), field.width);
  for (char& c : text) {
    // The cast keeps bytes from 0x80 up, which would be negative and turn into blanks where char
    // is signed.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  text.resize(textWidth, ' ');
  return text;
}

}  // namespace engine
