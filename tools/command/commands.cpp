/*
 * Carries out one command line. run_line takes out the redirections and splits off the command
 * name. An internal command's words then go to its do_ function, while an external program is
 * looked up on PATH and run through pc::execute. Internal commands write through an Output and
 * read through an Input, which reach either the console or a DOS file. External programs get host
 * descriptors instead, with temporary files standing in for drives that are not host folders. All
 * file work goes through the running PC's DOS layer, so paths are DOS paths and failures are
 * pc::err codes.
 */
#include "commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/drives.h"
#include "platform/dos/process.h"
#include "platform/pc.h"
#include "shell_io.h"

namespace command {

namespace {

// Each DOS call in this file goes through this accessor, so every command sees the same current
// drive and directories of the running PC.
pc::Dos& dos() { return pc::the().dos(); }

using pc::names::upper;  // DOS upper-casing: ASCII letters only, whatever the locale

// Strips blanks and tabs from both ends; an empty or all-blank string gives "" because
// find_first_not_of returns npos.
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Splits arguments at blanks, tabs, commas, semicolons and equals signs, all treated alike; runs
// of separators give no empty words, so "a,, b" gives "a" and "b".
std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = s.find_first_not_of(" \t,;=", at)) != std::string::npos) {
    const size_t end = s.find_first_of(" \t,;=", at);
    out.push_back(s.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return out;
}

// The files named by "<" and ">"/">>"; an empty string means that direction is not redirected.
struct Redirections {
  std::string input, output;
  bool append = false;
};

// Takes "<file", ">file" and ">>file" out of the line, wherever they stand.
std::string take_redirections(const std::string& line, Redirections& r) {
  std::string rest;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c != '<' && c != '>') {
      rest += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    // Only ">>" sets append; a second '>' after '<' is not special.
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The name runs until a blank or the next '<' or '>', so "dir>out.txt<in.txt" leaves "dir"
    // with both files set. A later redirection of the same kind replaces an earlier one, and a
    // sign at the very end gives an empty name, which counts as none.
    std::string name;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '<' && line[i] != '>') name += line[i++];
    if (c == '<') {
      r.input = name;
    } else {
      r.output = name;
      r.append = append;
    }
  }
  return rest;
}

bool has_wildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The folder part of a DOS path ("A:", "A:\", "\DIR\", "") and its name part.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  // Cuts after the last backslash, slash or colon: "A:\DIR\X.TXT" gives "A:\DIR\" and "X.TXT",
  // "A:X" gives "A:" and "X", and a bare name gives "" as folder.
  const size_t cut = path.find_last_of("\\/:");
  folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  name = cut == std::string::npos ? path : path.substr(cut + 1);
}

// A bare drive "C:" or a root counts as a folder exactly when the drive exists. For anything else
// the attributes are asked, and a failed query, such as for a path that does not exist, counts as
// not a folder.
bool is_directory(const std::string& path) {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  // Drive numbers start at 0 for A; the letter is upper-cased first, so "c:" and "C:" agree.
  const int drive = has_drive ? pc::names::upper(path[0]) - 'A' : dos().current_drive();
  if (path.size() == 2 && has_drive) return dos().drive_exists(drive);
  // A root ("\", "C:\") is a folder, though DOS gives no attributes for it.
  const size_t root = has_drive ? 2 : 0;
  if (path.size() == root + 1 && (path[root] == '\\' || path[root] == '/')) return dos().drive_exists(drive);
  uint8_t a = 0;
  return dos().get_attributes(path, a) == pc::err::kOk && (a & pc::attr::kDirectory);
}

// Files matching a pattern: their full DOS paths (folder part kept as given).
std::vector<std::string> matching_files(const std::string& pattern) {
  std::vector<std::string> out;
  std::string folder, name;
  split_path(pattern, folder, name);
  // Entries are collected until find_first or find_next returns anything other than kOk. Found
  // names carry no folder, so the pattern's folder part is put back in front of each.
  pc::FindState state;
  pc::FindEntry entry;
  for (int rc = dos().find_first(pattern, 0, state, entry); rc == pc::err::kOk; rc = dos().find_next(state, entry))
    out.push_back(folder + entry.name);
  return out;
}

std::string file_part(const std::string& path) {
  std::string folder, name;
  split_path(path, folder, name);
  return name;
}

