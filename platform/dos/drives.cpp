/*
 * Backs DOS drives with host folders through POSIX calls, and converts host times, errno values
 * and disk sizes into DOS forms. Every HostVolume operation first runs its component list through
 * resolve, which walks from the real root folder matching each name without regard to case.
 * resolve fills a Resolved record (parent folder, host target, existence and both stat forms) that
 * the operation then checks and acts on. Files opened on a volume are HostFile objects that own a
 * host descriptor and turn its reads, writes and seeks into DOS results.
 */
#include "platform/dos/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/dos/dos_names.h"

namespace pc {

DosDateTime dos_stamp_from_time(int64_t seconds) {
  time_t t = time_t(seconds);
  struct tm tm {};
  // localtime_r turns the host time into local time; DOS stamps carry no time zone.
  localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  // The stamp's year field covers 1980 to 2107. Earlier times become the first moment of 1980,
  // later ones 23:59:58 on the last day, the last even second, because the time field holds
  // seconds in 2-second units (see the decode below).
  if (year < 1980) return pack_date_time(1980, 1, 1, 0, 0, 0);
  if (year > 2107) return pack_date_time(2107, 12, 31, 23, 59, 58);
  return pack_date_time(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int64_t time_from_dos_stamp(const DosDateTime& s) {
  struct tm tm {};
  // Date bits: year since 1980 in 9–15, month in 5–8, day in 0–4. tm_year counts from 1900, hence
  // the 80 added.
  tm.tm_year = 80 + (s.date >> 9);
  tm.tm_mon = ((s.date >> 5) & 15) - 1;
  tm.tm_mday = s.date & 31;
  tm.tm_hour = s.time >> 11;
  tm.tm_min = (s.time >> 5) & 63;
  // Time bits: hour in 11–15, minute in 5–10, seconds/2 in 0–4.
  tm.tm_sec = (s.time & 31) * 2;
  // A value of −1 lets mktime work out daylight saving itself, so local stamps convert back to the
  // same host time.
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}

DiskFree disk_free_from_bytes(uint64_t total_bytes, uint64_t free_bytes) {
  constexpr uint64_t kSector = 512, kMaxClusters = 65535, kMaxSectorsPerCluster = 64;
  DiskFree info;
  info.bytes_per_sector = uint16_t(kSector);
  // The cluster doubles until the disk fits in 65535 clusters or reaches 64 sectors. For 100 MB
  // (104857600 bytes), 1 sector gives 204800 clusters, 2 give 102400 and 4 give 51200, so the
  // cluster is 2048 bytes.
  uint64_t spc = 1;
  while (spc < kMaxSectorsPerCluster && total_bytes / (spc * kSector) > kMaxClusters) spc *= 2;
  const uint64_t cluster = spc * kSector;
  info.sectors_per_cluster = uint16_t(spc);
  // Past 64 sectors (32 KB clusters) the count is clamped, so a 1 TB disk reports 65535 × 32768
  // bytes, about 2 GB.
  info.total_clusters = uint32_t(std::min(total_bytes / cluster, kMaxClusters));
  // Free space never exceeds the clamped total.
  info.free_clusters = uint32_t(std::min<uint64_t>(free_bytes / cluster, info.total_clusters));
  return info;
}

namespace {

// `missing` lets directory operations report ENOENT as kPathNotFound instead of kFileNotFound. Any
// errno not listed falls back to access denied.
int dos_error_of(int e, int missing = err::kFileNotFound) {
  switch (e) {
    case 0: return err::kOk;
    case ENOENT: return missing;
    case ENOTDIR: return err::kPathNotFound;
    case EACCES: case EPERM: case EISDIR: case ENOTEMPTY: case EEXIST: case EBUSY:
      return err::kAccessDenied;
    case EROFS: return err::kWriteProtected;
    case EMFILE: case ENFILE: return err::kTooManyOpenFiles;
    case EBADF: return err::kInvalidHandle;
    case EIO: return err::kGeneralFailure;
    case ENAMETOOLONG: case ELOOP: return err::kPathNotFound;
    default: return err::kAccessDenied;
  }
}

FindEntry entry_from_stat(const std::string& name, const struct stat& st) {
  FindEntry e;
  e.name = names::upper(name);
  // A directory gets only the directory attribute and no size.
  if (S_ISDIR(st.st_mode)) {
    e.attributes = attr::kDirectory;
  } else {
    e.attributes = attr::kArchive;
    // Read-only comes from the owner's write bit alone.
    if ((st.st_mode & S_IWUSR) == 0) e.attributes |= attr::kReadOnly;
    // Sizes above 4 GiB − 1 are clamped to fit the 32-bit DOS size.
    e.size = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFu));
  }
  e.stamp = dos_stamp_from_time(st.st_mtime);
  return e;
}

// A host file opened through a handle.
class HostFile : public OpenFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile() override {
    // A descriptor already released by close() is −1 and is not closed again.
    if (fd_ >= 0) ::close(fd_);
  }
  int read(void* buffer, size_t count, size_t& done) override {
    done = 0;
    // The read repeats until the count is met, end of file is reached (a short count with kOk) or
    // an error other than EINTR occurs.
    while (done < count) {
      ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EBADF ? err::kAccessDenied : err::kReadFault;
      if (n == 0) break;
      done += size_t(n);
    }
    return err::kOk;
  }
  int write(const void* buffer, size_t count, size_t& done) override {
    done = 0;
    if (count == 0) {
      // Writing zero bytes truncates the file at the current position, as DOS does. EINVAL from
      // ftruncate (a descriptor that cannot be cut) is reported as access denied.
      off_t at = lseek(fd_, 0, SEEK_CUR);
      if (at < 0 || ftruncate(fd_, at) != 0) return errno == EINVAL ? err::kAccessDenied : dos_error_of(errno);
      return err::kOk;
    }
    // Partial writes are resumed until everything is written.
    while (done < count) {
      ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      // A full disk is not an error for DOS: the caller sees fewer bytes written.
      if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;
      if (n < 0) return errno == EBADF ? err::kAccessDenied : err::kWriteFault;
      done += size_t(n);
    }
    return err::kOk;
  }
  int seek(int64_t offset, Seek whence, int64_t& position) override {
    const int how = whence == Seek::kSet ? SEEK_SET : whence == Seek::kCur ? SEEK_CUR : SEEK_END;
    off_t at = lseek(fd_, off_t(offset), how);
    // Any lseek failure, such as a negative resulting position, is reported as kInvalidFunction.
    if (at < 0) return err::kInvalidFunction;
    position = at;
    return err::kOk;
  }
  int get_time(DosDateTime& stamp) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return err::kInvalidHandle;
    stamp = dos_stamp_from_time(st.st_mtime);
    return err::kOk;
  }
  int set_time(const DosDateTime& stamp) override {
    struct timespec times[2];
    // UTIME_OMIT leaves the access time alone; only the modification time is set from the stamp,
    // whole seconds only.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(time_from_dos_stamp(stamp));
    times[1].tv_nsec = 0;
    return futimens(fd_, times) == 0 ? err::kOk : dos_error_of(errno);
  }
  int close() override {
    int fd = fd_;
    // The descriptor is set to −1 before closing, so the destructor will not close it again
    // whatever close returns.
    fd_ = -1;
    return ::close(fd) == 0 ? err::kOk : err::kWriteFault;
  }
  int host_fd() const override { return fd_; }

