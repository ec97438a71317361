/*
 * Opens a ZIP file read-only with libzip and copies its central directory into Entry records once;
 * entries_ shares the archive's indexes, so read(i) pairs entry i with libzip's entry i. read must
 * follow a successful open, and it streams one entry through a 64 KiB buffer to a caller's sink,
 * holding it to the declared size. The destructor discards the handle, which is right since
 * nothing is written.
 */
#include "tools/unzip/archive_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <ctime>

namespace unzip {

ArchiveReader::~ArchiveReader() {
  if (archive_) zip_discard(archive_);
}

bool ArchiveReader::open(const std::string& host_path) {
  int error = 0;
  archive_ = zip_open(host_path.c_str(), ZIP_RDONLY, &error);
  if (!archive_) return false;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // One unreadable entry fails the whole open; archive_ stays set and the destructor releases
    // it.
    if (zip_stat_index(archive_, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) return false;
    Entry e;
    if (st.valid & ZIP_STAT_NAME) e.name = st.name;
    if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
    e.folder = !e.name.empty() && e.name.back() == '/';
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      // For entries made on Unix, the file mode sits in the high 16 bits of the external
      // attributes.
      const mode_t mode = mode_t(attributes >> 16);
      e.link = S_ISLNK(mode);
      e.folder = e.folder || S_ISDIR(mode);
    }
    // libzip gives the DOS date and time as a moment of local time; broken down again it is
    // the date and time the archive holds.
    if (st.valid & ZIP_STAT_MTIME) {
      struct tm tm {};
      const time_t t = st.mtime;
      if (localtime_r(&t, &tm)) {
        e.year = tm.tm_year + 1900, e.month = tm.tm_mon + 1, e.day = tm.tm_mday;
        e.hour = tm.tm_hour, e.minute = tm.tm_min, e.second = tm.tm_sec;
      }
    }
    entries_.push_back(e);
  }
  return true;
}

ArchiveReader::Read ArchiveReader::read(size_t index, const std::function<bool(const char*, size_t)>& sink) {
  zip_file_t* file = zip_fopen_index(archive_, index, 0);
  if (!file) return Read::kDamaged;
  // index must be below entries_.size().
  const uint64_t declared = entries_[index].size;
  uint64_t total = 0;
  Read result = Read::kOk;
  char buffer[65536];
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      result = Read::kDamaged;
      break;
    }
    if (n == 0) break;
    // total never exceeds declared, so the subtraction cannot wrap. With declared 100, total 90
    // and a piece of 20, the piece is not handed on.
    if (uint64_t(n) > declared - total) {
      result = Read::kLonger;
      break;
    }
    total += uint64_t(n);
    if (!sink(buffer, size_t(n))) {
      result = Read::kStopped;
      break;
    }
  }
  // A stream that ends short of its declared size is as damaged as one that runs past it.
  if (result == Read::kOk && total != declared) result = Read::kDamaged;
  zip_fclose(file);
  return result;
}

}  // namespace unzip
