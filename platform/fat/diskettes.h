// The diskette drives A: and B:: 3.5-inch 1.44 MB drives whose disks are image files in a
// host folder, one folder a drive.
//
// Folder of a drive: the disks it was given, named 0001.IMG, 0002.IMG ... in the order they
// were inserted (a name is a decimal number and ".IMG", in either case). The drive holds the
// disk with the highest number; an empty folder, or none, is an empty drive (DOS error 21,
// not ready). Inserting a disk adds the next number and keeps the older images as they are.
// A user may put an image of their own into the folder under the next number.
//
// Bad sectors: a disk with bad sectors has a side record beside its image, the same name with
// ".BAD" (0003.IMG -> 0003.BAD): a text file of sector numbers (counted from 0), one a line;
// lines starting with "#" are comments. Those sectors fail to read (23) and to write (29), and
// formatting marks their clusters bad.
//
// Settings (host environment):
//   PC_FLOPPY_A, PC_FLOPPY_B  the folders of A: and B: (default DISKETTES/A and DISKETTES/B
//                             beside the program; made when a disk is first inserted)
//   PC_FLOPPY_NEW             "unformatted" (default) or "formatted": what a new disk holds
//   PC_FLOPPY_BAD             disk numbers that carry bad sectors, "3,7": the 3rd and the 7th
//                             disk inserted into a drive
// A real drive: PC_FLOPPY_A or PC_FLOPPY_B may name a block device instead of a folder, a USB
// floppy drive of exactly 1,474,560 bytes (platform/fat/diskette_device.h). Its diskette is
// the disk in the drive; inserting a new disk is the operator's work, so nothing is made;
// PC_FLOPPY_NEW and PC_FLOPPY_BAD do not apply to it. A device that is not such a drive, or
// that the host has mounted or holds, is refused at boot.
// A PC_DRIVE_A or PC_DRIVE_B setting makes that letter a host folder instead. Booting the
// small PC with a value that makes no sense fails with BadSetting naming it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/dos/drives.h"
#include "platform/fat/format.h"

namespace pc {

struct DisketteSettings {
  std::string folder[2];        // absolute host folders of A: and B:, or their block devices
  bool device[2] = {false, false};  // the drive is a real drive (folder names a block device)
  bool new_formatted = false;   // new disks come formatted
  std::set<uint32_t> bad_disks; // numbers of the disks that carry bad sectors
};

// Reads the settings. `setting` gives a setting's value ("" when unset), `program_dir` is
// the folder the default folders lie in. Returns "" or a message that names the setting
// whose value is wrong (the other settings are still read).
std::string read_diskette_settings(const std::function<std::string(const std::string&)>& setting,
                                   const std::string& program_dir, DisketteSettings& settings);

// Diskette drive `drive` (0 = A, 1 = B).
std::unique_ptr<Volume> make_diskette_drive(int drive, const DisketteSettings& settings);

// Inserts a fresh disk into a diskette drive of the running PC (0 = A): the next image of its
// folder, unformatted or formatted as the settings say, with bad sectors when its number is
// listed. A real drive is left as it is: the operator has changed its diskette. Errors: 15 when the drive is no diskette drive, 5 when the folder or the image
// cannot be made.
int insert_new_diskette(int drive);

// The image file of the disk in a diskette drive of the running PC, "" when there is none;
// the block device of a real drive.
std::string diskette_image(int drive);

// Formats the disk in a diskette drive of the running PC (FORMAT /U), finding its bad
// sectors in the disk's side record. Errors as fat::format_image, and 21 for an empty drive,
// 15 for a drive that is no diskette drive.
int format_diskette(int drive, const fat::FormatOptions& options, fat::FormatResult& result);

// Gives the formatted disk in a diskette drive of the running PC a volume label, as FORMAT
// does after it formatted. Errors as fat::write_label, and 21 for an empty drive, 15 for a
// drive that is no diskette drive.
int label_diskette(int drive, const std::string& label);

namespace fat {
// The bad sectors a side record lists (none when the file is missing).
std::set<uint32_t> read_bad_sectors(const std::string& record);
// The bad sectors a disk of this number is given: a few sectors of the data area.
std::set<uint32_t> bad_sectors_for_disk(uint32_t number);
}  // namespace fat

}  // namespace pc
