// What a drive letter of the small PC holds, and what a file handle refers to.
//
// A drive is a Volume: a host folder (HostVolume below) or a diskette drive backed by a FAT12
// image (platform/fat/). The DOS layer parses DOS paths itself and hands a volume the path as a list
// of upper-case components from the drive's root ("" components, "." and ".." are already
// gone), so a volume only maps names to its storage. Every call returns a DOS error code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc {

using Components = std::vector<std::string>;

enum class DriveKind { kHostFolder, kDiskette };

// Something a file handle names: a file on a volume or a device.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual int read(void* buffer, size_t count, size_t& done) = 0;
  // A count of 0 cuts a file at its position (devices ignore it).
  virtual int write(const void* buffer, size_t count, size_t& done) = 0;
  virtual int seek(int64_t offset, Seek whence, int64_t& position) = 0;
  virtual int get_time(DosDateTime& stamp) = 0;
  virtual int set_time(const DosDateTime& stamp) = 0;
  // Ends the use of the file; its result is the result of closing the handle.
  virtual int close() { return err::kOk; }
  virtual bool is_device() const { return false; }
  virtual int host_fd() const { return -1; }
};

enum class Disposition {
  kOpen,       // the file must exist
  kCreate,     // made empty, or created when missing
  kCreateNew,  // created; kFileExists when it exists
};

class Volume {
 public:
  virtual ~Volume() = default;
  virtual DriveKind kind() const = 0;
  // The entry a path names (the root is a directory entry named "\").
  virtual int stat(const Components& path, FindEntry& entry) = 0;
  // Every entry of a directory that DOS can name ("." and ".." are not included).
  virtual int list(const Components& dir, std::vector<FindEntry>& entries) = 0;
  virtual int open(const Components& path, OpenMode mode, Disposition how, uint8_t attributes,
                   std::unique_ptr<OpenFile>& file) = 0;
  virtual int make_directory(const Components& path) = 0;
  virtual int remove_directory(const Components& path) = 0;
  virtual int remove(const Components& path) = 0;
  virtual int rename(const Components& from, const Components& to) = 0;
  virtual int set_attributes(const Components& path, uint8_t attributes) = 0;
  virtual int free_space(DiskFree& info) = 0;
  // Volume label ("" when the volume has none).
  virtual std::string label() const { return ""; }
  // Volume serial number (of a formatted diskette); kInvalidFunction when the volume has none.
  virtual int serial_number(uint32_t& serial) const {
    (void)serial;
    return err::kInvalidFunction;
  }
  // The host file or folder for a path; `last_as_given` is the case to use for a missing last
  // component. Volumes that have no host files answer kInvalidFunction.
  virtual int host_path(const Components& path, const std::string& last_as_given, std::string& host) {
    (void)path, (void)last_as_given, (void)host;
    return err::kInvalidFunction;
  }
  // Host folder of the root ("" for volumes that are not host folders).
  virtual std::string host_root() const { return ""; }
};

// A host folder as a drive. Names are matched without regard to case; new files and folders
// get upper-case names; a symbolic link is followed only when its target stays inside the
// folder. Returns nullptr when the folder does not exist.
std::unique_ptr<Volume> make_host_volume(const std::string& folder, const std::string& label = "");

// Free space figures as DOS reports them from byte counts: 512-byte sectors, a power-of-two
// cluster of at most 64 sectors and at most 65535 clusters, so a large disk shows as 2 GB.
DiskFree disk_free_from_bytes(uint64_t total_bytes, uint64_t free_bytes);

// DOS packed date and time from a host time stamp and back (local time; clamped to 1980-2107).
DosDateTime dos_stamp_from_time(int64_t seconds_since_epoch);
int64_t time_from_dos_stamp(const DosDateTime& stamp);

}  // namespace pc
