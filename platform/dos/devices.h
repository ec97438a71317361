// The character devices of the small PC.
//
//   NUL  reads give end of file at once, writes vanish.
//   CON  writes go to the screen at the cursor through the BIOS teletype; reads take one line
//        from the keyboard with echo (Backspace edits, Enter ends it and gives CR LF).
//   PRN  (also LPT1 to LPT3) bytes go to the standard input of a print command: the PC_PRINT
//        setting, default "lp". The command is split on blanks and run without a shell, so
//        nothing in a file name or in the data can change it. Its own output is dropped.
//        When it cannot be started, or ends with a failure at once, opening PRN fails with
//        kNotReady (21), the code of a printer that is off line. A failure found when the
//        print command ends is the result of closing the handle (kWriteFault).
//   AUX  (also COM1 to COM4) there is no serial port: opening fails with kNotReady.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dos/drives.h"

namespace pc {

class PC;

// Opens the device that names::device_name() gave ("PRN", "NUL", "CON", "AUX").
int open_device(PC& pc, const std::string& device, std::unique_ptr<OpenFile>& file);

// The print command's words: split on blanks and tabs, empty words dropped.
std::vector<std::string> split_command(const std::string& command);

// Starts `argv` with a pipe to its standard input; kNotReady when it cannot start or fails at once.
int open_printer(const std::vector<std::string>& argv, std::unique_ptr<OpenFile>& file);

// Printer handle 4 of a program: starts the print command on the first write.
std::unique_ptr<OpenFile> make_standard_printer(PC& pc);

std::unique_ptr<OpenFile> make_nul();
std::unique_ptr<OpenFile> make_con(PC& pc);

}  // namespace pc
