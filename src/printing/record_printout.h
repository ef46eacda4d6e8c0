// Record > Print Record: the current record printed one field per line
// under a dated heading, between rules of W - 1 hyphens.
#pragma once

#include <string>

namespace printing {

// The command: checks the printer (the error box and nothing printed when
// it is not ready), then prints the current record buffer. A failing
// GetField shows the error line and ends the printout without its closing
// rule. The record buffer, selection and browse window are left as they are.
void PrintRecord();

// A date field's text as the printout writes it: the engine's long date
// "January 5, 1989" of the stored text followed by 10 blanks, or 40 blanks
// when the engine cannot produce it (an empty date among others).
std::string PrintedDate(const std::string& stored);

}  // namespace printing
