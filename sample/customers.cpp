// Reads the sample's customer list and builds the records; see customers.h.
#include "sample/customers.h"

#include <algorithm>
#include <istream>

namespace sample {

namespace {

// Positions of the parts of one line of the list.
enum Part { kFirst, kLast, kCompany, kAddress, kCity, kState, kZip, kPhone, kAmount, kLastOrder, kActive, kNotes,
            // Stays last, so that it counts the parts before it: twelve, the number ParseCustomer
            // demands of a line.
            kPartCount };

// The entries stand in the order of Part, because FitsItsField and CustomerRecord index this list
// with Part values; a field added or moved here must move there too. The widths add up to 155,
// which with the deletion flag makes a record of 156 characters.
const std::vector<engine::NewField> kFields = {
    {"FIRST", 'C', 15, 0},   {"LAST", 'C', 15, 0},      {"COMPANY", 'C', 25, 0}, {"ADDRESS", 'C', 25, 0},
    {"CITY", 'C', 20, 0},    {"STATE", 'C', 2, 0},      {"ZIP", 'C', 10, 0},     {"PHONE", 'C', 14, 0},
    {"AMOUNT", 'N', 10, 2},  {"LASTORDER", 'D', 8, 0},  {"ACTIVE", 'L', 1, 0},   {"NOTES", 'M', 10, 0},
};

// Gives one part more than there are separators and keeps empty ones: "a||b" gives "a", "" and
// "b", and an empty text gives a single empty part. ParseCustomer's count of parts depends on
// this.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// An empty text is refused, which is why ValidAmount turns down ".50".
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An amount of whole units, a point and two decimals, fitting the field.
bool ValidAmount(const std::string& text) {
  // The first point is found, and a second one then fails the digit test. For "1250.00" the size
  // is 7 and the point is at 4, so 3 characters remain: the point and two decimals. The limit of
  // 10 is the width of AMOUNT, and a sign is not accepted.
  const auto point = text.find('.');
  return point != std::string::npos && text.size() <= 10 && AllDigits(text.substr(0, point)) &&
         text.size() - point == 3 && AllDigits(text.substr(point + 1));
}

bool ValidDate(const std::string& text) {
  if (text.empty()) return true;
  // Checked before the conversions below, so that std::stoi gets nothing but digits and each
  // substr lies within the text.
  if (text.size() != 8 || !AllDigits(text)) return false;
  constexpr int kDaysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(4, 2));
  const int day = std::stoi(text.substr(6, 2));
  // Must come before the table is indexed with month - 1.
  if (month < 1 || month > 12) return false;
  // 1996 and 2000 are leap years, 1900 is not; only February gains the extra day.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day >= 1 && day <= kDaysIn[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool FitsItsField(const std::vector<std::string>& parts, std::string& problem) {
  // Covers the eight text parts, which therefore have to come first in Part. The lengths accepted
  // here are what Padded and RightAligned rely on.
  for (int part = kFirst; part <= kPhone; ++part) {
    if (parts[part].size() > static_cast<std::size_t>(kFields[part].width)) {
      problem = kFields[part].name + " \"" + parts[part] + "\" is wider than " +
                std::to_string(kFields[part].width) + " characters";
      return false;
    }
  }
  if (!ValidAmount(parts[kAmount])) {
    problem = "AMOUNT \"" + parts[kAmount] + "\" is not an amount such as 1250.00";
  } else if (!ValidDate(parts[kLastOrder])) {
    problem = "LASTORDER \"" + parts[kLastOrder] + "\" is not a date written YYYYMMDD";
  } else if (parts[kActive] != "Y" && parts[kActive] != "N") {
    problem = "ACTIVE \"" + parts[kActive] + "\" is neither Y nor N";
  } else {
    return true;
  }
  return false;
}

// The text must not be longer than width, or the unsigned subtraction wraps round to a huge count.
// FitsItsField ensures this for customers that come from ParseCustomer.
std::string Padded(const std::string& text, int width) {
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

std::string RightAligned(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

const std::vector<engine::NewField>& CustomerFields() { return kFields; }

bool ParseCustomer(const std::string& line, Customer& customer, std::string& problem) {
  const std::vector<std::string> parts = Split(line, '|');
  // Comes first because FitsItsField indexes all twelve parts. A line without notes still needs
  // its last "|", and a "|" inside the notes makes a thirteenth part and is refused.
  if (parts.size() != kPartCount) {
    problem = "the line has " + std::to_string(parts.size()) + " parts instead of " + std::to_string(kPartCount);
    return false;
  }
  if (!FitsItsField(parts, problem)) return false;
  Customer read;
  read.first = parts[kFirst];
  read.last = parts[kLast];
  read.company = parts[kCompany];
  read.address = parts[kAddress];
  read.city = parts[kCity];
  read.state = parts[kState];
  read.zip = parts[kZip];
  read.phone = parts[kPhone];
  read.amount = parts[kAmount];
  read.lastOrder = parts[kLastOrder];
  read.active = parts[kActive] == "Y";
  // Split would turn an empty text into one empty line, so notes is left without lines instead.
  if (!parts[kNotes].empty()) read.notes = Split(parts[kNotes], '~');
  customer = read;
  return true;
}

bool ReadCustomers(std::istream& in, std::vector<Customer>& customers, std::string& problem) {
  // Collected aside, so that the caller's list stays as it was when a line is refused.
  std::vector<Customer> read;
  std::string line;
  // Skipped lines are counted too, so the number in the message is the one a text editor shows.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    Customer customer;
    if (!ParseCustomer(line, customer, problem)) {
      problem = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    read.push_back(customer);
  }
  customers = read;
  return true;
}

std::string MemoText(const Customer& customer) {
  std::string text;
  for (const std::string& line : customer.notes) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

std::string CustomerRecord(const Customer& customer, const std::string& memoField) {
  // In the order of Part, since the loop below pairs each text with the field width at the same
  // position.
  const std::string* texts[] = {&customer.first, &customer.last, &customer.company, &customer.address,
                                &customer.city,  &customer.state, &customer.zip,    &customer.phone};
  // The blank deletion flag marks the record as not deleted.
  std::string record = " ";
  for (int part = kFirst; part <= kPhone; ++part) record += Padded(*texts[part], kFields[part].width);
  record += RightAligned(customer.amount, kFields[kAmount].width);
  // A missing date still takes up its 8 characters, so that ACTIVE and the memo field keep their
  // places.
  record += customer.lastOrder.empty() ? std::string(8, ' ') : customer.lastOrder;
  record += customer.active ? "Y" : "N";
  record += memoField;
  return record;
}

}  // namespace sample
