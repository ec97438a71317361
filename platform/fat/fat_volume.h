// A drive of the small PC whose disk is a FAT12 image file (platform/fat/fat_format.h).
//
// Every operation reads the disk's boot sector and FAT afresh and writes what it changes at
// once (data, then the FAT copies, then the directory entry), so that the image is a complete
// file system between any two calls and other programs of the small PC (the DOS tools run as
// separate processes) see the same disk. Nothing is cached between calls.
//
// DOS errors, as a real drive gives them:
//   21 not ready        the drive holds no disk
//   31 general failure  the boot sector makes no sense (an unformatted or foreign disk), as
//                       DOS reports a disk it cannot read after its critical-error handler
//                       failed the call
//   27 sector not found a sector lies beyond the end of a short image
//   23 data error       a sector recorded as bad (platform/fat/diskettes.h)
//   19 write protected  any change to an image file without write permission (checked on
//                       the file's permission bits, so that it holds for root too); opening
//                       a file for writing succeeds there, as on a protected diskette, and the
//                       write fails
//    5 access denied    a full root directory, a directory that is not empty, a read-only file
// A disk that is a real drive's diskette (a block device, platform/fat/diskette_device.h) gives
// 21 when no diskette is in the drive or the host has mounted it, 31 for a medium of another
// size, and 19 when the diskette or the device is read-only.
// A write on a full disk writes what fits and reports the shorter count, as DOS does.
//
// A damaged disk gives errors, never a hang: a cluster chain ends where it leaves the disk,
// meets a free or bad cluster or comes back to a cluster it passed; a file whose chain is
// shorter than its size reads as far as the chain goes, and a change that would have to
// extend such a chain fails with 31.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/dos/drives.h"

namespace pc::fat {

class Image;

// The disk in a drive for one operation: its image file and the sectors that fail to read.
struct Disk {
  std::string image;
  std::set<uint32_t> bad_sectors;
  bool device = false;  // `image` is a real drive's block device; else it must be a plain file
};

class FatVolume : public Volume {
 public:
  DriveKind kind() const override { return DriveKind::kDiskette; }
  int stat(const Components& path, FindEntry& entry) override;
  int list(const Components& dir, std::vector<FindEntry>& entries) override;
  int open(const Components& path, OpenMode mode, Disposition how, uint8_t attributes,
           std::unique_ptr<OpenFile>& file) override;
  int make_directory(const Components& path) override;
  int remove_directory(const Components& path) override;
  int remove(const Components& path) override;
  int rename(const Components& from, const Components& to) override;
  int set_attributes(const Components& path, uint8_t attributes) override;
  int free_space(DiskFree& info) override;
  // The label as DIR shows it: the 11 bytes of the root's label entry without trailing blanks.
  std::string label() const override;
  int serial_number(uint32_t& serial) const override;

 protected:
  // The disk in the drive now: kOk, or kNotReady when the drive is empty.
  virtual int current_disk(Disk& disk) const = 0;

 private:
  // Opens the disk in the drive and reads its boot sector and FAT.
  int load_disk(std::shared_ptr<Image>& img) const;
};

// A drive holding one image file for good (tests and tools that look at one image).
std::unique_ptr<Volume> make_image_volume(const std::string& image, std::set<uint32_t> bad_sectors = {});

}  // namespace pc::fat
