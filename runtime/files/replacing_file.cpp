#include "runtime/files/replacing_file.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/pc.h"

namespace rt {

namespace {
pc::Dos& dos() { return pc::the().dos(); }

std::string directory_part(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Makes the new name in the target's directory durable.
void commit_directory_of(const std::string& dos_path) {
  std::string dir = directory_part(dos_path);
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
  if (dir.empty() || dir.back() == ':') dir += ".";
  dos().commit_directory(dir);
}
}  // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

int ReplacingFile::create(const std::string& dos_path, const char* prefix) {
  abandon();
  target_ = dos_path;
  // A file DOS would refuse to create over (read-only, a directory) is refused here too.
  uint8_t attributes = 0;
  if (dos().get_attributes(dos_path, attributes) == pc::err::kOk &&
      (attributes & (pc::attr::kReadOnly | pc::attr::kDirectory | pc::attr::kVolume)))
    return pc::err::kAccessDenied;
  const std::string dir = directory_part(dos_path);
  static unsigned serial = 0;
  int rc = pc::err::kFileExists;
  for (int attempt = 0; attempt < 200 && rc == pc::err::kFileExists; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%.4s%04X.TMP", prefix, (serial++ + unsigned(::getpid())) & 0xFFFFu);
    temp_ = dir + name;
    int handle = -1;
    rc = dos().create_new(temp_, 0, handle);
    if (rc == pc::err::kOk) {
      dos().close(handle);
      rc = file_.open(temp_, pc::OpenMode::kReadWrite);
      // Claimed while it is written, so that a cleanup by another copy passes it over.
      if (rc == pc::err::kOk) rc = file_.claim_exclusive() == pc::err::kOk ? pc::err::kOk : pc::err::kFileExists;
      if (rc != pc::err::kOk) {
        file_.close();
        dos().remove(temp_);
      }
    }
  }
  if (rc != pc::err::kOk) temp_.clear();
  return rc;
}

bool ReplacingFile::commit() {
  if (temp_.empty()) return false;
  if (file_.is_open() && file_.commit() != pc::err::kOk) {
    abandon();
    return false;
  }
  // The file stays open (and claimed) until it has its name, so that a cleanup by another
  // copy of the program never takes it for abandoned.
  uint8_t attributes = 0;
  const bool target_exists = dos().get_attributes(target_, attributes) == pc::err::kOk;
  bool done = false;
  if (target_exists && dos().replace(temp_, target_) == pc::err::kOk) {
    // One rename replaced the old file: at every moment the name held a whole file.
    done = true;
    commit_directory_of(target_);
  } else {
    // A new name, or a drive that is no host folder: the DOS rename (after removing the old file).
    if (dos().host_fd(file_.handle()) < 0) file_.close();  // a diskette renames closed files only
    if (target_exists) dos().remove(target_);
    done = dos().rename(temp_, target_) == pc::err::kOk;
    if (done) commit_directory_of(target_);
  }
  if (!done) {
    abandon();
    return false;
  }
  file_.close();
  temp_.clear();
  return true;
}

void ReplacingFile::abandon() {
  file_.close();
  if (!temp_.empty() && pc::booted()) dos().remove(temp_);
  temp_.clear();
}

}  // namespace rt

namespace rt {

void remove_abandoned_temporaries(const char* prefix) {
  pc::FindState state;
  pc::FindEntry entry;
  std::vector<std::string> names;
  const std::string pattern = std::string(prefix) + "*.TMP";
  for (int rc = dos().find_first(pattern, 0, state, entry); rc == pc::err::kOk; rc = dos().find_next(state, entry))
    names.push_back(entry.name);
  for (const std::string& name : names) {
    DosFile f;
    if (f.open(name, pc::OpenMode::kRead) != pc::err::kOk || f.claim_exclusive() != pc::err::kOk) continue;
    f.close();
    dos().remove(name);
  }
}

}  // namespace rt
