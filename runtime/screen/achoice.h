// ACHOICE: the list chooser. Shows texts of an array in a window, one per row, lets the user
// move a highlight over them and gives back the number of the chosen one.
#pragma once

#include <source_location>
#include <string>

#include "runtime/expr/value.h"

namespace rt {

// Modes the chooser calls its callback with.
enum ChooserMode { kChooserIdle = 0, kChooserTop = 1, kChooserBottom = 2, kChooserKey = 3, kChooserNoItem = 4 };
// Answers of the callback.
enum ChooserAnswer { kChooserAbort = 0, kChooserSelect = 1, kChooserContinue = 2, kChooserGoto = 3 };

// Window rows top to bottom, columns left to right (cut back onto the screen). `items`: an
// array whose character elements, up to the first one that is not character or is empty,
// are the entries. `selectable`: a logical for every entry, or an array of logicals, one per
// entry (a missing or non-logical element counts as selectable). `callback`: the name of a
// function registered with register_function (expr.h), called as name(mode, item, row) with
// the modes above, the current item number and its row within the window; empty for none.
//
// Up and Down move to the previous or next selectable entry, PgUp and PgDn by one window,
// Ctrl-PgUp and Ctrl-PgDn to the first and last entry, Ctrl-Home and Ctrl-End to the top and
// bottom row of the window. With a callback every other key goes to it (mode 3); without one,
// Enter chooses, Esc, Left and Right give up, Home and End go to the first and last entry,
// and a character key moves to the next entry beginning with it (in either case).
// Returns the chosen entry's number, or 0.
int ACHOICE(int top, int left, int bottom, int right, const Value& items, const Value& selectable,
            const std::string& callback = "", std::source_location loc = std::source_location::current());

// Makes ACHOICE callable from expressions held as text.
void register_achoice_function();

// Makes every function of the chooser, browser, memo, text and low-level file services
// callable from expressions held as text: ACHOICE, DBEDIT, MEMOEDIT, MEMOLINE, STRTRAN,
// FCREATE, FERROR, FCLOSE, DISKSPACE and ADIR. Called once at start-up.
void register_chooser_functions();

}  // namespace rt
