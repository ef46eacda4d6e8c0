// The customers of the sample database: reading them from the sample's
// customer list (one customer a line, fields split by "|", memo lines by
// "~") and turning each into a record of CUSTOMER.DBF.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "engine/create.h"

namespace sample {

struct Customer {
  std::string first, last, company, address, city, state, zip, phone;
  std::string amount;     // as written in the list, for example 1250.00
  std::string lastOrder;  // YYYYMMDD, or empty
  bool active = false;
  std::vector<std::string> notes;  // the lines of the memo; none for an empty memo
};

// The fields of CUSTOMER.DBF. FIRST, LAST, ADDRESS, CITY, STATE and ZIP are
// fields 1, 2, 4, 5, 6 and 7, where the built-in mailing label takes them.
const std::vector<engine::NewField>& CustomerFields();

// The key expression of CUSTOMER.NDX.
inline constexpr const char* kCustomerKey = "LAST";

// Reads one line of the list. False with `problem` set when the line has
// the wrong number of parts or a value that does not fit its field.
bool ParseCustomer(const std::string& line, Customer& customer, std::string& problem);

// Reads the whole list; lines that are empty or begin with "#" are skipped.
// `problem` names the line of the first error.
bool ReadCustomers(std::istream& in, std::vector<Customer>& customers, std::string& problem);

// The memo text of a customer: its lines joined by CR LF.
std::string MemoText(const Customer& customer);

// The record of a customer (deletion flag first), with `memoField` (10
// characters) in the memo field.
std::string CustomerRecord(const Customer& customer, const std::string& memoField);

}  // namespace sample
