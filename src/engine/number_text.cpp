// Number-to-text and text-to-number conversions (see number_text.h).
#include "engine/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

constexpr int kSignificantDigits = 16;
// Decimal exponents (of the first significant digit) written in place.
constexpr int kLowestPlainExponent = -10;
constexpr int kHighestPlainExponent = 15;

// The significant digits of a finite, non-zero magnitude: `digits` receives
// up to 16 of them without trailing zeros, and the result is the decimal
// exponent of the first one.
int SignificantDigits(double magnitude, char* digits, int& count) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, magnitude);
  // text is d.ddddddddddddddde[+-]xx
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, kSignificantDigits - 1);
  count = kSignificantDigits;
  while (count > 1 && digits[count - 1] == '0') --count;
  return std::atoi(text + kSignificantDigits + 2);
}

std::size_t WriteSpecial(double value, char* out) {
  const char* text = std::isnan(value) ? " NAN" : (value < 0 ? "-INF" : " INF");
  std::memcpy(out, text, 4);
  return 4;
}

// Whole numbers below 1E15 need no rounding: their digits are written
// straight away.
std::size_t WriteWhole(std::uint64_t whole, char* out) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  std::size_t length = 0;
  while (count > 0) out[length++] = digits[--count];
  return length;
}

std::size_t WritePlain(const char* digits, int count, int exponent, char* out) {
  std::size_t length = 0;
  if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) out[length++] = i < count ? digits[i] : '0';
    if (count > exponent + 1) {
      out[length++] = '.';
      for (int i = exponent + 1; i < count; ++i) out[length++] = digits[i];
    }
  } else {
    out[length++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) out[length++] = '0';
    for (int i = 0; i < count; ++i) out[length++] = digits[i];
  }
  return length;
}

std::size_t WriteExponent(const char* digits, int count, int exponent, char* out) {
  std::size_t length = 0;
  out[length++] = digits[0];
  if (count > 1) {
    out[length++] = '.';
    for (int i = 1; i < count; ++i) out[length++] = digits[i];
  }
  out[length++] = 'E';
  out[length++] = exponent < 0 ? '-' : '+';
  int magnitude = exponent < 0 ? -exponent : exponent;
  char text[8];
  int written = std::snprintf(text, sizeof text, "%02d", magnitude);
  std::memcpy(out + length, text, static_cast<std::size_t>(written));
  return length + static_cast<std::size_t>(written);
}

std::size_t WriteNumber(double value, char* out, bool allow_exponent) {
  if (!std::isfinite(value)) return WriteSpecial(value, out);
  out[0] = value < 0 ? '-' : ' ';
  double magnitude = std::fabs(value);
  if (magnitude == 0) {
    out[1] = '0';
    return 2;
  }
  if (magnitude < 1e15 && magnitude == std::floor(magnitude))
    return 1 + WriteWhole(static_cast<std::uint64_t>(magnitude), out + 1);
  char digits[kSignificantDigits];
  int count = 0;
  int exponent = SignificantDigits(magnitude, digits, count);
  bool plain = exponent >= kLowestPlainExponent && exponent <= kHighestPlainExponent;
  if (plain || !allow_exponent) return 1 + WritePlain(digits, count, exponent, out + 1);
  return 1 + WriteExponent(digits, count, exponent, out + 1);
}

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits kept for the conversion; the ones after them cannot change the
// double that results.
constexpr int kKeptDigits = 40;
constexpr int kExponentLimit = 100000;

// The number read from text, as its kept significant digits and the power
// of ten that scales them.
struct ScannedNumber {
  bool negative = false;
  bool any_digit = false;
  char digits[kKeptDigits];
  int count = 0;
  long scale = 0;  // value = 0.digits... shifted: digits as an integer times 10^scale
};

// Reads the text left to right, passing over the skipped bytes.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}
  // The next byte that is not skipped, without taking it; 0 at the end.
  char Peek() {
    while (at_ < end_ && IsSkipped(*at_)) ++at_;
    return at_ < end_ ? *at_ : '\0';
  }
  void Take() { ++at_; }

 private:
  const char* at_;
  const char* end_;
};

// The text's end reads as 0, which continues nothing.
void ScanMantissa(Scanner& in, ScannedNumber& number) {
  bool seen_point = false;
  for (char c = in.Peek();; in.Take(), c = in.Peek()) {
    if (IsDigit(c)) {
      number.any_digit = true;
      if (number.count == 0 && c == '0') {
        if (seen_point) --number.scale;
      } else if (number.count < kKeptDigits) {
        number.digits[number.count++] = c;
        if (seen_point) --number.scale;
      } else if (!seen_point) {
        ++number.scale;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      return;
    }
  }
}

void ScanExponent(Scanner& in, ScannedNumber& number) {
  char marker = in.Peek();
  if (marker != 'E' && marker != 'e' && marker != 'D' && marker != 'd') return;
  in.Take();
  bool negative = false;
  char c = in.Peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    in.Take();
  }
  long exponent = 0;
  for (c = in.Peek(); IsDigit(c); in.Take(), c = in.Peek())
    if (exponent < kExponentLimit) exponent = exponent * 10 + (c - '0');
  number.scale += negative ? -exponent : exponent;
}

// Exact powers of ten a double holds.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double Convert(const ScannedNumber& number) {
  if (number.count == 0) return 0;
  // Up to 15 digits and a small scale: one exact integer and one exact
  // power of ten give the correctly rounded result with one operation.
  if (number.count <= 15 && number.scale >= -22 && number.scale <= 22) {
    std::int64_t whole = 0;
    for (int i = 0; i < number.count; ++i) whole = whole * 10 + (number.digits[i] - '0');
    double value = static_cast<double>(whole);
    return number.scale < 0 ? value / kExactPowers[-number.scale] : value * kExactPowers[number.scale];
  }
  char text[kKeptDigits + 16];
  std::memcpy(text, number.digits, static_cast<std::size_t>(number.count));
  int length = number.count;
  length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "e%ld", number.scale);
  double value = 0;
  auto [end, error] = std::from_chars(text, text + length, value);
  (void)end;
  if (error == std::errc::result_out_of_range) return number.scale > 0 ? HUGE_VAL : 0.0;
  return value;
}

}  // namespace

std::size_t NumberToText(double value, char* out) { return WriteNumber(value, out, true); }

void NumberToText(double value, std::string& out) {
  char text[kNumberTextMax];
  out.assign(text, NumberToText(value, text));
}

std::size_t NumberToPlainText(double value, char* out) { return WriteNumber(value, out, false); }

double TextToNumber(std::string_view text) {
  Scanner in(text);
  ScannedNumber number;
  char c = in.Peek();
  if (c == '+' || c == '-') {
    number.negative = c == '-';
    in.Take();
  }
  ScanMantissa(in, number);
  if (number.any_digit) ScanExponent(in, number);
  double value = Convert(number);
  return number.negative ? -value : value;
}

}  // namespace engine
