// The text a field is shown as when its bytes are not their own text: the
// binary types of later dBASE-family tables (I integer, B double, Y
// currency, T date and time, the 4-byte memo pointers of Visual FoxPro) and
// any type this engine does not know. The engine hands these texts out
// instead of the bytes; it never writes them back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/data.h"
#include "engine/fields.h"

namespace engine {

constexpr std::uint16_t kDateTimeTextWidth = 19;  // MM/DD/YYYY HH:MM:SS

// Fills in the field's reading of the file's descriptor: the type the
// callers see, whether it is binary, and the width of its text. `stored`
// is the file's type letter (upper case), `width` its byte width. False
// for a type letter the family does not hold.
bool DescribeStoredField(dbf::Family family, char stored, FieldDesc& field, std::uint16_t& textWidth);

// Whether a binary field's empty value is zero bytes, which a new record
// takes without the user typing it (I, B, Y, T, 4-byte memo pointers);
// false for a type of unknown layout.
bool TakesZeroBytes(const FieldDesc& field);

// The text of a binary field's bytes `bytes` (the field's width of them),
// exactly `textWidth` characters: numbers right-aligned, an empty value
// (a zero pointer, a zero date) as blanks.
std::string BinaryFieldText(const FieldDesc& field, const std::uint8_t* bytes, std::uint16_t textWidth);

}  // namespace engine
