// A diskette drive that is a real block device: a USB floppy drive (/dev/sdb and the like)
// named by PC_FLOPPY_A or PC_FLOPPY_B. The operator changes the diskette by hand; the FAT12
// volume code reads and writes the device as it reads and writes an image file.
//
// Such a device can be any disk of the host, so it is guarded twice:
//   - when the small PC boots (the program and each DOS tool), device_refusal() must find a
//     device of exactly 1,474,560 bytes (or a drive with no diskette in it) that nothing on
//     the host has mounted or holds, that is no partition, and that the user may read and
//     write; otherwise the boot is refused with one line naming the device and its size,
//     before anything touches it;
//   - every operation opens the device afresh through open_device(), which looks again
//     (the operator may have put in another medium, the desktop may have mounted it, the name
//     may now belong to another disk) and writes nothing to a device that fails.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace pc::fat {

// Whether the host path names a block device (following symbolic links).
bool is_block_device(const std::string& path);

// "" when the block device may serve as a diskette drive, else the reason, one line that
// names the device and its size ("/dev/loop3 holds 10,485,760 bytes, ...").
std::string device_refusal(const std::string& path);

// The device opened for one operation: read and write when the diskette allows it, else
// read only (`writable` false: a write-protected diskette, error 19 on any change). Errors,
// with nothing opened:
//   21 not ready        no diskette in the drive (no medium, size 0, a detached loop
//                       device), or the device is now mounted or held on the host
//   31 general failure  a medium of another size than 1,474,560 bytes
int open_device(const std::string& path, int& fd, bool& writable);

// Looks again at a device open_device() opened, before each further use of that handle:
// errors and `writable` as open_device.
int check_device(int fd, bool& writable);

// Writes what the device still holds in the host's caches onto the diskette, so that the
// operator may take it out once an operation returned.
void flush_device(int fd);

// Formats the whole diskette in the device unconditionally: every sector is written with
// zeros and read back; sectors that fail either way are returned in `bad`. Errors as
// open_device, 19 for a write-protected diskette.
int blank_device(const std::string& path, uint32_t sectors, std::set<uint32_t>& bad);

}  // namespace pc::fat