 private:
  int fd_;
};

class HostVolume : public Volume {
 public:
  HostVolume(std::string root, std::string label) : root_(std::move(root)), label_(std::move(label)) {}

  DriveKind kind() const override { return DriveKind::kHostFolder; }
  std::string label() const override { return label_; }
  std::string host_root() const override { return root_; }

  int stat(const Components& path, FindEntry& entry) override {
    Resolved r;
    if (int e = resolve(path, false, true, r)) return e;
    // The root has no component of its own, so its entry is named "\".
    if (path.empty()) {
      entry = entry_from_stat("\\", r.st);
      return err::kOk;
    }
    // The name is the DOS component from the path, not the host spelling; entry_from_stat
    // upper-cases it either way.
    entry = entry_from_stat(path.back(), r.st);
    return err::kOk;
  }

  int list(const Components& dir, std::vector<FindEntry>& entries) override {
    Resolved r;
    // A missing directory is a path error for DOS, not a file error.
    if (int e = resolve(dir, false, true, r)) return e == err::kFileNotFound ? err::kPathNotFound : e;
    if (!S_ISDIR(r.st.st_mode)) return err::kPathNotFound;
    DIR* d = opendir(r.target.c_str());
    if (!d) return dos_error_of(errno, err::kPathNotFound);
    entries.clear();
    while (struct dirent* de = readdir(d)) {
      const std::string name = de->d_name;
      // Host names DOS cannot express are left out; this also drops "." and "..", which valid_name
      // refuses.
      if (!names::valid_name(name)) continue;
      struct stat st;
      // The entry is checked without following it, so a symbolic link is caught here and followed
      // only through follow below.
      if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      std::string real;
      if (S_ISLNK(st.st_mode) && !follow(r.target + "/" + name, real, st)) continue;  // dangling or leaving
      entries.push_back(entry_from_stat(name, st));
    }
    closedir(d);
    return err::kOk;
  }

