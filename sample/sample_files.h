// Writing the sample database and its companion files into the engine's
// current file system: CUSTOMER.DBF, .DBT, .NDX and .BAK from the customer
// list, the editor's files (CUSTOMER.HLP, .LBL, .COL, SAMPLE.LTR,
// ORDER.FRM), the manuals (RAVEL.DOC, TUTORIAL.DOC) and the default
// settings file RAVEL.INI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample/customers.h"

namespace sample {

// A text as the program's editor saves it: every line ends with the
// paragraph mark 0xFF and CR LF.
std::string EditorText(const std::string& text);

// The 20-byte settings record of RAVEL.INI: printer width 80, left margin
// 0, 3 columns 25 wide with 2 blanks between them, word wrap at 80.
std::string DefaultSettings();

// Whether CUSTOMER.DBF keeps its memo field NOTES (and has CUSTOMER.DBT
// beside it). The installer's file list carries no memo file, so the copy
// for the distribution leaves the field out and opens without a memo file.
enum class MemoField { kKept, kLeftOut };

// Writes CUSTOMER.DBF (and .DBT) with `customers`, the index CUSTOMER.NDX
// on the last name and the backup copy CUSTOMER.BAK. False with `problem`
// set when the engine refuses.
bool WriteCustomerDatabase(const std::vector<Customer>& customers, MemoField notes, std::string& problem);

// Writes the file `name` with `bytes`, replacing it. 0 or the engine's
// file-system error.
std::int16_t WriteWholeFile(const std::string& name, const std::string& bytes);

// Writes everything the sample consists of, from the sources in
// `sourceDir` (customers.txt and texts/). False with `problem` set.
bool WriteSample(const std::string& sourceDir, MemoField notes, std::string& problem);

}  // namespace sample