// ---- internal commands -------------------------------------------------------------------

// What COPY says when it cannot make its target (`full_target` its full DOS path, when known):
// a drive's own trouble is named as DOS names it.
std::string creation_error(int rc, const std::string& full_target) {
  // The letter is the first character of the canonical target path. When canonicalizing failed and
  // the path is empty, the current drive's letter is used instead.
  const std::string drive(1, full_target.empty() ? char('A' + dos().current_drive()) : full_target[0]);
  if (rc == pc::err::kWriteProtected) return "Write protect error writing drive " + drive;
  if (rc == pc::err::kNotReady) return "Not ready writing drive " + drive;
  if (rc == pc::err::kInvalidDrive) return "Invalid drive specification";
  return "File creation error";
}

// Copies one file to one target path; returns 0 on success, or 1 after printing a DOS-style
// message.
int copy_one(const std::string& from, const std::string& to, Output& out) {
  std::string a, b;
  // Canonical paths catch one file named two ways, such as "X.TXT" and a full path to it. If
  // either canonical call fails the check is skipped, and b may stay empty for creation_error.
  if (dos().canonical(from, a) == 0 && dos().canonical(to, b) == 0 && a == b) {
    out.line("File cannot be copied onto itself");
    return 1;
  }
  int in = -1, dst = -1;
  if (dos().open(from, pc::OpenMode::kRead, in) != pc::err::kOk) {
    out.line("File not found - " + upper(from));
    return 1;
  }
  // A nonzero create code goes to creation_error; the source handle is closed first so it is not
  // left open.
  if (int rc = dos().create(to, 0, dst)) {
    dos().close(in);
    out.line(creation_error(rc, b));
    return 1;
  }
  // Reads in 32768-byte chunks until end of file (got == 0) or a read error; a failed or short
  // write is taken as a full disk.
  std::vector<char> buffer(32768);
  bool full = false;
  for (;;) {
    size_t got = 0, put = 0;
    if (dos().read(in, buffer.data(), buffer.size(), got) != pc::err::kOk || got == 0) break;
    if (dos().write(dst, buffer.data(), got, put) != pc::err::kOk || put < got) {
      full = true;
      break;
    }
  }
  dos().close(in);
  // The copy keeps the source's date and time.
  int src = -1;
  pc::DosDateTime stamp;
  // The source is opened again because `in` is already closed; failure to read or set the stamp is
  // ignored.
  if (dos().open(from, pc::OpenMode::kRead, src) == pc::err::kOk) {
    if (dos().get_file_time(src, stamp) == pc::err::kOk) dos().set_file_time(dst, stamp);
    dos().close(src);
  }
  // dst is closed only after its time is set. On a full disk the partial copy is then removed, so
  // no truncated file remains.
  dos().close(dst);
  if (full) {
    dos().remove(to);
    out.line("Insufficient disk space");
    return 1;
  }
  return 0;
}

// Several files into one (COPY *.TXT ALL.TXT): one after the other, each name shown. In ASCII
// mode, DOS's default for joining, each file ends at its first Ctrl+Z and one closes the whole;
// /B joins the bytes as they are.
int join_files(const std::vector<std::string>& sources, const std::string& target, bool binary, Output& out) {
  // `to` stays empty when the target cannot be canonicalized, which turns off the self-join check
  // below.
  std::string to;
  if (dos().canonical(target, to) != 0) to.clear();
  for (const auto& s : sources) {
    std::string from;
    if (!to.empty() && dos().canonical(s, from) == 0 && from == to) {
      // Joining a file into itself would lose its contents before they are read.
      out.line("Content of destination lost before copy");
      out.line("        0 file(s) copied");
      return 1;
    }
  }
  int dst = -1;
  if (int rc = dos().create(target, 0, dst)) {
    out.line(creation_error(rc, to));
    out.line("        0 file(s) copied");
    return 1;
  }
  bool full = false;
  std::vector<char> buffer(32768);
  for (const auto& s : sources) {
    out.line(upper(s));
    int in = -1;
    // A source that cannot be opened is skipped after its name is shown, and the join goes on with
    // the next one.
    if (dos().open(s, pc::OpenMode::kRead, in) != pc::err::kOk) continue;
    for (bool ended = false; !ended && !full;) {
      size_t got = 0, put = 0;
      if (dos().read(in, buffer.data(), buffer.size(), got) != pc::err::kOk || got == 0) break;
      if (!binary) {
        // Example: a 100-byte read with Ctrl+Z at offset 40 writes 40 bytes and sets ended, so
        // nothing after the mark is read from that file.
        const auto end_mark = std::find(buffer.begin(), buffer.begin() + long(got), '\x1A');
        ended = end_mark != buffer.begin() + long(got);
        got = size_t(end_mark - buffer.begin());
      }
      full = dos().write(dst, buffer.data(), got, put) != pc::err::kOk || put < got;
    }
    dos().close(in);
  }
  size_t put = 0;
  // In ASCII mode a single Ctrl+Z is written after all sources, closing the joined file.
  if (!binary && !full) full = dos().write(dst, "\x1A", 1, put) != pc::err::kOk || put < 1;
  dos().close(dst);
  if (full) {
    dos().remove(target);
    out.line("Insufficient disk space");
    out.line("        0 file(s) copied");
    return 1;
  }
  // A join reports one file copied, the target, however many sources went in; the count is
  // right-aligned in nine columns like do_copy's.
  out.line("        1 file(s) copied");
  return 0;
}

