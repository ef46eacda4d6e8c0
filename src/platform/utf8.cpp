// The UTF-8 decoder and encoder.
#include "platform/utf8.h"

#include <cstdint>

namespace platform {
namespace {

// The length a lead byte announces, 0 for a byte no character starts with.
std::size_t LeadLength(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The range the second byte must lie in after `lead`: narrower than
// 80-BF where the lead would otherwise allow overlong forms, surrogates
// or characters past U+10FFFF.
bool SecondByteFits(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return (second & 0xC0) == 0x80;
  }
}

}  // namespace

// Reads text[0] without a size check, so callers must rule out an empty text first, as
// Utf8CharacterLength does. A new step starts as kInvalid, which is why the failing paths set only
// the length.
Utf8Step DecodeUtf8(std::string_view text) {
  Utf8Step step;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  const std::size_t length = LeadLength(lead);
  if (length == 0) {
    step.length = 1;
    return step;
  }
  // The mask keeps the lead's payload bits: for E2 82 AC the length is 3, 0x7F >> 3 is 0x0F and
  // the lead gives 2; the next bytes add six bits each, 0x82 then 0x20AC.
  char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // Tested byte by byte rather than up front, so a bad byte wins over a short text: E0 80 is
    // invalid, while E2 82 is incomplete.
    if (k >= text.size()) {
      step.result = Utf8Result::kIncomplete;
      step.length = text.size();
      return step;
    }
    const auto next = static_cast<std::uint8_t>(text[k]);
    if (k == 1 ? !SecondByteFits(lead, next) : (next & 0xC0) != 0x80) {
      // The breaking byte is not counted, since it may start a character itself: E2 82 41 gives 2
      // and leaves the A.
      step.length = k;
      return step;
    }
    ch = (ch << 6) | (next & 0x3F);
  }
  step.result = Utf8Result::kCharacter;
  step.character = ch;
  step.length = length;
  return step;
}

std::size_t Utf8CharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  const Utf8Step step = DecodeUtf8(text);
  // A broken or cut sequence counts 1 even where the step's length is 2.
  return step.result == Utf8Result::kCharacter ? step.length : 1;
}

// The branches split the value into six-bit groups, highest first: U+20AC becomes E2, 82, AC.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

}  // namespace platform
