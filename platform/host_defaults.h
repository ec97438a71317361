// The drives a collection gets when no setting names them: what the program and the DOS tools
// started from a host shell put into the environment before they boot their small PC.
#pragma once

#include <string>

namespace pc {

// Drive Z: is the collection's CD-ROM folder when nothing else says where it is: when
// PC_DRIVE_Z is not set (`z_setting` null or empty) and the collection's folder holds a
// folder named CDROM (any case), that folder's host path; "" otherwise.
std::string default_cdrom_folder(const std::string& program_folder, const char* z_setting);

// Drive C: is the host root unless set. When the collection's folder cannot be reached from
// there as a DOS path (a folder name DOS refuses, such as one with a blank or two dots, or a
// path deeper than DOS's 64 characters), the program could neither find its own directory nor
// be started in it: then, when PC_DRIVE_C is not set (`c_setting` null or empty), C: is the
// program's folder. Returns that folder, or "" when the host root serves.
std::string default_system_folder(const std::string& program_folder, const char* c_setting);

// Sets PC_DRIVE_Z and PC_DRIVE_C in the process environment to the defaults above for the
// collection's folder, where they are not set, so that the small PC booted next and every
// DOS tool it starts see the same drives.
void set_default_drives(const std::string& program_folder);

}  // namespace pc
