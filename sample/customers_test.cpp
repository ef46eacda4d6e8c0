/*
 * Checks the path from a line of the customer list to the record built from it, and the refusals
 * on the way. Good lines go through ParseCustomer and then CustomerRecord, whose result is
 * compared by position; bad lines must give a telling message and leave the caller's data alone.
 * The list reader is tested on streams in memory, so no files are needed.
 */
#include "sample/customers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace sample {
namespace {

const char* const kSmith =
    "John|Smith|Acme Hardware|12 Main St|Boston|MA|02101|(617) 555-0142|1250.00|19950305|Y|One.~Two.";

TEST(CustomerFieldsTest, AddressFieldsWhereTheMailingLabelTakesThem) {
  const auto& fields = CustomerFields();
  const std::pair<std::size_t, const char*> places[] = {{1, "FIRST"}, {2, "LAST"}, {4, "ADDRESS"},
                                                        {5, "CITY"},  {6, "STATE"}, {7, "ZIP"}};
  // Field numbers count from 1, the vector from 0.
  for (const auto& [number, name] : places) EXPECT_EQ(fields[number - 1].name, name) << number;
  std::string types;
  for (const auto& field : fields) types += field.type;
  for (const char type : {'N', 'D', 'L', 'M'}) EXPECT_NE(types.find(type), std::string::npos) << type;
}

TEST(ParseCustomerTest, ARecordHoldsEveryValueAtItsPlace) {
  Customer customer;
  std::string problem;
  ASSERT_TRUE(ParseCustomer(kSmith, customer, problem)) << problem;
  EXPECT_EQ(MemoText(customer), "One.\r\nTwo.");
  const std::string record = CustomerRecord(customer, "         7");
  // Starts at 1 for the deletion flag.
  std::size_t length = 1;
  for (const auto& field : CustomerFields()) length += static_cast<std::size_t>(field.width);
  ASSERT_EQ(record.size(), length);
  EXPECT_EQ(record.substr(0, 31), " John           Smith          ");
  // The last 29 characters are the amount (10), the date (8), the active flag (1) and the memo
  // field (10).
  EXPECT_EQ(record.substr(record.size() - 29), "   1250.0019950305Y         7");
}

TEST(ParseCustomerTest, EmptyDateAndNotes) {
  Customer customer;
  std::string problem;
  // The closing "|" supplies the empty twelfth part; without it the line would have only 11 parts.
  ASSERT_TRUE(ParseCustomer("Ann|Lee|||||||0.00||N|", customer, problem)) << problem;
  EXPECT_TRUE(customer.notes.empty());
  const std::string record = CustomerRecord(customer, "          ");
  EXPECT_EQ(record.substr(record.size() - 29), "      0.00        N          ");
}

TEST(ParseCustomerTest, LastDaysOfTheMonths) {
  // Covers a leap day in a year divisible by 4, one in a century divisible by 400, and the ends of
  // a 30-day and a 31-day month.
  for (const char* date : {"19960229", "20000229", "19950430", "19951231"}) {
    Customer customer;
    std::string problem;
    EXPECT_TRUE(ParseCustomer(std::string("J|S|||||||1.00|") + date + "|Y|", customer, problem)) << date << problem;
  }
}

TEST(ParseCustomerTest, LinesThatDoNotFitAreRefused) {
  struct Case {
    std::string line;
    const char* problem;
  };
  // Each line breaks one rule, and the expected text is only a piece of the message. 12345678.00
  // is well formed but has 11 characters, one more than the field; 19950229 fails because 1995 is
  // not a leap year.
  for (const Case& c : {
           Case{"John|Smith", "2 parts instead of 12"},
           Case{"Johnathan Maximilian|Smith|||||||1.00||Y|", "FIRST \"Johnathan Maximilian\" is wider than 15"},
           Case{"J|S|||||123456789012||1.00|19950305|Y|", "ZIP \"123456789012\" is wider than 10"},
           Case{"J|S|||||||12.5|19950305|Y|", "AMOUNT \"12.5\" is not an amount"},
           Case{"J|S|||||||12345678.00||Y|", "AMOUNT \"12345678.00\" is not an amount"},
           Case{"J|S|||||||1.00|19951301|Y|", "LASTORDER \"19951301\" is not a date"},
           Case{"J|S|||||||1.00|19950231|Y|", "LASTORDER \"19950231\" is not a date"},
           Case{"J|S|||||||1.00|19950431|Y|", "LASTORDER \"19950431\" is not a date"},
           Case{"J|S|||||||1.00|19950229|Y|", "LASTORDER \"19950229\" is not a date"},
           Case{"J|S|||||||1.00|1995|Y|", "LASTORDER \"1995\" is not a date"},
           Case{"J|S|||||||1.00||T|", "ACTIVE \"T\" is neither Y nor N"},
       }) {
    Customer customer;
    // Shows below that a refused line does not touch the caller's customer.
    customer.first = "kept";
    std::string problem;
    EXPECT_FALSE(ParseCustomer(c.line, customer, problem)) << c.line;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.line << ": " << problem;
    EXPECT_EQ(customer.first, "kept");
  }
}

TEST(ReadCustomersTest, SkipsCommentsAndNamesTheBadLine) {
  std::istringstream good(std::string("# a comment\n\n") + kSmith + "\n" + kSmith + "\n");
  std::vector<Customer> customers;
  std::string problem;
  ASSERT_TRUE(ReadCustomers(good, customers, problem)) << problem;
  EXPECT_EQ(customers.size(), 2u);

  std::istringstream bad(std::string("# a comment\n") + kSmith + "\nbroken\n");
  EXPECT_FALSE(ReadCustomers(bad, customers, problem));
  // The comment line counts, so the broken line is number 3. Searching backwards from position 0
  // tests for a prefix.
  EXPECT_EQ(problem.rfind("line 3: ", 0), 0u) << problem;
  // These are still the two customers of the good list, since the failed read replaced nothing.
  EXPECT_EQ(customers.size(), 2u);
}

}  // namespace
}  // namespace sample
