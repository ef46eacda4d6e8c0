// What the expression compiler needs to know about an open data file's
// fields, and the file-name rule shared by the open operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FieldDesc {
  std::string name;           // as stored, up to 10 characters (other programs write lower case too)
  char type = 'C';            // C N D L M as the callers see it (F is N); other letters are shown as text
  std::uint16_t offset = 0;   // position in the record buffer (the deletion flag is byte 0)
  std::uint16_t width = 0;
  std::uint8_t decimals = 0;
  char stored = 'C';          // the type letter of the file, upper case
  bool binary = false;        // stored in bytes that are not its text (I B Y T, 4-byte memo pointers)
  int nullBit = -1;           // its bit in the null flags, -1 when it cannot be null
};

// Whether the callers' record buffer holds the field's text as it is: the
// field can be compiled into expressions and written by PutField.
inline bool HoldsItsText(const FieldDesc& field) { return !field.binary && field.nullBit < 0; }

// Whether the stored field name `stored` is `wanted` (upper case): a-z in
// the stored name count as A-Z, as many programs write names in lower case.
inline bool FieldNameIs(const std::string& stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != wanted[i]) return false;
  }
  return true;
}

// The fields of the open data file `handle`, in file order. 0 or 104.
std::int16_t DataFields(std::int16_t handle, std::vector<FieldDesc>& fields);

// The file-name rule: drops blanks, upper-cases bytes from 'a' (0x61) up by
// clearing bit 5, appends `ext` (".DBF", ".NDX", ".DBT") when there is no
// '.'. 0 or 102.
std::int16_t NormaliseFileName(const std::string& name, const char* ext, std::string& out);

}  // namespace engine
