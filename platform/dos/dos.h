// DOS of the small PC: drives A: to Z: mapped onto host folders, the current drive and a
// current directory per drive, file handles over host files and devices, find first/next,
// directories, free space, time of day and the DOS error codes.
//
// Every call returns a DOS error code (0 for success) the way INT 21h sets AX with carry;
// the code of the last failure is also kept in last_error(). Nothing here throws for a
// failure a DOS program could meet.
//
// Paths are DOS paths in code page 437 bytes: an optional drive "X:", then components
// separated by "\" (or "/"), "." and ".." allowed. A path is resolved against the drive's
// current directory; ".." never climbs above a drive's root. Components are matched to host
// names without regard to case; names are reported in upper case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

class PC;
class Volume;

namespace err {
constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidDrive = 15;
constexpr int kRemoveCurrentDir = 16;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kWriteProtected = 19;
constexpr int kNotReady = 21;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kFileExists = 80;
}  // namespace err

// File attributes.
namespace attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace attr

// Open modes (low bits of AL for function 3Dh).
enum class OpenMode { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class Seek { kSet = 0, kCur = 1, kEnd = 2 };

// DOS packed date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (15-11 hours,
// 10-5 minutes, 4-0 seconds/2).
struct DosDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
};

struct FindEntry {
  std::string name;  // 8.3-style upper-case name as DOS reports it
  uint8_t attributes = 0;
  uint32_t size = 0;
  DosDateTime stamp;
};

// State of a find first/next search (the DTA's reserved part).
struct FindState {
  std::vector<FindEntry> matches;
  size_t next = 0;
};

struct DiskFree {
  uint16_t sectors_per_cluster = 0;
  uint16_t bytes_per_sector = 0;
  uint32_t free_clusters = 0;
  uint32_t total_clusters = 0;
  uint64_t free_bytes() const { return uint64_t(sectors_per_cluster) * bytes_per_sector * free_clusters; }
};

// What tells that a host file changed: its size and the host's times of the last change to its
// contents and to the file itself, to the nanosecond. Any program that writes the file, or puts
// another file in its place, changes the stamp; merely reading or opening it does not.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

struct TimeOfDay {
  int year, month, day, weekday;  // weekday 0 = Sunday
  int hour, minute, second, hundredths;
};

class Dos {
 public:
  // No drives yet (the PC mounts them, then calls start_in); the standard handles are open.
  explicit Dos(PC& pc);
  ~Dos();

  static constexpr uint16_t kVersion = 0x0005;  // AL major 5, AH minor 0
  int last_error() const { return last_error_; }

  // Drives (0 = A).
  int current_drive() const { return current_drive_; }
  // Function 0Eh: a drive that does not exist leaves the current drive as it was.
  void set_current_drive(int drive);
  bool drive_exists(int drive) const;
  // Function 47h: drive 0 = current, 1 = A ...; `dir` gets the path without drive and without
  // the leading backslash ("" at the root).
  int current_directory(int drive, std::string& dir) const;
  int change_directory(const std::string& path);   // 3Bh
  int make_directory(const std::string& path);     // 39h
  int remove_directory(const std::string& path);   // 3Ah

