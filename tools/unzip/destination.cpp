/*
 * Two Destination kinds share one call order per file: create, any number of writes, then one
 * close. current_directory picks HostDirectory when the current drive is a host-folder volume
 * whose current directory maps to an existing host directory, and DosDirectory otherwise.
 * HostDirectory lists the folder once and then tracks the files it makes in that map, so exists
 * needs no further host calls.
 */
#include "tools/unzip/destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/pc.h"

namespace unzip {

namespace {

// Through DOS: any drive, diskettes included.
class DosDirectory : public Destination {
 public:
  bool exists(const std::string& name) override {
    uint8_t attributes = 0;
    return dos_.get_attributes(name, attributes) == pc::err::kOk;
  }
  bool create(const std::string& name) override {
    name_ = name;
    return dos_.create(name, 0, handle_) == pc::err::kOk;
  }
  bool write(const char* bytes, size_t count) override {
    size_t put = 0;
    return dos_.write(handle_, bytes, count, put) == pc::err::kOk && put == count;
  }
  void close(const pc::DosDateTime& stamp, bool keep) override {
    // A zero date means the archive gave none, so the file keeps the time it was made.
    if (keep && stamp.date != 0) dos_.set_file_time(handle_, stamp);
    dos_.close(handle_);
    // Removal uses the name given to create, after the handle is closed.
    if (!keep) dos_.remove(name_);
  }

 private:
  pc::Dos& dos_ = pc::the().dos();
  std::string name_;
  int handle_ = -1;
};

// A host folder: its names read once, files made with plain host calls. A symbolic link in
// the folder is never followed: a file of its name cannot be made.
class HostDirectory : public Destination {
 public:
  explicit HostDirectory(std::string folder) : folder_(std::move(folder)) {
    if (DIR* d = opendir(folder_.c_str())) {
      while (struct dirent* de = readdir(d))
        if (pc::names::valid_name(de->d_name)) host_names_.emplace(pc::names::upper(de->d_name), de->d_name);
      closedir(d);
    }
  }
  bool exists(const std::string& name) override { return host_names_.count(name) != 0; }
  bool create(const std::string& name) override {
    const auto known = host_names_.find(name);
    path_ = folder_ + "/" + (known == host_names_.end() ? name : known->second);
    // O_NOFOLLOW makes the open fail when the final name is a symbolic link; O_TRUNC empties an
    // existing file.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return false;
    // A later exists() for the same name in this run now sees the new file; emplace leaves an
    // existing entry as it is.
    host_names_.emplace(name, name);
    return true;
  }
  bool write(const char* bytes, size_t count) override {
    while (count > 0) {
      const ssize_t n = ::write(fd_, bytes, count);
      if (n < 0 && errno == EINTR) continue;
      // A zero-byte write also counts as failure, so the loop cannot spin.
      if (n <= 0) return false;
      bytes += n;
      count -= size_t(n);
    }
    return true;
  }
  void close(const pc::DosDateTime& stamp, bool keep) override {
    if (keep && stamp.date != 0) {
      // Access and modification times both get the archive's stamp.
      const struct timespec times[2] = {{pc::time_from_dos_stamp(stamp), 0}, {pc::time_from_dos_stamp(stamp), 0}};
      ::futimens(fd_, times);
    }
    ::close(fd_);
    if (!keep) ::unlink(path_.c_str());
  }

 private:
  std::string folder_;
  std::map<std::string, std::string> host_names_;  // DOS name -> name in the folder
  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<Destination> current_directory() {
  pc::Dos& dos = pc::the().dos();
  const int drive = dos.current_drive();
  const pc::Volume* volume = dos.volume(drive);
  std::string dir, host;
  // current_drive counts from 0 (A is 'A' + drive), while current_directory is called with drive +
  // 1.
  if (volume && volume->kind() == pc::DriveKind::kHostFolder && dos.current_directory(drive + 1, dir) == pc::err::kOk &&
      dos.host_path(std::string(1, char('A' + drive)) + ":\\" + dir, host) == pc::err::kOk) {
    struct stat st;
    // A host path that is not a directory falls back to going through DOS.
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::make_unique<HostDirectory>(host);
  }
  return std::make_unique<DosDirectory>();
}

}  // namespace unzip
