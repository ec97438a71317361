// unzip, the adapter in the program's directory: "unzip ARCHIVE -o" unpacks a ZIP archive given
// by DOS path into the current DOS directory, and never writes outside that directory. The
// archive is read in this process, in one pass (libzip); an entry's name is only data, never
// part of a command. Each entry is checked before anything is written:
//   - absolute names, drive letters, ".." components and symbolic links are refused (named in
//     a message, nothing written for them), as are encrypted entries;
//   - folders inside the archive are flattened: the file goes into the current directory;
//   - names DOS cannot hold become DOS names (8.3, upper case, other bytes as "_"), a name
//     already taken by an earlier entry getting a number;
//   - an entry whose declared size is larger than the disk's free space is refused; while it
//     is written, its real size is held to the declared size and to that free space, and an
//     entry that breaks either, or does not inflate cleanly, is removed again.
// Files go into the current directory (a host folder directly, a diskette through DOS) and
// keep the date and time the archive holds. Without -o an existing file is kept. "-o" and
// the archive name in any order; the archive may lack its ".ZIP". Any other option ends it
// with the usage line and exit code 10, having unpacked nothing.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/pc.h"
#include "tools/unzip/archive_reader.h"
#include "tools/unzip/destination.h"
#include "tools/unzip/entry_names.h"

PC_TOOL_NEED(48);

namespace {

// Why an entry is not written, or "" when it may be.
const char* refusal(const unzip::Entry& e) {
  if (e.link) return "a symbolic link";
  if (unzip::leaves_directory(e.name)) return "outside the directory";
  if (e.encrypted) return "encrypted";
  return "";
}

void skipping(const std::string& name, const char* why) {
  std::printf("  skipping: %s (%s)\r\n", unzip::printable(name).c_str(), why);
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot_tool(argc > 0 ? argv[0] : "unzip");
  const std::vector<std::string> words = pc::tail_words(pc::tool_tail(argc, argv));
  bool overwrite = false;
  std::string archive;
  for (const auto& w : words) {
    if (w == "-o" || w == "-O") {
      overwrite = true;
    } else if (!w.empty() && w[0] == '-') {
      // Another option asks for something else (a listing, a test): nothing is unpacked.
      std::printf("unzip:  unknown option %s\r\n", w.c_str());
      archive.clear();
      break;
    } else if (archive.empty()) {
      archive = w;
    }
  }
  if (archive.empty()) {
    std::printf("Usage: unzip archive [-o]\r\n");
    pc::end_child(10);
  }
  pc::Dos& dos = pc::the().dos();
  std::string host;
  uint8_t attributes = 0;
  if (dos.get_attributes(archive, attributes) != pc::err::kOk && dos.get_attributes(archive + ".ZIP", attributes) == pc::err::kOk)
    archive += ".ZIP";
  if (dos.host_path(archive, host) != pc::err::kOk || ::access(host.c_str(), R_OK) != 0) {
    std::printf("unzip:  cannot find %s\r\n", archive.c_str());
    pc::end_child(9);
  }
  unzip::ArchiveReader reader;
  if (!reader.open(host)) {
    std::printf("unzip:  %s is not a readable ZIP archive\r\n", archive.c_str());
    pc::end_child(9);
  }
  std::printf("Archive:  %s\r\n", archive.c_str());
  const std::unique_ptr<unzip::Destination> out = unzip::current_directory();
  std::set<std::string> taken;
  int refused = 0;
  for (size_t i = 0; i < reader.entries().size(); ++i) {
    const unzip::Entry& e = reader.entries()[i];
    if (e.folder && !e.link) continue;
    if (const char* why = refusal(e); *why) {
      skipping(e.name, why);
      ++refused;
      continue;
    }
    pc::DiskFree f;
    const uint64_t room = dos.disk_free(0, f) == pc::err::kOk ? f.free_bytes() : 0;
    if (e.size > room) {
      skipping(e.name, "larger than the free space");
      ++refused;
      continue;
    }
    const std::string name = unzip::dos_name(e.name, taken);
    if (!overwrite && out->exists(name)) {
      std::printf("  skipping: %s (exists)\r\n", name.c_str());
      continue;
    }
    if (!out->create(name)) {
      std::printf("  error:    cannot create %s\r\n", name.c_str());
      ++refused;
      continue;
    }
    uint64_t written = 0;
    bool full = false;
    const auto result = reader.read(i, [&](const char* bytes, size_t n) {
      if (n > room - written || !out->write(bytes, n)) {
        full = true;
        return false;
      }
      written += n;
      return true;
    });
    const bool good = result == unzip::ArchiveReader::Read::kOk;
    // The file keeps the date it has in the archive, as unzip gives it on DOS.
    out->close(e.year ? pc::pack_date_time(e.year, e.month, e.day, e.hour, e.minute, e.second) : pc::DosDateTime{},
               good);
    if (!good) {
      if (full) std::printf("  error:    disk full writing %s\r\n", name.c_str());
      else if (result == unzip::ArchiveReader::Read::kLonger)
        std::printf("  error:    %s is longer than its declared size\r\n", name.c_str());
      else std::printf("  error:    %s is damaged\r\n", name.c_str());
      ++refused;
      continue;
    }
    std::printf("  inflating: %s\r\n", name.c_str());
  }
  pc::end_child(refused ? 1 : 0);
}
