// Formatting a diskette image: a fresh FAT12 file system for a 3.5-inch 1.44 MB disk (2880
// sectors of 512 bytes, one reserved sector, two FATs of 9 sectors, 224 root entries, media
// F0h, 18 sectors a track, 2 heads, one sector a cluster), as FORMAT /U writes it: everything
// the disk held is gone. Sectors that fail the check become bad clusters, so that a disk with
// bad sectors holds less than the 1457664 bytes a clean one offers.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace pc::fat {

struct FormatOptions {
  std::string label;                // volume label, "" for none (see valid_label)
  uint32_t serial = 0;              // volume serial number; 0: made from the date and time
  std::set<uint32_t> bad_sectors;   // sectors that fail the check
};

struct FormatResult {
  uint64_t total_bytes = 0;  // total disk space (the data area)
  uint64_t bad_bytes = 0;    // in bad sectors
  uint64_t free_bytes = 0;   // available on disk
  uint32_t serial = 0;
};

// A volume label DOS accepts: at most 11 characters, none of them a full stop or a byte DOS
// refuses in file names (blanks are allowed inside).
bool valid_label(const std::string& label);

// The serial number DOS gives a disk formatted at this moment: the date and time words of the
// clock added in pairs.
uint32_t serial_for_now();

// Formats the image file (made when missing) to a 1.44 MB disk. A block device is a real
// drive (platform/fat/diskette_device.h): every sector of its diskette is written and read
// back, and those that fail are marked bad as if listed in `options`. Errors: 19 when the file has
// no write permission, 21 when it cannot be opened or made, 1 for a label valid_label refuses,
// 31 when a bad sector lies in the boot sector, the FATs or the root directory (the disk is
// unusable; the image is left as it was), 29 when writing fails.
int format_image(const std::string& image, const FormatOptions& options, FormatResult& result);

// Gives the formatted disk in the image file a volume label ("" leaves it without one): the
// label's entry in the root directory (replacing an earlier label) and the boot sector's copy.
// Errors: 1 for a label valid_label refuses, 19 write-protected, 21 no image, 5 when the root
// directory has no free entry, 29 or 30 when writing or reading fails.
int write_label(const std::string& image, const std::string& label);

}  // namespace pc::fat
