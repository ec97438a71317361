/*
 * Implements the Dos class. Each path call first runs Impl::parse against the drive's current
 * directory, then sends the result either to the drive's Volume or to a device opener, and finally
 * files a new OpenFile in the fixed handle table. Every failure passes through failed(), which
 * stores it in last_error_. Host locks from claim are counted per host file in Impl and dropped as
 * close releases them. start_in and dos_path_of_host map host paths onto drives by choosing the
 * longest folder root that holds them.
 */
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/dos/devices.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/pc.h"

namespace pc {

// Packs the fields into the bit layout given at DosDateTime. For example, 1995-06-15 gives
// (15<<9)|(6<<5)|15 = 7887, and 13:45:31 gives (13<<11)|(45<<5)|15 = 28079, because odd seconds
// round down by the /2. Only years 1980 to 2107 fit the seven year bits.
DosDateTime pack_date_time(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime s;
  s.date = uint16_t(((year - 1980) << 9) | (month << 5) | day);
  s.time = uint16_t((hour << 11) | (minute << 5) | (second / 2));
  return s;
}

namespace {

// A DOS path taken apart: its drive and its components from the root.
struct ParsedPath {
  // 0 is A:, as in every internal drive index.
  int drive = 0;
  // Upper-case components from the drive's root; empty means the root itself.
  Components comps;
  std::string last_as_given;  // the last component in the case it was written
  bool bad_last = false;      // the last component is no valid name (or pattern)
  // Set only for a valid, non-pattern last component; it stays empty otherwise.
  std::string device;         // "PRN", "NUL", "CON", "AUX" when the last component names one
};

// Keeps the code of a failure as the last DOS error and returns it.
int failed(int& last_error, int code) {
  // Lets callers record the code and return it in a single expression: return failed(last_error_,
  // e).
  last_error = code;
  return code;
}

// Gives no leading backslash, so the root yields "". For example {"DIR","SUB"} gives "DIR\SUB".
std::string join(const Components& comps) {
  std::string s;
  for (const auto& c : comps) {
    if (!s.empty()) s += '\\';
    s += c;
  }
  return s;
}

// Host path made absolute and cleaned of "." and ".." without touching the file system.
std::string lexical_absolute(const std::string& host) {
  // A relative path is prefixed with the process's directory, or "/" when getcwd fails. For
  // example, "a/./b/../c" in /home becomes /home/a/c.
  std::string full = host;
  if (full.empty() || full[0] != '/') {
    char buf[PATH_MAX];
    full = std::string(getcwd(buf, sizeof buf) ? buf : "/") + "/" + full;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  // The <= lets the text after the last slash count as a part. Empty parts from "//" or a trailing
  // slash are dropped.
  while (at <= full.size()) {
    size_t slash = full.find('/', at);
    if (slash == std::string::npos) slash = full.size();
    const std::string part = full.substr(at, slash - at);
    if (part == "..") {
      // A ".." at the top is ignored, so the result never goes above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The rest of `path` below `root` as components, or false when root does not hold it.
bool below(const std::string& root, const std::string& path, std::vector<std::string>& rest) {
  // An empty root, which is a drive without a configured folder, holds nothing.
  if (root.empty()) return false;
  std::string tail;
  if (root == "/") {
    tail = path;
  } else if (path == root) {
    tail = "";
  } else if (path.rfind(root + "/", 0) == 0) {
    tail = path.substr(root.size());
  } else {
    return false;
  }
  rest.clear();
  size_t at = 0;
  while (at < tail.size()) {
    size_t slash = tail.find('/', at);
    if (slash == std::string::npos) slash = tail.size();
    if (slash > at) rest.push_back(tail.substr(at, slash - at));
    at = slash + 1;
  }
  return true;
}

}  // namespace

struct Dos::Impl {
  // Index 0 is A:; a null entry means the drive does not exist.
  std::array<std::unique_ptr<Volume>, 26> volumes;
  // Empty unless mount_folder set it; mount clears it again.
  std::array<std::string, 26> configured;  // the host folder as configured, cleaned lexically
  // One current directory per drive, as components; empty means the root.
  std::array<Components, 26> cwd;
  // A null slot is a free handle number.
  std::vector<std::unique_ptr<OpenFile>> handles = std::vector<std::unique_ptr<OpenFile>>(kMaxHandles);

  // Host files this program has claimed. The lock lives on a descriptor of its own (a
  // duplicate of the first claimer's), so that a second open of the same file by this program
  // (an index opened twice) is granted and the lock stays until the last claimer closes.
  struct HostClaim {
    int fd = -1;
    int holders = 0;
  };
  using FileId = std::pair<dev_t, ino_t>;
  // Keyed by device and inode, so two names or two opens of one host file share a single claim.
  std::map<FileId, HostClaim> claims;
  // Lets close find the claim a handle took. A handle appears here at most once.
  std::map<int, FileId> claim_of_handle;

  // Drops this handle's share of its claim. Only when the last holder goes is the duplicated
  // descriptor closed, which releases the flock.
  void release_claim(int handle) {
    auto h = claim_of_handle.find(handle);
    if (h == claim_of_handle.end()) return;
    auto c = claims.find(h->second);
    claim_of_handle.erase(h);
    if (c == claims.end() || --c->second.holders > 0) return;
    ::close(c->second.fd);  // the last descriptor of the locked open file: the lock goes
    claims.erase(c);
  }

  Volume* vol(int drive) const { return drive >= 0 && drive < 26 ? volumes[drive].get() : nullptr; }

  // Takes a DOS path apart against the current directory of its drive. Errors: kInvalidDrive,
  // kPathNotFound (a bad or missing folder part). A bad last component only sets bad_last.
  int parse(const std::string& path, int current_drive, bool pattern, ParsedPath& p) const {
    p = ParsedPath{};
    if (path.empty() || path.size() > 255 || path.find('\0') != std::string::npos) return err::kPathNotFound;
    size_t at = 0;
    p.drive = current_drive;
    if (path.size() >= 2 && path[1] == ':') {
      // The drive letter is upper-cased first, so "c:" and "C:" both give drive 2.
      const char letter = names::upper(path.substr(0, 1))[0];
      if (letter < 'A' || letter > 'Z') return err::kInvalidDrive;
      p.drive = letter - 'A';
      at = 2;
    }
    if (!vol(p.drive)) return err::kInvalidDrive;
    // A leading separator starts from the root; otherwise the walk starts from the drive's current
    // directory.
    if (at < path.size() && (path[at] == '\\' || path[at] == '/')) {
      ++at;
    } else {
      p.comps = cwd[p.drive];
    }
    std::vector<std::string> pieces;
    while (at < path.size()) {
      size_t sep = path.find_first_of("\\/", at);
      if (sep == std::string::npos) sep = path.size();
      // Repeated separators, as in "A\\B", add no empty piece.
      if (sep > at) pieces.push_back(path.substr(at, sep - at));
      at = sep + 1;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      const bool last = i + 1 == pieces.size();
      std::string piece = pieces[i];
      if (piece == ".") continue;
      if (piece == "..") {
        if (!p.comps.empty()) p.comps.pop_back();  // never above the root
        continue;
      }
      // "NAME." is "NAME", as DOS reads it.
      if (piece.size() > 1 && piece.find('.') == piece.size() - 1) piece.pop_back();
      // Reads as (last && pattern) ? pattern check : name check. Folder parts are always checked
      // as plain names.
      const bool ok = last && pattern ? names::valid_pattern(piece) : names::valid_name(piece);
      if (!ok) {
        if (!last) return err::kPathNotFound;
        p.bad_last = true;
      }
      p.comps.push_back(names::upper(piece));
      if (last) {
        p.last_as_given = piece;
        // The device check uses the whole last piece, so a device name carrying an extension or a
        // folder path can still be recognised, as the header allows.
        if (ok && !pattern) p.device = names::device_name(piece);
      }
    }
    return err::kOk;
  }

  // Takes the lowest free slot. Handles 0-4 start filled, so the first program handle is 5 unless
  // a standard one was closed. When every slot is taken, the new file is closed rather than
  // dropped while still open.
  int add_handle(std::unique_ptr<OpenFile> file, int& handle) {
    for (int h = 0; h < kMaxHandles; ++h) {
      if (!handles[h]) {
        handles[h] = std::move(file);
        handle = h;
        return err::kOk;
      }
    }
    file->close();
    return err::kTooManyOpenFiles;
  }

  OpenFile* file(int handle) const {
    return handle >= 0 && handle < kMaxHandles ? handles[handle].get() : nullptr;
  }

  // Tries both the configured folder and the volume's own root on every drive, and the longest
  // root that holds the path wins. For example, roots /srv and /srv/c both hold /srv/c/x, and the
  // longer /srv/c wins. Any component DOS cannot name makes the whole answer "".
  std::string dos_path_of_host(const std::string& host) const {
    // Symbolic links are not followed: the path is named as the user named it.
    const std::string path = lexical_absolute(host);
    int best = -1;
    size_t best_len = 0;
    std::vector<std::string> best_rest;
    for (int d = 0; d < 26; ++d) {
      if (!volumes[d]) continue;
      std::vector<std::string> rest;
      for (const std::string& root : {configured[d], volumes[d]->host_root()}) {
        if (below(root, path, rest) && (best < 0 || root.size() > best_len)) {
          best = d, best_len = root.size(), best_rest = rest;
        }
      }
    }
    if (best < 0) return "";
    std::string out = std::string(1, char('A' + best)) + ":";
    if (best_rest.empty()) return out + "\\";
    for (const auto& part : best_rest) {
      if (!names::valid_name(part)) return "";
      out += "\\" + names::upper(part);
    }
    return out;
  }
};

// The standard handles are 0-2 console, 3 NUL in place of the absent serial port, and 4 the
// printer.
Dos::Dos(PC& pc) : pc_(pc), impl_(std::make_unique<Impl>()) {
  // The standard handles: input, output and error on the console, no serial port, the printer.
  impl_->handles[0] = make_con(pc_);
  impl_->handles[1] = make_con(pc_);
  impl_->handles[2] = make_con(pc_);
  impl_->handles[3] = make_nul();
  impl_->handles[4] = make_standard_printer(pc_);
}

bool Dos::mount_folder(int drive, const std::string& host_folder) {
  if (drive < 0 || drive >= 26) return false;
  // mount clears configured[drive], so the folder as given is stored only afterwards.
  mount(drive, make_host_volume(host_folder));
  // make_host_volume gives a null volume here; the drive then stays absent and the call returns
  // false.
  if (!impl_->volumes[drive]) return false;
  impl_->configured[drive] = lexical_absolute(host_folder);
  return true;
}

// Unlike dos_path_of_host, this resolves symbolic links with realpath and compares only the
// volume's own host_root.
void Dos::start_in(const std::string& host_cwd) {
  // The drive whose folder holds the host directory most closely.
  std::string cwd = host_cwd;
  char buf[PATH_MAX];
  if (cwd.empty()) cwd = getcwd(buf, sizeof buf) ? buf : "/";
  const std::string real_cwd = realpath(cwd.c_str(), buf) ? std::string(buf) : lexical_absolute(cwd);
  int best = -1;
  size_t best_len = 0;
  std::vector<std::string> best_rest;
  for (int d = 0; d < 26; ++d) {
    if (!impl_->volumes[d]) continue;
    std::vector<std::string> rest;
    const std::string root = impl_->volumes[d]->host_root();
    if (below(root, real_cwd, rest) && (best < 0 || root.size() > best_len))
      best = d, best_len = root.size(), best_rest = rest;
  }
  if (best < 0) {
    // Outside every drive: the root of C:, or of the first drive there is.
    best = 2;
    // The loop only runs while C: is absent, and then picks the lowest drive letter that exists.
    for (int d = 0; d < 26 && !impl_->volumes[2]; ++d)
      if (impl_->volumes[d]) {
        best = d;
        break;
      }
  }
  current_drive_ = best;
  Components dir;
  // Starts at 1 for the leading backslash. Every part after the first adds its length plus one
  // separator. For example, "GAMES" then "DOOM" gives 1+5+1+4 = 11, which is checked against
  // kMaxDirectory = 64.
  size_t length = 1;
  for (const auto& part : best_rest) {
    // A folder DOS cannot name, or one too deep for DOS, leaves us at the deepest one it can.
    if (!names::valid_name(part) || length + part.size() + (dir.empty() ? 0 : 1) > kMaxDirectory) break;
    length += part.size() + (dir.empty() ? 0 : 1);
    dir.push_back(names::upper(part));
  }
  impl_->cwd[best] = dir;
}

Dos::~Dos() {
  // Without an Impl there are no handles or claims to close.
  if (!impl_) return;
  for (auto& h : impl_->handles)
    if (h) h->close();
  // Closing each duplicated descriptor releases the host locks still held.
  for (auto& claim : impl_->claims) ::close(claim.second.fd);
}

void Dos::mount(int drive, std::unique_ptr<Volume> volume) {
  if (drive < 0 || drive >= 26) return;
  // Replacing a volume destroys the previous one; passing nullptr removes the drive.
  impl_->volumes[drive] = std::move(volume);
  impl_->configured[drive].clear();
  impl_->cwd[drive].clear();
}

Volume* Dos::volume(int drive) const { return impl_->vol(drive); }

bool Dos::drive_exists(int drive) const { return impl_->vol(drive) != nullptr; }

void Dos::set_current_drive(int drive) {
  if (drive_exists(drive)) current_drive_ = drive;
}


int Dos::current_directory(int drive, std::string& dir) const {
  // The caller's numbering uses 0 for current and 1 for A, while inside it is 0 for A. For
  // example, drive 3 becomes index 2, which is C:.
  const int d = drive == 0 ? current_drive_ : drive - 1;
  if (!drive_exists(d)) return failed(last_error_, err::kInvalidDrive);
  dir = join(impl_->cwd[d]);
  return err::kOk;
}

int Dos::change_directory(const std::string& path) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  // A bad name or a device name cannot be a directory, so both give kPathNotFound.
  if (p.bad_last || !p.device.empty()) return failed(last_error_, err::kPathNotFound);
  // Checks the same length rule as start_in: the backslash plus the joined path must fit
  // kMaxDirectory.
  if (1 + join(p.comps).size() > kMaxDirectory) return failed(last_error_, err::kPathNotFound);
  FindEntry entry;
  const int e = impl_->vol(p.drive)->stat(p.comps, entry);
  // Any stat failure, or a target that is not a directory, is reported as kPathNotFound.
  if (e != err::kOk || !(entry.attributes & attr::kDirectory)) return failed(last_error_, err::kPathNotFound);
  impl_->cwd[p.drive] = p.comps;
  return err::kOk;
}

int Dos::make_directory(const std::string& path) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  if (p.bad_last) return failed(last_error_, err::kPathNotFound);
  // Both the root (empty comps) and device names are refused as access denied.
  if (!p.device.empty() || p.comps.empty()) return failed(last_error_, err::kAccessDenied);
  if (1 + join(p.comps).size() > kMaxDirectory) return failed(last_error_, err::kPathNotFound);
  if (int e = impl_->vol(p.drive)->make_directory(p.comps)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::remove_directory(const std::string& path) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  if (p.bad_last || !p.device.empty()) return failed(last_error_, err::kPathNotFound);
  if (p.comps.empty()) return failed(last_error_, err::kAccessDenied);
  // Compares against the current directory of the target's own drive, not of the current drive.
  if (p.comps == impl_->cwd[p.drive]) return failed(last_error_, err::kRemoveCurrentDir);
  if (int e = impl_->vol(p.drive)->remove_directory(p.comps)) return failed(last_error_, e);
  return err::kOk;
}

namespace {
// Devices are checked before the name check, so "PRN" opens even with an unusual extension. A bad
// last name fails as "not found" for open and as "access denied" for create.
int open_target(PC& pc, Volume* vol, const ParsedPath& p, OpenMode mode, Disposition how, uint8_t attributes,
                std::unique_ptr<OpenFile>& file) {
  if (!p.device.empty()) return open_device(pc, p.device, file);
  if (p.bad_last) return how == Disposition::kOpen ? err::kFileNotFound : err::kAccessDenied;
  // Creating a file with the directory or volume attribute is refused.
  if (how != Disposition::kOpen && (attributes & (attr::kDirectory | attr::kVolume))) return err::kAccessDenied;
  return vol->open(p.comps, mode, how, attributes, file);
}
}  // namespace

int Dos::open(const std::string& path, OpenMode mode, int& handle) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  std::unique_ptr<OpenFile> file;
  // The attributes argument is ignored for a plain open, so 0 is passed.
  if (int e = open_target(pc_, impl_->vol(p.drive), p, mode, Disposition::kOpen, 0, file)) return failed(last_error_, e);
  if (int e = impl_->add_handle(std::move(file), handle)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::create(const std::string& path, uint8_t attributes, int& handle) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  std::unique_ptr<OpenFile> file;
  // Create always opens read-write, and the disposition truncates any existing file.
  if (int e = open_target(pc_, impl_->vol(p.drive), p, OpenMode::kReadWrite, Disposition::kCreate, attributes, file))
    return failed(last_error_, e);
  if (int e = impl_->add_handle(std::move(file), handle)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::create_new(const std::string& path, uint8_t attributes, int& handle) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  // Checked before open_target, which would otherwise open the device.
  if (!p.device.empty()) return failed(last_error_, err::kFileExists);  // a device always exists
  std::unique_ptr<OpenFile> file;
  if (int e = open_target(pc_, impl_->vol(p.drive), p, OpenMode::kReadWrite, Disposition::kCreateNew, attributes,
                          file))
    return failed(last_error_, e);
  if (int e = impl_->add_handle(std::move(file), handle)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::close(int handle) {
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  // The claim is released before the file closes. The slot is freed even when close reports an
  // error, so the handle number is gone either way.
  impl_->release_claim(handle);
  const int e = f->close();
  impl_->handles[handle].reset();
  if (e) return failed(last_error_, e);
  return err::kOk;
}

int Dos::read(int handle, void* buffer, size_t count, size_t& done) {
  // Set before the handle check, so a failed call always reports 0 bytes done.
  done = 0;
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  if (int e = f->read(buffer, count, done)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::write(int handle, const void* buffer, size_t count, size_t& done) {
  // Set before the handle check, as in read.
  done = 0;
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  if (int e = f->write(buffer, count, done)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::seek(int handle, int64_t offset, Seek whence, int64_t& position) {
  // The new position comes from the OpenFile's seek; this only checks the handle.
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  if (int e = f->seek(offset, whence, position)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::get_file_time(int handle, DosDateTime& stamp) {
  // Reads the stamp through the OpenFile; this only checks the handle and records failures.
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  if (int e = f->get_time(stamp)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::set_file_time(int handle, const DosDateTime& stamp) {
  // Same handle check as get_file_time, before setting the stamp.
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  if (int e = f->set_time(stamp)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::remove(const std::string& path) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  if (p.bad_last) return failed(last_error_, err::kFileNotFound);
  // Device names cannot be removed.
  if (!p.device.empty()) return failed(last_error_, err::kAccessDenied);
  if (int e = impl_->vol(p.drive)->remove(p.comps)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::rename(const std::string& from, const std::string& to) {
  ParsedPath a, b;
  if (int e = impl_->parse(from, current_drive_, false, a)) return failed(last_error_, e);
  if (int e = impl_->parse(to, current_drive_, false, b)) return failed(last_error_, e);
  // Checked before either name, so "A:X" to "C:Y" gives kNotSameDevice even when the names are
  // bad.
  if (a.drive != b.drive) return failed(last_error_, err::kNotSameDevice);
  if (a.bad_last) return failed(last_error_, err::kFileNotFound);
  if (b.bad_last || !a.device.empty() || !b.device.empty()) return failed(last_error_, err::kAccessDenied);
  if (int e = impl_->vol(a.drive)->rename(a.comps, b.comps)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::get_attributes(const std::string& path, uint8_t& attributes) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  // Device names have no directory entry and are reported as not found.
  if (p.bad_last || !p.device.empty()) return failed(last_error_, err::kFileNotFound);
  // The root is refused with kPathNotFound before the volume is asked.
  if (p.comps.empty()) return failed(last_error_, err::kPathNotFound);  // the root has no directory entry
  FindEntry entry;
  if (int e = impl_->vol(p.drive)->stat(p.comps, entry)) return failed(last_error_, e);
  attributes = entry.attributes;
  return err::kOk;
}

int Dos::set_attributes(const std::string& path, uint8_t attributes) {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  if (p.bad_last || !p.device.empty()) return failed(last_error_, err::kFileNotFound);
  if (p.comps.empty()) return failed(last_error_, err::kPathNotFound);
  // The root is refused in the same way, before the volume is asked.
  if (int e = impl_->vol(p.drive)->set_attributes(p.comps, attributes)) return failed(last_error_, e);
  return err::kOk;
}

int Dos::find_first(const std::string& pattern, uint8_t attributes, FindState& state, FindEntry& entry) {
  // Resetting first means a failed search leaves no matches, so find_next then gives kNoMoreFiles.
  state = FindState{};
  ParsedPath p;
  if (int e = impl_->parse(pattern, current_drive_, true, p)) return failed(last_error_, e);
  if (p.bad_last || p.comps.empty()) return failed(last_error_, err::kFileNotFound);
  const std::string wanted = p.comps.back();
  // All but the last component name the folder to list; the last is the wildcard pattern.
  Components dir(p.comps.begin(), p.comps.end() - 1);
  Volume* vol = impl_->vol(p.drive);

  if (attributes & attr::kVolume) {
    // A search for the volume label finds only the label, which lives in the root.
    const std::string label = vol->label();
    // The label is found only when the pattern names the root; a pattern in any other folder finds
    // nothing.
    if (label.empty() || !dir.empty()) return failed(last_error_, err::kNoMoreFiles);
    FindEntry e;
    e.name = label;
    e.attributes = attr::kVolume;
    state.matches.push_back(e);
  } else {
    std::vector<FindEntry> all;
    // A missing folder from list is reported as a path error, as DOS does.
    if (int e = vol->list(dir, all)) return failed(last_error_, e == err::kFileNotFound ? err::kPathNotFound : e);
    std::sort(all.begin(), all.end(), [](const FindEntry& x, const FindEntry& y) { return x.name < y.name; });
    if (!dir.empty() && (attributes & attr::kDirectory)) {
      // Every folder but the root starts with its "." and ".." entries.
      FindEntry self;
      if (vol->stat(dir, self) == err::kOk) {
        for (const char* n : {".", ".."}) {
          self.name = n;
          // "." goes in at index 0 and then ".." at index 1, ahead of the sorted names. Both carry
          // the folder's own stat entry.
          all.insert(all.begin() + (n[1] ? 1 : 0), self);
        }
      }
    }
    const uint8_t special = attr::kHidden | attr::kSystem | attr::kDirectory;
    for (auto& e : all) {
      // An entry is skipped when it has a hidden, system or directory bit that the caller did not
      // ask for. Plain files always pass. For example, attributes 0 hide folders, while 0x10 shows
      // folders and plain files alike.
      if ((e.attributes & special & ~attributes) != 0) continue;
      if (!names::wildcard_match(wanted, e.name)) continue;
      state.matches.push_back(e);
    }
  }
  if (state.matches.empty()) return failed(last_error_, err::kNoMoreFiles);
  entry = state.matches[0];
  // find_next continues from here.
  state.next = 1;
  return err::kOk;
}

int Dos::find_next(FindState& state, FindEntry& entry) {
  // The state holds every match already, so later changes on disk do not show up in it.
  if (state.next >= state.matches.size()) return failed(last_error_, err::kNoMoreFiles);
  entry = state.matches[state.next++];
  return err::kOk;
}

int Dos::disk_free(int drive, DiskFree& info) const {
  // Uses the same numbering as current_directory: 0 for current, 1 for A:.
  const int d = drive == 0 ? current_drive_ : drive - 1;
  Volume* vol = impl_->vol(d);
  if (!vol) return failed(last_error_, err::kInvalidDrive);
  if (int e = vol->free_space(info)) return failed(last_error_, e);
  return err::kOk;
}

TimeOfDay Dos::now() const {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  // Hundredths come from microseconds / 10000. For example, 456789 µs gives 45.
  return TimeOfDay{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                   tm.tm_hour,        tm.tm_min,     tm.tm_sec,  int(tv.tv_usec / 10000)};
}

// Parsed in pattern mode, so wildcards are allowed in the last part; whether the file exists is
// never checked. For example, "b*.txt" on C: with current directory DIR gives "C:\DIR\B*.TXT".
int Dos::canonical(const std::string& path, std::string& full) const {
  full.clear();
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, true, p)) return failed(last_error_, e);
  if (p.bad_last) return failed(last_error_, err::kFileNotFound);
  full = std::string(1, char('A' + p.drive)) + ":\\" + join(p.comps);
  return err::kOk;
}

int Dos::host_path(const std::string& path, std::string& host) const {
  ParsedPath p;
  if (int e = impl_->parse(path, current_drive_, false, p)) return failed(last_error_, e);
  if (p.bad_last) return failed(last_error_, err::kFileNotFound);
  if (!p.device.empty()) return failed(last_error_, err::kInvalidFunction);
  // last_as_given lets a missing last component keep the case it was written in on the host.
  if (int e = impl_->vol(p.drive)->host_path(p.comps, p.last_as_given, host)) return failed(last_error_, e);
  return err::kOk;
}

// Uses the host rename, which replaces an existing target in one step. Every failure of that
// rename becomes kAccessDenied.
int Dos::replace(const std::string& from, const std::string& to) {
  std::string host_from, host_to;
  if (int e = host_path(from, host_from)) return e;
  if (int e = host_path(to, host_to)) return e;
  if (::rename(host_from.c_str(), host_to.c_str()) != 0) return failed(last_error_, err::kAccessDenied);
  return err::kOk;
}

int Dos::commit(int handle) {
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  // Only host files have a descriptor to sync.
  const int fd = f->host_fd();
  // Diskette images and devices keep nothing back: their writes are done when they return.
  if (fd >= 0 && ::fsync(fd) != 0) return failed(last_error_, err::kWriteFault);
  return err::kOk;
}

int Dos::commit_directory(const std::string& path) {
  std::string host;
  if (int e = host_path(path, host)) return e;
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An open failure counts as success, as the comment says.
  if (fd < 0) return err::kOk;  // not a host folder: a diskette's directory is written at once
  const int rc = ::fsync(fd);
  ::close(fd);
  return rc == 0 ? err::kOk : failed(last_error_, err::kWriteFault);
}

namespace {
FileStamp stamp_of(const struct stat& st) {
  FileStamp stamp;
  stamp.size = uint64_t(st.st_size);
  // The seconds are scaled to nanoseconds so that one integer orders the modification times.
  stamp.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}
}  // namespace

int Dos::file_stamp(const std::string& path, FileStamp& stamp) const {
  stamp = FileStamp{};
  std::string host;
  if (int e = host_path(path, host)) return e;
  struct stat st {};
  // Any stat failure is reported as not found.
  if (::stat(host.c_str(), &st) != 0) return failed(last_error_, err::kFileNotFound);
  // Folders and other non-regular host objects have no stamp.
  if (!S_ISREG(st.st_mode)) return failed(last_error_, err::kAccessDenied);
  stamp = stamp_of(st);
  return err::kOk;
}

int Dos::file_stamp(int handle, FileStamp& stamp) const {
  stamp = FileStamp{};
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  struct stat st {};
  const int fd = f->host_fd();
  // Devices and diskette files (fd < 0) and non-regular files all give access denied.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return failed(last_error_, err::kAccessDenied);
  stamp = stamp_of(st);
  return err::kOk;
}

std::string Dos::dos_path_of_host(const std::string& host) const { return impl_->dos_path_of_host(host); }

int Dos::host_fd(int handle) const {
  OpenFile* f = impl_->file(handle);
  // An invalid handle also gives -1, the same as a device.
  return f ? f->host_fd() : -1;
}

int Dos::claim(int handle, Claim how) {
  OpenFile* f = impl_->file(handle);
  if (!f) return failed(last_error_, err::kInvalidHandle);
  const int fd = f->host_fd();
  struct stat st {};
  // Files without a host descriptor, a failed fstat, and a handle that already holds a claim are
  // all granted without a new lock.
  if (fd < 0 || ::fstat(fd, &st) != 0 || impl_->claim_of_handle.count(handle)) return err::kOk;
  const Impl::FileId id{st.st_dev, st.st_ino};
  auto held = impl_->claims.find(id);
  if (held != impl_->claims.end()) {
    // The file is already locked by this program, so the new handle only adds a holder; no second
    // flock is taken.
    ++held->second.holders;
    impl_->claim_of_handle[handle] = id;
    return err::kOk;
  }
  // flock belongs to the open file, not to the process, so another program's claim is seen
  // whatever it opened; a file system without locks (some network shares) grants everything.
  const int op = (how == Claim::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc = 0;
  while ((rc = ::flock(fd, op)) != 0 && errno == EINTR) {
  }
  // LOCK_NB means the call never waits: a conflicting lock gives a sharing violation at once. Any
  // other flock error, such as a file system without locks, grants the claim.
  if (rc != 0) return errno == EWOULDBLOCK ? failed(last_error_, err::kSharingViolation) : err::kOk;
  // The duplicate shares the open file and therefore its flock. Keeping it open holds the lock
  // until release_claim closes it and the handle itself is closed.
  const int keeper = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keeper < 0) return err::kOk;
  impl_->claims[id] = Impl::HostClaim{keeper, 1};
  impl_->claim_of_handle[handle] = id;
  return err::kOk;
}

}  // namespace pc