  int open(const Components& path, OpenMode mode, Disposition how, uint8_t attributes,
           std::unique_ptr<OpenFile>& file) override {
    if (path.empty()) return err::kAccessDenied;
    Resolved r;
    // For anything but kOpen the file may be missing, and resolve then supplies parent/NAME in the
    // component's upper case.
    if (int e = resolve(path, how != Disposition::kOpen, true, r)) return e;
    int fd;
    if (r.exists) {
      if (how == Disposition::kCreateNew) return err::kFileExists;
      // A directory cannot be opened as a file under any disposition.
      if (S_ISDIR(r.st.st_mode)) return err::kAccessDenied;
      const bool read_only = (r.st.st_mode & S_IWUSR) == 0;
      int flags = O_CLOEXEC;
      if (how == Disposition::kCreate) {
        if (read_only) return err::kAccessDenied;
        // kCreate truncates the existing file and always opens it read-write, whatever mode was
        // asked.
        flags |= O_RDWR | O_TRUNC;
      } else {
        // A read-only file (no owner write bit) can only be opened for reading.
        if (read_only && mode != OpenMode::kRead) return err::kAccessDenied;
        flags |= mode == OpenMode::kRead ? O_RDONLY : mode == OpenMode::kWrite ? O_WRONLY : O_RDWR;
      }
      fd = ::open(r.target.c_str(), flags);
    } else {
      const mode_t perm = (attributes & attr::kReadOnly) ? 0444 : 0666;
      // O_EXCL makes creation fail if the name appeared after resolve looked. O_NOFOLLOW refuses a
      // symbolic link at the name. The read-only attribute yields 0444; the process umask still
      // applies to either mode.
      fd = ::open(r.target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
    }
    if (fd < 0) return dos_error_of(errno);
    file = std::make_unique<HostFile>(fd);
    return err::kOk;
  }

  int make_directory(const Components& path) override {
    if (path.empty()) return err::kAccessDenied;
    Resolved r;
    // The new folder itself may be missing, but a missing folder above it is a path error. Links
    // at the last component are not followed, so an existing link counts as "exists".
    if (int e = resolve(path, true, false, r)) return e == err::kFileNotFound ? err::kPathNotFound : e;
    if (r.exists) return err::kAccessDenied;
    return ::mkdir(r.target.c_str(), 0777) == 0 ? err::kOk : dos_error_of(errno, err::kPathNotFound);
  }

  int remove_directory(const Components& path) override {
    if (path.empty()) return err::kAccessDenied;
    Resolved r;
    if (int e = resolve(path, false, false, r)) return e == err::kFileNotFound ? err::kPathNotFound : e;
    // lst is checked, so a link to a directory is not removed as a directory and yields
    // kPathNotFound.
    if (!S_ISDIR(r.lst.st_mode)) return err::kPathNotFound;
    return ::rmdir(r.target.c_str()) == 0 ? err::kOk : dos_error_of(errno, err::kPathNotFound);
  }

  int remove(const Components& path) override {
    if (path.empty()) return err::kAccessDenied;
    Resolved r;
    if (int e = resolve(path, false, false, r)) return e;
    // A link is unlinked itself, never its target, and the read-only check is skipped for links
    // because their mode bits are not the target's.
    if (S_ISDIR(r.lst.st_mode)) return err::kAccessDenied;
    if (!S_ISLNK(r.lst.st_mode) && (r.lst.st_mode & S_IWUSR) == 0) return err::kAccessDenied;
    return ::unlink(r.target.c_str()) == 0 ? err::kOk : dos_error_of(errno);
  }

  int rename(const Components& from, const Components& to) override {
    if (from.empty() || to.empty()) return err::kAccessDenied;
    Resolved a, b;
    if (int e = resolve(from, false, false, a)) return e;
    // The destination may be missing; when it is, target is parent/NAME in upper case.
    if (int e = resolve(to, true, false, b)) return e == err::kFileNotFound ? err::kPathNotFound : e;
    std::string target = b.target;
    if (b.exists) {
      // The same file under another case is a change of case; anything else is in the way.
      if (a.lst.st_dev != b.lst.st_dev || a.lst.st_ino != b.lst.st_ino) return err::kAccessDenied;
      // For a case change both paths resolve to the same inode. The destination is rebuilt from
      // the DOS component, so the host name takes the new spelling.
      target = b.parent + "/" + to.back();
    }
    // A trailing "/" on both sides keeps "/R/A" from counting as a prefix of "/R/AB".
    if (S_ISDIR(a.lst.st_mode) && (b.parent + "/").rfind(a.target + "/", 0) == 0)
      return err::kAccessDenied;  // a directory cannot move into itself
    return ::rename(a.target.c_str(), target.c_str()) == 0 ? err::kOk : dos_error_of(errno);
  }

  int set_attributes(const Components& path, uint8_t attributes) override {
    // Directory and volume bits cannot be set through attributes.
    if (attributes & (attr::kDirectory | attr::kVolume)) return err::kAccessDenied;
    Resolved r;
    if (int e = resolve(path, false, true, r)) return e;
    // The root and directories carry no host attribute here, so the request succeeds without any
    // change.
    if (path.empty() || S_ISDIR(r.st.st_mode)) return err::kOk;
    // Only read-only has a host form; archive, hidden and system are not kept.
    mode_t m = r.st.st_mode & 07777;
    // Setting read-only removes every write bit; clearing it restores only the owner's write bit.
    if (attributes & attr::kReadOnly)
      m &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
      m |= S_IWUSR;
    return ::chmod(r.target.c_str(), m) == 0 ? err::kOk : dos_error_of(errno);
  }

  int free_space(DiskFree& info) override {
    struct statvfs vfs;
    if (statvfs(root_.c_str(), &vfs) != 0) return err::kNotReady;
    // f_bavail counts the blocks an unprivileged process may use, so free space can be less than
    // the raw free blocks.
    info = disk_free_from_bytes(uint64_t(vfs.f_blocks) * vfs.f_frsize, uint64_t(vfs.f_bavail) * vfs.f_frsize);
    return err::kOk;
  }

  int host_path(const Components& path, const std::string& last_as_given, std::string& host) override {
    Resolved r;
    if (int e = resolve(path, true, true, r)) return e;
    // For a missing file the caller's spelling of the last component is used instead of the
    // upper-case one resolve would build.
    host = r.exists || path.empty() ? r.target : r.parent + "/" + last_as_given;
    return err::kOk;
  }

 private:
  struct Resolved {
    std::string parent;  // real host folder holding the last component
    std::string target;  // host path to use: the real file, or parent/NAME when missing
    bool exists = false;
    struct stat st {};   // of the target, links followed (when it exists)
    struct stat lst {};  // of the last component itself
  };

  bool inside(const std::string& real) const {
    // With the host root "/" every real path is inside.
    if (root_ == "/") return true;
    // Comparing with root_ + "/" keeps a root "/data" from accepting "/database".
    return real == root_ || real.rfind(root_ + "/", 0) == 0;
  }

  // Follows a host path to its real form; false when it does not exist or leaves the drive.
  bool follow(const std::string& host, std::string& real, struct stat& st) const {
    char buf[PATH_MAX];
    // realpath resolves every link on the way, so the result is checked against the real root.
    if (!realpath(host.c_str(), buf)) return false;
    real = buf;
    if (!inside(real)) return false;
    // The stat fills in st for the caller once the link is known to stay inside the drive.
    return ::stat(real.c_str(), &st) == 0;
  }

  // Finds `name` in the real folder `dir` without regard to case; true with the host name.
  static bool match(const std::string& dir, const std::string& name, std::string& found) {
    struct stat st;
    std::string lower = name;
    // The component arrives in upper case, so the exact name and its lower-case form cover the
    // usual host spellings without reading the folder.
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const std::string* tryname : {&name, static_cast<const std::string*>(&lower)}) {
      if (lstat((dir + "/" + *tryname).c_str(), &st) == 0) {
        found = *tryname;
        return true;
      }
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool ok = false;
    // Mixed-case names need a full scan. The first host entry whose upper form equals the
    // component wins, in readdir order, when several differ only in case.
    while (struct dirent* de = readdir(d)) {
      if (names::valid_name(de->d_name) && names::upper(de->d_name) == name) {
        found = de->d_name;
        ok = true;
        break;
      }
    }
    closedir(d);
    return ok;
  }

  // Walks a path from the root. Folders on the way must exist (else kPathNotFound); the last
  // component may be missing when `missing_ok`. Symbolic links are followed only to places
  // inside the drive; the last one only when `follow_last`.
  int resolve(const Components& path, bool missing_ok, bool follow_last, Resolved& r) const {
    std::string cur = root_;
    // The record is reset so fields from an earlier use never leak into this result.
    r = Resolved{};
    if (path.empty()) {
      r.parent = root_;
      r.target = root_;
      // A root that no longer exists makes the whole drive not ready.
      r.exists = ::stat(root_.c_str(), &r.st) == 0;
      r.lst = r.st;
      return r.exists ? err::kOk : err::kNotReady;
    }
    for (size_t i = 0; i < path.size(); ++i) {
      const bool last = i + 1 == path.size();
      std::string host_name;
      // Using "" for the host root "/" keeps joined paths from starting with "//".
      const std::string base = cur == "/" ? "" : cur;
      if (!match(cur, path[i], host_name)) {
        // A missing folder above the last component is always a path error; a missing last
        // component is allowed only with missing_ok.
        if (!last) return err::kPathNotFound;
        if (!missing_ok) return err::kFileNotFound;
        r.parent = cur;
        r.target = base + "/" + path[i];
        return err::kOk;
      }
      const std::string next = base + "/" + host_name;
      struct stat lst;
      if (lstat(next.c_str(), &lst) != 0) return last ? err::kFileNotFound : err::kPathNotFound;
      if (last) {
        r.parent = cur;
        r.lst = lst;
        r.exists = true;
        if (S_ISLNK(lst.st_mode) && follow_last) {
          // A link that is dangling or points outside the drive is refused as access denied rather
          // than treated as missing.
          if (!follow(next, r.target, r.st)) return err::kAccessDenied;
        } else if (S_ISLNK(lst.st_mode)) {
          r.target = next;  // the link itself
          struct stat st;
          // An unfollowed link still reports its target's stat when the target exists, otherwise
          // the link's own.
          r.st = ::stat(next.c_str(), &st) == 0 ? st : lst;
        } else {
          r.target = next;
          r.st = lst;
        }
        return err::kOk;
      }
      struct stat st;
      std::string real = next;
      if (S_ISLNK(lst.st_mode)) {
        // Links inside the path must stay within the drive and, like real folders, must lead to a
        // directory.
        if (!follow(next, real, st)) return err::kPathNotFound;
      } else {
        st = lst;
      }
      if (!S_ISDIR(st.st_mode)) return err::kPathNotFound;
      // The walk goes on from the real folder, so later parents and inside checks see resolved
      // paths.
      cur = real;
    }
    return err::kOk;
  }

  std::string root_;
  std::string label_;
};

}  // namespace

std::unique_ptr<Volume> make_host_volume(const std::string& folder, const std::string& label) {
  char buf[PATH_MAX];
  // realpath gives a canonical root_, the same form follow() compares against in inside().
  if (folder.empty() || !realpath(folder.c_str(), buf)) return nullptr;
  struct stat st;
  // Only an existing directory can serve as a drive; anything else returns nullptr.
  if (::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  return std::make_unique<HostVolume>(buf, label);
}

}  // namespace pc
