// Options > Move Field..: moves one field's column left or right among the
// browse window's columns. Only the column order on screen changes (the
// field table's display positions); the data file is not touched and the
// order lasts until the field table is built again on the next open. The
// record form always lists the fields in file order.
#pragma once

namespace records {

// The command: the field pick list (the browse column order, memo fields
// left out) chooses the field, whose column becomes the first one shown;
// then Left and Right move it one position at a time, the window following
// it so that it stays in view, its heading blinking black on grey. Enter
// keeps the new order, Esc puts back the order and the horizontal position
// the window had before the command. Esc in the pick list changes nothing.
void MoveField();

}  // namespace records