int do_copy(const std::vector<std::string>& args, Output& out) {
  std::vector<std::string> files;
  bool binary = false;
  for (const auto& a : args) {
    // Words starting with '/' are switches; only /B is recognized and the rest are ignored.
    if (a[0] != '/') files.push_back(a);
    else if (pc::names::upper(a) == "/B") binary = true;
  }
  if (files.empty()) {
    out.line("Required parameter missing");
    return 1;
  }
  const std::string source = files[0];
  // No target means the current directory, so "COPY A:X.TXT" copies into the current folder under
  // the same name.
  const std::string target = files.size() > 1 ? files[1] : ".";
  const std::vector<std::string> sources = has_wildcards(source) ? matching_files(source) : std::vector<std::string>{source};
  if (sources.empty()) {
    out.line("File not found - " + upper(source));
    out.line("        0 file(s) copied");
    return 1;
  }
  // The target counts as a folder when DOS says it is one, or when it ends in '\' or ':' even
  // though it may not exist.
  const bool into_folder = is_directory(target) || (!target.empty() && (target.back() == '\\' || target.back() == ':'));
  std::string target_folder, target_name;
  split_path(target, target_folder, target_name);
  // A target with wildcards names each copy after its source (COPY *.TXT *.BAK).
  const bool renamed = !into_folder && has_wildcards(target_name);
  // Several sources into one plain name are joined rather than copied one by one.
  if (!into_folder && !renamed && sources.size() > 1) return join_files(sources, target, binary, out);
  int copied = 0, rc = 0;
  for (const auto& s : sources) {
    std::string to = target;
    // Example: target "B:" and source "DIR\A.TXT" give "B:A.TXT"; a folder target "B:\OUT" gives
    // "B:\OUT\A.TXT".
    if (into_folder) to = target + ((target.back() == '\\' || target.back() == ':') ? "" : "\\") + file_part(s);
    if (renamed) to = target_folder + pc::names::name_from_pattern(file_part(s), target_name);
    if (copy_one(s, to, out) == 0) ++copied;
    else rc = 1;
  }
  char line[64];
  // Nine columns, matching the "        N file(s) copied" lines elsewhere in COPY.
  std::snprintf(line, sizeof line, "%9d file(s) copied", copied);
  out.line(line);
  // Returns 1 if any single copy failed, even when others succeeded.
  return rc;
}

