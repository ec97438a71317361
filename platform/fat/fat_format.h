// The FAT12 file system of the small PC's diskettes, as it lies in an image file.
//
// An image file is the disk's sectors one after the other, sector 0 first (a 3.5-inch
// 1.44 MB diskette: 80 tracks x 2 heads x 18 sectors of 512 bytes = 2880 sectors,
// 1474560 bytes). All numbers are little-endian.
//
// Layout of a disk:
//
//   sector 0                      boot sector with the BIOS parameter block (BPB)
//   reserved_sectors - 1 more     (none on the diskettes this program formats)
//   fat_count copies of the FAT,  fat_sectors each
//   root directory                root_entries x 32 bytes, rounded up to whole sectors
//   data area                     clusters 2, 3, ... of sectors_per_cluster sectors each
//
// Boot sector (offsets in bytes):
//
//   0   3  jump to the boot code: EB xx 90 or E9 xx xx (a sector without it holds no BPB)
//   3   8  name of the system that formatted the disk
//   11  2  bytes per sector (512)
//   13  1  sectors per cluster (1, 2, 4 ... 128)
//   14  2  reserved sectors, the boot sector included (1)
//   16  1  number of FATs (2)
//   17  2  root directory entries (224)
//   19  2  total sectors (2880); 0 when the number is in the 32-bit field at 32
//   21  1  media descriptor (F0h for 1.44 MB; F8h-FFh for other disks)
//   22  2  sectors per FAT (9)
//   24  2  sectors per track (18)
//   26  2  heads (2)
//   28  4  hidden sectors (0)
//   32  4  total sectors when the field at 19 is 0
//   36  1  BIOS drive number (0 for a diskette)
//   37  1  reserved
//   38  1  extended boot signature 29h: the next three fields are present
//   39  4  volume serial number
//   43  11 volume label, blank-padded ("NO NAME    " when there is none)
//   54  8  file system type, blank-padded ("FAT12   ")
//   62     boot code
//   510 2  55h AAh
//
// FAT: one 12-bit entry per cluster, two entries packed into three bytes: entry n lies at
// byte n * 3 / 2; for an even n it is the low 12 bits of the 16-bit word there, for an odd n
// the high 12 bits. Entry 0 holds F00h | media descriptor, entry 1 FFFh. For a data cluster:
//   000h          free
//   002h-FEFh     the next cluster of the chain
//   FF7h          bad cluster, never used
//   FF8h-FFFh     last cluster of its chain
// Every copy of the FAT holds the same entries.
//
// Directory entry (32 bytes; the root directory is a fixed area, a subdirectory a cluster
// chain like a file's):
//
//   0   8  name, blank-padded; first byte 00h: this entry and every later one are unused;
//          E5h: a deleted entry; 05h: the name starts with the byte E5h
//   8   3  extension, blank-padded
//   11  1  attributes: 01h read-only, 02h hidden, 04h system, 08h volume label, 10h
//          directory, 20h archive; 0Fh marks a long-name piece written by other systems
//   12  10 reserved (zero)
//   22  2  time of the last write: bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
//   24  2  date of the last write: bits 15-9 years since 1980, 8-5 month, 4-0 day
//   26  2  first cluster (0 for an empty file)
//   28  4  size in bytes (0 for a directory)
//
// A subdirectory starts with the entries "." (its own first cluster) and ".." (the parent's
// first cluster, 0 for the root). The volume label is an entry of the root directory with the
// attribute 08h whose 11 name bytes are the label.
//
// A file's chain holds exactly the clusters its size needs: a file of n bytes has
// ceil(n / cluster size) clusters (none when empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/little_endian.h"

namespace pc::fat {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kDirEntrySize = 32;

// The 1.44 MB diskette as FORMAT lays it out.
constexpr uint32_t kDisketteSectors = 2880;
constexpr uint64_t kDisketteBytes = uint64_t(kDisketteSectors) * kSectorSize;  // 1474560
constexpr uint32_t kDisketteFatSectors = 9;
constexpr uint32_t kDisketteRootEntries = 224;
constexpr uint8_t kDisketteMedia = 0xF0;
constexpr uint32_t kDisketteSectorsPerTrack = 18;
constexpr uint32_t kDisketteHeads = 2;

// FAT12 entry values.
constexpr uint16_t kFree = 0x000;
constexpr uint16_t kBad = 0xFF7;
constexpr uint16_t kEndOfChain = 0xFFF;  // written as the end mark; FF8h-FFFh are read as one
constexpr uint32_t kMaxFat12Clusters = 4084;

// Extended DOS error codes a diskette drive gives beyond the ones the DOS layer names: the
// critical-error codes of the drive plus 19, as function 59h reports them.
constexpr int kDataError = 23;        // a sector's data failed its check (a bad sector)
constexpr int kSectorNotFound = 27;   // a sector beyond the end of the image

// What the boot sector says, with the places it implies.
struct Geometry {
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t root_entries = 0;
  uint32_t total_sectors = 0;
  uint32_t fat_sectors = 0;
  uint8_t media = 0;
  uint32_t serial = 0;
  bool has_serial = false;  // the extended boot signature is there

  uint32_t fat_start = 0;     // first sector of the first FAT
  uint32_t root_start = 0;    // first sector of the root directory
  uint32_t root_sectors = 0;
  uint32_t data_start = 0;    // first sector of cluster 2
  uint32_t clusters = 0;      // data clusters: 2 .. clusters + 1 are valid numbers

  uint32_t cluster_bytes() const { return sectors_per_cluster * kSectorSize; }
  uint32_t first_sector(uint32_t cluster) const { return data_start + (cluster - 2) * sectors_per_cluster; }
};

// Reads the BPB of a boot sector (kSectorSize bytes). False when it makes no sense for a
// FAT12 diskette: no jump, a sector size other than 512, a cluster size that is not a power
// of two, no FAT, no root directory, a FAT too small for its clusters, or more clusters than
// FAT12 can number.
bool parse_boot_sector(const uint8_t* sector, Geometry& g);

// The 11 name bytes of a directory entry for a DOS name ("README.TXT" -> "README  TXT"),
// base cut to 8 and extension to 3 characters as DOS cuts them.
std::string to_entry_name(const std::string& name);
// The DOS name of an entry's 11 name bytes ("README  TXT" -> "README.TXT"); a first byte
// 05h stands for E5h.
std::string from_entry_name(const uint8_t* bytes);

// Little-endian access, as for every format of the PC.
using pc::get16;
using pc::get32;
using pc::put16;
using pc::put32;

}  // namespace pc::fat
