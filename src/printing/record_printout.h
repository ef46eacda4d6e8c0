// Record > Print Record: the current record printed one field per line
// under a dated heading, between rules of W - 1 hyphens.
#pragma once

namespace printing {

// The command: checks the printer (the error box and nothing printed when
// it is not ready), then prints the current record buffer. A failing
// GetField shows the error line and ends the printout without its closing
// rule. The record buffer, selection and browse window are left as they are.
// On an empty browse window only a beep: no printer check, nothing printed.
void PrintRecord();

}  // namespace printing