  // Files and devices (PRN, NUL, CON, also with an extension or a path, as DOS allows).
  int open(const std::string& path, OpenMode mode, int& handle);        // 3Dh
  int create(const std::string& path, uint8_t attributes, int& handle);  // 3Ch: truncates
  int create_new(const std::string& path, uint8_t attributes, int& handle);  // 5Bh
  int close(int handle);                                                  // 3Eh
  int read(int handle, void* buffer, size_t count, size_t& done);        // 3Fh
  int write(int handle, const void* buffer, size_t count, size_t& done); // 40h (count 0 truncates)
  int seek(int handle, int64_t offset, Seek whence, int64_t& position);  // 42h
  int get_file_time(int handle, DosDateTime& stamp);                     // 5700h
  int set_file_time(int handle, const DosDateTime& stamp);               // 5701h
  int remove(const std::string& path);                                    // 41h
  int rename(const std::string& from, const std::string& to);            // 56h
  int get_attributes(const std::string& path, uint8_t& attributes);      // 4300h
  int set_attributes(const std::string& path, uint8_t attributes);       // 4301h
  int find_first(const std::string& pattern, uint8_t attributes, FindState& state, FindEntry& entry);  // 4Eh
  int find_next(FindState& state, FindEntry& entry);                                                  // 4Fh
  // Renames `from` to `to` in one step when `to` exists as well, so that the name holds the old
  // file or the new one at every moment (DOS's own rename refuses an existing target). Only
  // within one host folder's drive; elsewhere "access denied", and the caller removes and renames.
  int replace(const std::string& from, const std::string& to);
  // 68h: what was written through the handle is on the disk when this returns.
  int commit(int handle);
  // The creations, renames and deletions in a directory are on the disk when this returns, as
  // DOS has them once it wrote the directory's sectors.
  int commit_directory(const std::string& path);
  // The change stamp of a file on a host folder; "access denied" for files the DOS keeps
  // elsewhere (diskette images, devices), which have none.
  int file_stamp(const std::string& path, FileStamp& stamp) const;
  // The same for the file behind an open handle.
  int file_stamp(int handle, FileStamp& stamp) const;

  int disk_free(int drive, DiskFree& info) const;  // 36h: drive 0 = current, 1 = A ...
  TimeOfDay now() const;                           // 2Ah / 2Ch

  // The full DOS form of a path ("C:\DIR\FILE.EXT", upper case), or "" with an error code.
  int canonical(const std::string& path, std::string& full) const;
  // The host file or folder a DOS path names (existing components matched without regard to
  // case; a missing last component keeps the case given). Used by the small PC's own pieces
  // (child processes, tools) and by the run-time for fast bulk file access.
  int host_path(const std::string& path, std::string& host) const;
  // The DOS path of a host path, when a drive holds it ("" otherwise).
  std::string dos_path_of_host(const std::string& host) const;
  // The host file behind an open handle (-1 for devices); lets the run-time map or pread it.
  int host_fd(int handle) const;
  // Claims an open file for this program's use, as DOS's share modes do: exclusive (deny
  // read and write to every other program) or shared (deny write). The claim is a real lock
  // on the host file, so that other programs on the host (a second copy of this one) are kept
  // out too; it lasts until the handle is closed. A file another program holds in a way that
  // conflicts gives "sharing violation" (32). Devices and files that are not host files
  // (diskette images, which only this program reaches) are always granted.
  enum class Claim { kExclusive, kShared };
  int claim(int handle, Claim how);

  // Puts a volume into a drive (nullptr empties it: the drive no longer exists). Diskette
  // drives are mounted this way; a drive's current directory goes back to its root.
  void mount(int drive, std::unique_ptr<Volume> volume);
  // Makes a host folder a drive; false (and no drive) when the folder does not exist. The
  // folder as given is kept as well as the one it resolves to, so that host paths written
  // either way are named on this drive.
  bool mount_folder(int drive, const std::string& host_folder);
  // Makes current the drive whose folder holds the host directory `host_cwd` most closely
  // (empty: the process's), and on it that directory, as deep as DOS can name it. Outside
  // every drive: the root of C:, or of the first drive there is.
  void start_in(const std::string& host_cwd);
  Volume* volume(int drive) const;  // 0 = A; nullptr when the drive does not exist
  // Handles 0-4 are the standard ones; program handles go up to kMaxHandles - 1.
  static constexpr int kMaxHandles = 255;
  // Longest current directory ("\" and the path without drive), as DOS keeps it.
  static constexpr size_t kMaxDirectory = 64;

 private:
  struct Impl;
  PC& pc_;
  std::unique_ptr<Impl> impl_;
  int current_drive_ = 2;
  mutable int last_error_ = 0;
};

// Date and time packing helpers.
DosDateTime pack_date_time(int year, int month, int day, int hour, int minute, int second);

}  // namespace pc