int do_del(const std::vector<std::string>& args, Input& in, Output& out) {
  std::string pattern;
  // The last word that is not a switch is the pattern.
  for (const auto& a : args)
    if (a[0] != '/') pattern = a;
  if (pattern.empty()) {
    out.line("Required parameter missing");
    return 1;
  }
  // A folder name means all its files: "C:\DIR" becomes "C:\DIR\*.*" and "A:" becomes "A:*.*".
  if (is_directory(pattern)) pattern += (pattern.back() == '\\' || pattern.back() == ':') ? "*.*" : "\\*.*";
  std::string folder, name;
  split_path(pattern, folder, name);
  // Confirmation is asked only when a whole folder would be emptied.
  if (name == "*.*" || name == "*") {
    out.write("All files in directory will be deleted!\r\nAre you sure (Y/N)?");
    std::string answer;
    if (!in.line(answer)) answer.clear();
    // Redirected input is not echoed as it is read, so the answer is written out here to keep the
    // screen complete.
    if (in.redirected()) out.line(answer);
    // Any answer whose first non-blank character is not Y or y leaves every file in place and
    // returns 0.
    if (answer.empty() || pc::names::upper(trim(answer)[0]) != 'Y') return 0;
  }
  const std::vector<std::string> files = matching_files(pattern);
  if (files.empty()) {
    out.line("File not found");
    return 1;
  }
  int rc = 0;
  // Every match is tried even after a failure; one failure makes the result 1.
  for (const auto& f : files)
    if (int e = dos().remove(f)) {
      out.line(e == pc::err::kWriteProtected ? "Write protect error" : "Access denied - " + upper(f));
      rc = 1;
    }
  return rc;
}

int do_ren(const std::vector<std::string>& args, Output& out) {
  if (args.size() < 2) {
    out.line("Required parameter missing");
    return 1;
  }
  std::string folder, name;
  split_path(args[0], folder, name);
  // The new name must be a bare name: a drive or folder in it is refused, and it is applied in the
  // old name's folder.
  if (args[1].find_first_of("\\:") != std::string::npos) {
    out.line("Invalid parameter");
    return 1;
  }
  // Each file the name matches gets its new name from the second one (REN *.TXT *.BAK).
  const std::vector<std::string> sources = has_wildcards(name) ? matching_files(args[0]) : std::vector<std::string>{args[0]};
  // No match at all counts as a failure.
  bool failed = sources.empty();
  for (const auto& s : sources)
    if (dos().rename(s, folder + pc::names::name_from_pattern(file_part(s), args[1])) != pc::err::kOk) failed = true;
  if (failed) {
    // One message covers both causes, since rename's code is not inspected.
    out.line("Duplicate file name or File not found");
    return 1;
  }
  return 0;
}

// Packed FAT date: day in bits 0-4, month in bits 5-8, years since 1980 in bits 9-15, shown modulo
// 100 as two digits.
std::string dos_date(uint16_t d) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u-%02u-%02u", (d >> 5) & 15, d & 31, ((d >> 9) + 80) % 100);
  return b;
}

// Packed FAT time: hours in bits 11-15, minutes in bits 5-10; seconds are not shown. Hour 0 prints
// as "12:..a" and hour 13 as " 1:..p".
std::string dos_time(uint16_t t) {
  unsigned h = t >> 11, m = (t >> 5) & 63;
  const char ap = h >= 12 ? 'p' : 'a';
  h %= 12;
  if (h == 0) h = 12;
  char b[16];
  std::snprintf(b, sizeof b, "%2u:%02u%c", h, m, ap);
  return b;
}

