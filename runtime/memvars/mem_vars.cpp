/*
 * Carries out SAVE and RESTORE. save_variables picks the matching visible variables, encodes them
 * with mem_file and writes them through a ReplacingFile, which takes the old file's place only on
 * commit. restore_variables reads the whole file and assigns each decoded entry. Both retry a
 * failed open for as long as the raised open error asks for a retry.
 */
#include "runtime/memvars/mem_vars.h"

#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_names.h"
#include "runtime/files/replacing_file.h"
#include "runtime/memvars/mem_file.h"

namespace rt {

void save_variables(const std::string& file_name, const std::string& skeleton, bool like, std::source_location loc) {
  note_line(loc);
  std::vector<mem::Entry> entries;
  for (const VisibleVar& v : visible_vars()) {
    if (!v.value) continue;
    const Kind k = v.value->kind;
    if (k != Kind::kChar && k != Kind::kNum && k != Kind::kDate && k != Kind::kLogic) continue;
    // A variable is kept when the match result equals `like`, so like=false keeps the names that
    // do not match.
    if (mem::skeleton_match(v.name, skeleton) != like) continue;
    entries.push_back({v.name, *v.value});
  }
  // The bytes are encoded once, before the open loop, so every retry writes the same bytes.
  const std::string bytes = mem::encode(entries);
  const std::string name = apply_name_rules(file_name, ".MEM");
  for (;;) {
    ReplacingFile out;
    const int rc = out.create(name, "~MEM");
    if (rc == 0) {
      size_t done = 0;
      // A write that falls short (a full disk) drops the new file and keeps the old one.
      if (out.file().write_at(0, bytes.data(), bytes.size(), done) == 0 && done == bytes.size()) out.commit();
      set_dos_error(0);
      return;
    }
    set_dos_error(rc);
    if (raise_open(name, "SAVE", rc).outcome != Outcome::kRetry) return;
  }
}

void restore_variables(const std::string& file_name, std::source_location loc) {
  note_line(loc);
  std::string bytes;
  for (;;) {
    DosFile in;
    std::string tried, opened;
    const int rc = open_by_rules(file_name, ".MEM", pc::OpenMode::kRead, in, tried, opened);
    if (rc == 0) {
      set_dos_error(0);
      // Read the whole file in pieces; its size is whatever the disk says.
      char buf[8192];
      size_t done = 0;
      for (uint64_t at = 0;; at += done) {
        // A read error or a zero-byte read ends the loop, and decode then works on whatever
        // arrived.
        if (in.read_at(at, buf, sizeof buf, done) != 0 || done == 0) break;
        bytes.append(buf, done);
      }
      break;
    }
    set_dos_error(rc);
    if (raise_open(tried, "RESTORE", rc).outcome != Outcome::kRetry) return;
  }
  // Entries are assigned in file order. When the open is given up, the function has already
  // returned and no variable changes.
  for (mem::Entry& e : mem::decode(bytes)) set_var(e.name, std::move(e.value));
}

}  // namespace rt
