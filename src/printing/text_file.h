// The layout files of the print commands -- letters (.LTR), the label file
// (.LBL) and the column file (.COL): DOS text files in the current
// directory, found by their DOS names (any case) and read as lines. The
// files are only read here, never written.
#pragma once

#include <string>
#include <vector>

namespace printing {

// Whether a regular file named `name` exists (the directory search made
// before a layout file is used).
bool TextFileExists(const std::string& name);

// The lines of the file `name`, each without its line end (CR LF, a lone
// LF or a lone CR); a last line without a line end counts too, the empty rest after
// a final line end does not. Every other byte is kept, paragraph marks
// (0xFF) included. False, with `lines` empty, when the file cannot be
// opened or read.
bool ReadTextLines(const std::string& name, std::vector<std::string>& lines);

}  // namespace printing