int do_dir(const std::vector<std::string>& args, Output& out) {
  std::string target;
  for (const auto& a : args)
    if (a[0] != '/') target = a;
  int drive = dos().current_drive();
  // A drive letter in the argument overrides the current drive; an unknown one stops DIR before
  // any heading.
  if (target.size() >= 2 && target[1] == ':') drive = pc::names::upper(target[0]) - 'A';
  if (!dos().drive_exists(drive)) {
    out.line("Invalid drive specification");
    return 1;
  }
  std::string pattern = target.empty() ? "*.*" : target;
  // A folder or bare drive lists everything in it, as in do_del.
  if (is_directory(pattern)) pattern += (pattern.back() == '\\' || pattern.back() == ':') ? "*.*" : "\\*.*";
  std::string folder, name;
  split_path(pattern, folder, name);
  std::string full_folder;
  // The heading's folder; when canonicalizing fails, the drive's root is shown instead.
  if (dos().canonical(folder.empty() ? "." : folder, full_folder) != 0) full_folder = std::string(1, char('A' + drive)) + ":\\";
  // Drops a trailing backslash except on a root like "C:\" (size 3).
  if (full_folder.size() > 3 && full_folder.back() == '\\') full_folder.pop_back();

  pc::FindState state;
  pc::FindEntry entry;
  // Passing kDirectory lets folders appear in the listing alongside files.
  int rc = dos().find_first(pattern, pc::attr::kDirectory, state, entry);
  // Finding nothing is not an error here: the heading is still printed, then "File not found".
  if (rc != pc::err::kOk && rc != pc::err::kFileNotFound && rc != pc::err::kNoMoreFiles) {
    out.line(rc == pc::err::kNotReady ? "Not ready reading drive " + std::string(1, char('A' + drive))
                                      : "General failure reading drive " + std::string(1, char('A' + drive)));
    return 1;
  }
  const char letter = char('A' + drive);
  const std::string label = dos().volume(drive) ? dos().volume(drive)->label() : "";
  out.line("");
  out.line(label.empty() ? std::string(" Volume in drive ") + letter + " has no label"
                         : std::string(" Volume in drive ") + letter + " is " + label);
  uint32_t serial = 0;
  if (dos().volume(drive) && dos().volume(drive)->serial_number(serial) == pc::err::kOk) {
    char b[64];
    std::snprintf(b, sizeof b, " Volume Serial Number is %04X-%04X", serial >> 16, serial & 0xFFFF);
    out.line(b);
  }
  // A bare "C:" gets its root backslash back for the heading.
  out.line(" Directory of " + (full_folder.size() == 2 ? full_folder + "\\" : full_folder));
  out.line("");
  unsigned files = 0;
  uint64_t bytes = 0;
  for (; rc == pc::err::kOk; rc = dos().find_next(state, entry)) {
    // Volume labels, hidden and system entries are skipped and not counted.
    if (entry.attributes & (pc::attr::kVolume | pc::attr::kHidden | pc::attr::kSystem)) continue;
    std::string base = entry.name, ext;
    const size_t dot = entry.name.find('.');
    // Names are split at the first dot into the 8 and 3 columns; "." and ".." stay whole in the
    // first column.
    if (dot != std::string::npos && entry.name != "." && entry.name != "..") {
      base = entry.name.substr(0, dot);
      ext = entry.name.substr(dot + 1);
    }
    char line[96];
    if (entry.attributes & pc::attr::kDirectory) {
      std::snprintf(line, sizeof line, "%-8s %-3s     <DIR>     %s  %s", base.c_str(), ext.c_str(),
                    dos_date(entry.stamp.date).c_str(), dos_time(entry.stamp.time).c_str());
    } else {
      std::snprintf(line, sizeof line, "%-8s %-3s %9u %s  %s", base.c_str(), ext.c_str(), entry.size,
                    dos_date(entry.stamp.date).c_str(), dos_time(entry.stamp.time).c_str());
      bytes += entry.size;
    }
    ++files;
    out.line(line);
  }
  pc::DiskFree f;
  // disk_free numbers drives from 1 for A, hence drive + 1; a failed query shows 0 bytes free.
  const uint64_t free_bytes = dos().disk_free(drive + 1, f) == pc::err::kOk ? f.free_bytes() : 0;
  char line[96];
  // The totals are printed even when nothing matched.
  if (files == 0) out.line("File not found");
  std::snprintf(line, sizeof line, "%9u file(s) %14llu bytes", files, static_cast<unsigned long long>(bytes));
  out.line(line);
  std::snprintf(line, sizeof line, "%24llu bytes free", static_cast<unsigned long long>(free_bytes));
  out.line(line);
  return 0;
}

// Reads the whole file through Input, which stops at its first Ctrl+Z, and writes it unchanged.
// Only the first argument is used.
int do_type(const std::vector<std::string>& args, Output& out) {
  if (args.empty()) {
    out.line("Required parameter missing");
    return 1;
  }
  Input file;
  if (file.redirect(args[0]) != 0) {
    out.line("File not found - " + upper(args[0]));
    return 1;
  }
  out.write(file.bytes());
  return 0;
}

int do_cd(const std::vector<std::string>& args, Output& out) {
  // No argument or a bare drive prints that drive's current directory; anything else is a change
  // of directory.
  if (args.empty() || (args[0].size() == 2 && args[0][1] == ':')) {
    const int drive = args.empty() ? dos().current_drive() : pc::names::upper(args[0][0]) - 'A';
    std::string dir;
    // Here drives are numbered from 1 (prompt passes 0 for the current drive). The result carries
    // no leading backslash, so one is put in front.
    if (dos().current_directory(drive + 1, dir) != 0) {
      out.line("Invalid drive specification");
      return 1;
    }
    out.line(std::string(1, char('A' + drive)) + ":\\" + dir);
    return 0;
  }
  if (dos().change_directory(args[0]) != 0) {
    out.line("Invalid directory");
    return 1;
  }
  return 0;
}

