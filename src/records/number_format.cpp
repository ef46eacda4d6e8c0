// FormatNumber: scale, cut, right-align, then split at the decimals.
#include "records/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace records {

namespace {

// Whole numbers of this magnitude and more have 16 or more digits, more than
// the double arithmetic below keeps exactly.
constexpr double kTooManyDigits = 1e15;
// More places than any field holds (254): such a number does not fit.
constexpr int kMostDigits = 400;

std::string Stars(int width) { return std::string(static_cast<std::size_t>(std::abs(width)), '*'); }

std::string RightAlign(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(width);
  return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

// The value in units of the last decimal place when that takes 16 or more
// digits (wide numeric fields, 15 decimals and more): the shortest decimal
// digits that read back as the same double -- what a double holds, rounded
// -- cut at the last place, zeros after them. False when it cannot be
// written (infinite, or more digits than any field holds).
bool LongScaledDigits(double value, int decimals, std::string& digits) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  if (error != std::errc()) return false;
  const std::string_view written(text, static_cast<std::size_t>(end - text));  // d.ddde+XX
  const std::size_t e = written.find('e');
  if (e == std::string_view::npos) return false;
  const int exponent = std::atoi(std::string(written.substr(e + 1)).c_str());
  const int kept = exponent + 1 + decimals;  // digits before the cut
  if (kept > kMostDigits) return false;
  if (kept <= 0) {
    digits.assign(1, '0');
    return true;
  }
  std::string mantissa;
  for (const char c : written.substr(0, e)) {
    if (c != '.') mantissa += c;
  }
  mantissa.resize(static_cast<std::size_t>(kept), '0');
  digits = (value < 0 && mantissa.find_first_not_of('0') != std::string::npos ? "-" : "") + mantissa;
  return true;
}

// The value in units of the last decimal place: nudged away from zero by a
// tenth of a unit, then cut toward zero. False when it cannot be written.
bool ScaledDigits(double value, int decimals, std::string& digits) {
  const double nudge = std::pow(10.0, -(decimals + 1));
  const double scaled = std::trunc((value < 0 ? value - nudge : value + nudge) * std::pow(10.0, decimals));
  if (!std::isfinite(value)) return false;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= kTooManyDigits) return LongScaledDigits(value, decimals, digits);
  digits = std::to_string(static_cast<std::int64_t>(scaled));
  return true;
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals) {
  if (width < 0 || decimals < 0) return Stars(width);
  std::string digits;
  if (!ScaledDigits(value, decimals, digits)) return Stars(width);

  const int room = decimals > 0 ? width - 1 : width;
  if (static_cast<int>(digits.size()) > room) return Stars(width);
  const std::string aligned = RightAlign(digits, width);
  if (decimals == 0 || decimals >= width) return aligned;

  const auto whole_width = static_cast<std::size_t>(width - decimals);
  std::string whole = aligned.substr(0, whole_width);
  std::string fraction = aligned.substr(whole_width);
  if (whole.back() == ' ') whole.back() = '0';
  for (char& c : fraction) {
    if (c != '-' && c != ' ') break;
    c = '0';
  }
  const bool whole_is_zero = whole.find_first_not_of(" -0") == std::string::npos;
  const bool fraction_is_zero = fraction.find_first_not_of('0') == std::string::npos;
  if (value < 0 && whole_is_zero && !fraction_is_zero) {
    whole = RightAlign(whole_width > 2 ? "-0" : "-", static_cast<int>(whole_width));
  }
  const std::string joined = whole + "." + fraction;
  return joined.substr(joined.size() - static_cast<std::size_t>(width));
}

}  // namespace records
