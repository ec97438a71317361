// How the program boots its small PC on the host: the settings it adds before booting.
#pragma once

#include <string>

namespace shell {

// Drive Z: is the collection's CD-ROM folder when nothing else says where it is: when
// PC_DRIVE_Z is not set (`z_setting` null or empty) and the folder of the program file
// holds a folder named CDROM (any case), that folder's host path; "" otherwise.
std::string default_cdrom_folder(const std::string& host_program, const char* z_setting);

}  // namespace shell