// ---- external programs -------------------------------------------------------------------

// The program a command name stands for: its DOS path, or "" when there is none.
std::string find_program(const std::string& name) {
  // The name as given is tried first, relative to the current directory or by its own path. PATH
  // folders are searched only for a name with no drive or folder.
  std::vector<std::string> folders = {""};
  if (name.find_first_of("\\:") == std::string::npos) {
    const std::string path = pc::the().machine().getenv("PATH");
    size_t at = 0;
    // PATH is split at ';'; empty entries are dropped and each folder gets a trailing backslash.
    // An empty PATH passes once through the loop and adds nothing.
    while (at <= path.size()) {
      const size_t end = path.find(';', at);
      std::string f = trim(path.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (!f.empty()) folders.push_back(f.back() == '\\' ? f : f + "\\");
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  const bool has_extension = file_part(name).find('.') != std::string::npos;
  // Without an extension, .COM is tried before .EXE, then the bare name. For "EDIT" and a folder
  // "C:\DOS\" that is C:\DOS\EDIT.COM, C:\DOS\EDIT.EXE, then C:\DOS\EDIT. Each folder is finished
  // before the next is tried.
  const std::vector<std::string> extensions = has_extension ? std::vector<std::string>{""}
                                                            : std::vector<std::string>{".COM", ".EXE", ""};
  for (const auto& folder : folders)
    for (const auto& ext : extensions) {
      const std::string candidate = folder + name + ext;
      uint8_t a = 0;
      // A folder of that name is not taken as a program.
      if (dos().get_attributes(candidate, a) == pc::err::kOk && !(a & pc::attr::kDirectory)) return candidate;
    }
  return "";
}

// A host descriptor for a redirection: the host file itself when the drive is a host folder,
// otherwise a temporary file (its contents copied in for input, out after the run).
int host_descriptor(const std::string& dos_path, bool for_output, bool append, std::string& temp) {
  std::string host;
  // NUL, with or without an extension, maps to /dev/null in either direction.
  if (upper(dos_path) == "NUL" || upper(dos_path).rfind("NUL.", 0) == 0) return ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // A drive backed by a host folder gets the host file itself; -1 comes back when the host open
  // fails.
  if (dos().host_path(dos_path, host) == pc::err::kOk) {
    if (!for_output) return ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    return ::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  }
  char name[] = "/tmp/redirXXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return -1;
  // `temp` is set only in the temporary-file case; the caller must unlink it and, for output, copy
  // it back to the DOS file.
  temp = name;
  if (!for_output) {
    Input in;
    if (in.redirect(dos_path) != 0) {
      ::close(fd);
      ::unlink(name);
      return -1;
    }
    // The program reads its input from this file: one that could not be written whole (a full
    // disk) would give it other answers than the ones redirected, so the command is not run.
    const std::string& bytes = in.bytes();
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
      ::close(fd);
      ::unlink(name);
      return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
  }
  // An output descriptor is an empty temporary file at offset 0; an input one has been rewound to
  // the start of the copied text.
  return fd;
}

int run_external(const std::string& name, const std::string& tail, const Redirections& r, Output& out) {
  const std::string program = find_program(name);
  if (program.empty()) {
    out.line("Bad command or file name");
    return 1;
  }
  pc::ChildIo io;
  std::string temp_in, temp_out;
  // A failed input redirection stops the run. A failed output one does not, and io.output then
  // holds -1.
  if (!r.input.empty() && (io.input = host_descriptor(r.input, false, false, temp_in)) < 0) {
    out.line("File not found");
    return 1;
  }
  if (!r.output.empty()) io.output = host_descriptor(r.output, true, r.append, temp_out);
  // execute's own code tells whether the program could be started; the program's exit code is read
  // separately below.
  const int rc = pc::execute(pc::the(), program, tail, 0, io);
  if (io.input >= 0) ::close(io.input);
  if (io.output >= 0) ::close(io.output);
  if (!temp_in.empty()) ::unlink(temp_in.c_str());
  if (!temp_out.empty()) {
    // The output of a program redirected onto a drive that is no host folder.
    Output file;
    // The copy-back goes through Output, so ">>" onto a text file continues over its Ctrl+Z as
    // Output::redirect does.
    if (file.redirect(r.output, r.append) == 0) {
      std::FILE* f = std::fopen(temp_out.c_str(), "rb");
      std::string bytes;
      char buffer[4096];
      size_t n;
      while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      if (f) std::fclose(f);
      file.write(bytes);
    }
    ::unlink(temp_out.c_str());
  }
  if (rc == pc::err::kInsufficientMemory) {
    out.line("Program too big to fit in memory");
    return 1;
  }
  if (rc != 0) {
    out.line("Bad command or file name");
    return 1;
  }
  // Only the low byte of the program's code is returned; 257 gives 1.
  return pc::last_return_code() & 0xFF;
}

}  // namespace

std::string prompt() {
  std::string dir;
  dos().current_directory(0, dir);
  // The 0 asks for the current drive's directory; drive C with directory "DOS" gives "C:\DOS>".
  return std::string(1, char('A' + dos().current_drive())) + ":\\" + dir + ">";
}

int run_line(const std::string& raw, bool& exit_requested) {
  Redirections r;
  // Redirections come out first, so they may stand anywhere, even before the command name.
  std::string line = take_redirections(raw, r);
  // std::min keeps erase within bounds when the line is all blanks and find returns npos.
  line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
  if (trim(line).empty()) return 0;
  // The command's name ends at a blank, a switch or a full stop ("echo.", "cd..").
  size_t end = line.find_first_of(" \t/");
  std::string name = upper(line.substr(0, end));
  std::string rest = end == std::string::npos ? "" : line.substr(end);
  // "echo." is one word "ECHO."; rest becomes ".", which the ECHO branch turns into an empty line.
  if (name.rfind("ECHO.", 0) == 0) {
    rest = name.substr(4);
    name = "ECHO";
  } else if (name.rfind("CD..", 0) == 0 || name.rfind("CD\\", 0) == 0) {
    // "cd.." gives rest " ..", so the argument becomes ".."; "cd\dir" gives "\dir".
    rest = " " + line.substr(2);
    name = "CD";
  }
  if (name.size() == 2 && name[1] == ':' && rest.empty()) {
    // The name is upper-cased, so letters A to Z map to drives 0 to 25.
    const int drive = name[0] - 'A';
    if (!dos().drive_exists(drive)) {
      Output out;
      out.line("Invalid drive specification");
      return 1;
    }
    dos().set_current_drive(drive);
    return 0;
  }

  static const char* const kInternal[] = {"COPY", "DEL", "ERASE", "REN", "RENAME", "DIR", "ECHO", "CD", "CHDIR", "TYPE", "EXIT"};
  const bool internal = std::find_if(std::begin(kInternal), std::end(kInternal),
                                     [&](const char* n) { return name == n; }) != std::end(kInternal);
  if (!internal) {
    Output out;
    // An external program gets its name as typed (case kept) and the rest of the line unsplit as
    // its tail.
    return run_external(line.substr(0, end), rest, r, out);
  }

  Output out;
  // Redirections for internal commands are opened before the command runs, and failures are
  // reported on the console, not on the redirected output.
  if (!r.output.empty() && out.redirect(r.output, r.append) != 0) {
    Output console;
    console.line("File creation error");
    return 1;
  }
  Input in;
  if (!r.input.empty() && in.redirect(r.input) != 0) {
    Output console;
    console.line("File not found");
    return 1;
  }
  // Only internal commands split their arguments; ECHO uses rest as it stands.
  const std::vector<std::string> args = words(rest);
  if (name == "COPY") return do_copy(args, out);
  if (name == "DEL" || name == "ERASE") return do_del(args, in, out);
  if (name == "REN" || name == "RENAME") return do_ren(args, out);
  if (name == "DIR") return do_dir(args, out);
  if (name == "TYPE") return do_type(args, out);
  if (name == "CD" || name == "CHDIR") return do_cd(args, out);
  if (name == "EXIT") {
    exit_requested = true;
    return 0;
  }
  // ECHO: the rest of the line after one separator, trailing blanks included; "echo" alone
  // tells the echo state; "echo." writes an empty line.
  if (trim(rest).empty()) {
    out.line("ECHO is on");
    return 0;
  }
  // rest begins with the separator that ended the name (blank, tab or '/'), or with the "." of
  // "echo."; that one character is dropped.
  out.line(rest.substr(1));
  return 0;
}

}  // namespace command
