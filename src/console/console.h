// Text screen, window and keyboard primitives. Two families of output share
// the one screen model (platform/screen.h): a printer with a current colour
// and a cursor (SetColor, Locate, PrintText, ...) and direct cell operations
// that never move the cursor (windows, frames, shadows, snapshots). Rows and
// columns are counted from 1; anything that falls off the 80 x 25 screen is
// clipped. Keys come from the current backend (platform/backend.h).
//
// State owned here: the printer's colour, the hidden display pages 1-3, the
// Insert-lock flag, the typing code page and the idle work (ResetConsole
// puts them back for tests).
#pragma once

#include <cstdint>
#include <string>

#include "platform/codepage.h"

namespace console {

// ---- printer (cursor and current colour) ---------------------------------

// Sets the current colours: fg 0-15, or 16-31 for fg-16 blinking; bg 0-15
// (8-15 set the blink bit, shown as a bright background).
void SetColor(int fg, int bg);
// Moves the cursor; visibility (0/1) and shape (first and last scan line)
// stay as they are unless given.
void Locate(int row, int column);
void Locate(int row, int column, int visible);
void Locate(int row, int column, int visible, int start, int stop);
// Writes text at the cursor in the current colours and advances the cursor;
// after column 80 output goes on at column 1 of the next row (the screen
// never scrolls: below row 25 is row 25 again).
void PrintText(const std::string& text);
// PrintText, then the cursor to column 1 of the next row; a text that ended
// exactly at column 80 has already gone there.
void PrintLine(const std::string& text);
// Prints a blank (or "-") for the sign, the digits and one trailing blank.
void PrintNumber(int value);
// Fills every cell with a blank in the current colours; cursor to 1,1.
void ClearScreen();
// The speaker's short beep.
void Beep();

// The attribute of a colour pair: bg * 16 + fg, fg 16-31 setting the blink
// bit.
std::uint8_t Attribute(int fg, int bg);

// ---- direct cell operations ----------------------------------------------

// Once at start-up: the colour text mode 80 x 25, display page 0.
void InitConsole();
// Copies the first snapshot.size() bytes of the screen (at most 4000) into
// the snapshot, which the caller sized (4000, 3800, 3500, 3000, 2525, 160);
// the characters beyond CP437 that those cells carry follow them, so the
// snapshot can grow. Saving into it again copies as many bytes as before.
void SaveScreen(std::string& snapshot);
// Writes the snapshot back over the first bytes of the screen it was
// taken from, carried characters included (the caller empties it
// afterwards).
void RestoreScreen(const std::string& snapshot);
// Draws a framed window around the interior columns left..right, rows
// top..bottom: frame style 0 blank ring, 1 single, 2 double, 3 double
// vertical with single horizontal, 4 and above single vertical with double
// horizontal; "[title]" on the top border when it fits; effect bit 0 grows
// the window from its centre, effect 2 or more adds the drop shadow; page 0
// is the screen (1-3 hidden pages, above 3 nothing).
void DrawWindow(int left, int top, int right, int bottom, const std::string& title, int style,
                int effect, int fg, int bg, int page);
// Sets the attribute of every cell of the rectangle, characters unchanged.
void FillAttribute(int top, int left, int bottom, int right, int attribute);
// Writes the characters from (row, column) rightwards, attributes unchanged.
// Like PutTextAttr, PaintAttr and ReadText it runs on into the next row as
// video memory does, and stops at the end of the screen.
void PutText(const std::string& text, int row, int column);
// Writes the characters with `attribute`; pages above 3 are ignored.
void PutTextAttr(const std::string& text, int page, int row, int column, int attribute);
// Writes text shown in a code page (codepage.h) on the screen, with
// `attribute`, its cells carrying the characters CP437 lacks.
void PutShownAttr(const platform::ShownCells& shown, int row, int column, int attribute);
// Sets the attribute of `count` cells from (row, column).
void PaintAttr(int page, int row, int column, int attribute, int count);

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0;
};
// The character and attribute of one cell (off the screen: blank, 0).
Cell ReadCell(int row, int column);
// Overwrites the buffer with the characters from (row, column) onwards: the
// smaller of `count` and the buffer's length; pages above 3 are ignored.
void ReadText(std::string& buffer, int page, int row, int column, int count);
// Blanks the rectangle in light grey on blue (17 hex).
void ClearWindow(int top, int left, int bottom, int right);
// Moves the rectangle's rows up (down) by one; the row uncovered becomes
// blank in light grey on blue.
void ScrollUp(int top, int left, int bottom, int right);
void ScrollDown(int top, int left, int bottom, int right);

// ---- keyboard -------------------------------------------------------------

// Shows the screen, waits for a key and returns its text (one byte, or byte
// 0 and the scan code). A typed character comes as its byte in the typing
// code page; one that page cannot hold is refused with a beep and the next
// key is read. Delivering Ins toggles the Insert lock.
std::string ReadKey();
// Work for the moment the keyboard is idle: the next ReadKey that has no
// key for a second runs `work` once, then waits on. A later call replaces
// work not yet run; nullptr cancels it.
void WhenIdle(void (*work)());
// The text of a waiting key, left waiting; empty when none. A waiting
// character the typing code page cannot hold is dropped with a beep.
std::string PollKey();

// The code page typed characters are delivered in: CP437, the screen's own,
// unless a caller that edits a data file's text set that file's page. The
// page must stay alive while it is set.
const platform::CodePage& TypingCodePage();
void SetTypingCodePage(const platform::CodePage& page);
// Waits `seconds` or until a key is pressed, whichever comes first; the key
// stays waiting. 0 waits for a key only.
void Pause(int seconds);

// The key code (code of the last byte) and whether the key is extended.
int KeyCode(const std::string& key);
bool IsExtended(const std::string& key);

// The Insert-lock flag: off at start, toggled whenever Ins is delivered.
bool InsertLock();
void SetInsertLock(bool on);

// Shows the model now (before a long job that only polls, say).
void Refresh();

// Back to the start state: colour light grey on black, hidden pages blank,
// Insert lock off, typing in CP437. Does not touch the screen model (platform::ResetScreen).
void ResetConsole();

}  // namespace console
