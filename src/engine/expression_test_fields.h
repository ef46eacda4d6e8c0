// A small field layout and record builder shared by the expression tests.
#pragma once

#include <string>
#include <vector>

#include "engine/fields.h"

namespace engine::testing {

// NAME C10, CITY C12, AMOUNT N8.2, BORN D8, MEMBER L1, NOTES M10, COUNT N5,
// SUBSTR C4 (a field named like a function).
inline std::vector<FieldDesc> PeopleFields() {
  return {
      {"NAME", 'C', 1, 10, 0},  {"CITY", 'C', 11, 12, 0}, {"AMOUNT", 'N', 23, 8, 2},
      {"BORN", 'D', 31, 8, 0},  {"MEMBER", 'L', 39, 1, 0}, {"NOTES", 'M', 40, 10, 0},
      {"COUNT", 'N', 50, 5, 0}, {"SUBSTR", 'C', 55, 4, 0},
  };
}

struct Person {
  std::string name = "Smith";
  std::string city = "Boston";
  std::string amount = "  150.25";
  std::string born = "19890105";
  std::string member = "Y";
  std::string notes = "        12";
  std::string count = "    7";
  std::string substr = "ABCD";
  char flag = ' ';
};

// The record buffer of `person`, each field padded with blanks (or cut)
// to its width.
inline std::string PeopleRecord(const Person& person) {
  std::string record(1, person.flag);
  const std::string* values[] = {&person.name, &person.city,  &person.amount, &person.born,
                                 &person.member, &person.notes, &person.count, &person.substr};
  std::vector<FieldDesc> fields = PeopleFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string value = values[i]->substr(0, fields[i].width);
    value.resize(fields[i].width, ' ');
    record += value;
  }
  return record;
}

}  // namespace engine::testing
