// unzip, the adapter in the program's directory: "unzip ARCHIVE -o" unpacks a ZIP archive given
// by DOS path into the current DOS directory with Info-ZIP's unzip, and never writes outside
// that directory. Each entry is checked before anything is written:
//   - absolute names, drive letters, ".." components and symbolic links are refused (named in
//     a message, nothing written for them);
//   - folders inside the archive are flattened: the file goes into the current directory;
//   - names DOS cannot hold become DOS names (8.3, upper case, other bytes as "_"), a name
//     already taken by an earlier entry getting a number;
//   - an entry larger than the disk's free space is refused.
// Entries are read one by one with "unzip -p" (the bytes on a pipe) and written through DOS,
// so that a diskette drive serves as well as a host folder. Without -o an existing file is
// kept. "-o" and archive names in any order; the archive may lack its ".ZIP".
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/process.h"
#include "platform/pc.h"

extern char** environ;

PC_TOOL_NEED(48);

namespace {

struct Entry {
  std::string name;
  uint64_t size = 0;
  bool link = false;
  bool folder = false;
  // Date and time as the archive holds them ("94-Mar-15", "10:30"); 0 when not readable.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// The entry's date from zipinfo's "yy-Mon-dd" and "hh:mm"; DOS dates run from 1980.
void read_date(const std::string& date, const std::string& time, Entry& e) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (date.size() != 9 || date[2] != '-' || date[6] != '-' || time.size() != 5 || time[2] != ':') return;
  int month = 0;
  for (int m = 0; m < 12; ++m)
    if (date.compare(3, 3, kMonths[m]) == 0) month = m + 1;
  const int yy = std::atoi(date.substr(0, 2).c_str());
  if (month == 0) return;
  e.year = yy < 80 ? 2000 + yy : 1900 + yy;
  e.month = month;
  e.day = std::atoi(date.substr(7, 2).c_str());
  e.hour = std::atoi(time.substr(0, 2).c_str());
  e.minute = std::atoi(time.substr(3, 2).c_str());
}

// Runs the host unzip with arguments (no shell); `out` gets its standard output.
int run_unzip(const std::vector<std::string>& args, std::string& out, const std::function<void(const char*, size_t)>* sink = nullptr) {
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 0, 0);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fd[1]);
  if (rc != 0) {
    ::close(pipe_fd[0]);
    return -1;
  }
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(pipe_fd[0], buffer, sizeof buffer)) > 0) {
    if (sink) (*sink)(buffer, size_t(n));
    else out.append(buffer, size_t(n));
  }
  ::close(pipe_fd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries as zipinfo lists them: permissions, size and name per line.
bool list_entries(const std::string& archive, std::vector<Entry>& entries) {
  std::string out;
  if (run_unzip({"unzip", "-Z", "-l", archive}, out) > 1) return false;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    // "-rw-r--r--  3.0 unx     1234 tx      567 defN 24-Jan-01 12:00 name"
    if (line.size() < 10 || line.rfind("Archive:", 0) == 0 || line.rfind("Zip file size:", 0) == 0) continue;
    std::vector<std::string> fields;
    size_t p = 0;
    for (int k = 0; k < 9 && p < line.size(); ++k) {
      p = line.find_first_not_of(' ', p);
      if (p == std::string::npos) break;
      const size_t q = line.find(' ', p);
      fields.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
      p = q == std::string::npos ? line.size() : q;
    }
    // An entry line: mode, version, system, size, ...; the summary line does not look so.
    if (fields.size() < 9 || p >= line.size() || fields[1].find('.') == std::string::npos ||
        fields[3].find_first_not_of("0123456789") != std::string::npos)
      continue;
    Entry e;
    e.name = line.substr(p + 1);
    e.size = std::strtoull(fields[3].c_str(), nullptr, 10);
    e.link = line[0] == 'l';
    e.folder = line[0] == 'd' || (!e.name.empty() && e.name.back() == '/');
    read_date(fields[7], fields[8], e);
    entries.push_back(e);
  }
  return true;
}

bool unsafe(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (part == "..") return true;
      part.clear();
    } else {
      part += name[i];
    }
  }
  return false;
}

// The DOS name an entry's file gets: its last component as 8.3, upper case.
std::string dos_name(const std::string& entry, std::set<std::string>& taken) {
  std::string last = entry.substr(entry.find_last_of("/\\") + 1);
  std::string base = last, ext;
  const size_t dot = last.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    base = last.substr(0, dot);
    ext = last.substr(dot + 1);
  }
  auto clean = [](std::string s, size_t n) {
    std::string out;
    for (char c : s) {
      const char u = char(std::toupper(static_cast<unsigned char>(c)));
      out += (std::isalnum(static_cast<unsigned char>(u)) || std::string("$%'-_@~`!(){}^#&").find(u) != std::string::npos) ? u : '_';
      if (out.size() == n) break;
    }
    return out;
  };
  base = clean(base, 8);
  ext = clean(ext, 3);
  if (base.empty()) base = "FILE";
  std::string name = ext.empty() ? base : base + "." + ext;
  for (int n = 1; taken.count(name); ++n) {
    const std::string suffix = "~" + std::to_string(n);
    const std::string b = base.substr(0, 8 - std::min<size_t>(8, suffix.size())) + suffix;
    name = ext.empty() ? b : b + "." + ext;
  }
  taken.insert(name);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot_tool(argc > 0 ? argv[0] : "unzip");
  const std::vector<std::string> words = pc::tail_words(pc::tool_tail(argc, argv));
  bool overwrite = false;
  std::string archive;
  for (const auto& w : words) {
    if (w == "-o" || w == "-O") overwrite = true;
    else if (!w.empty() && w[0] != '-' && archive.empty()) archive = w;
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
  std::vector<Entry> entries;
  if (!list_entries(host, entries)) {
    std::printf("unzip:  %s is not a readable ZIP archive\r\n", archive.c_str());
    pc::end_child(9);
  }
  std::printf("Archive:  %s\r\n", archive.c_str());
  std::set<std::string> taken;
  int refused = 0;
  for (const Entry& e : entries) {
    if (e.folder) continue;
    if (unsafe(e.name) || e.link) {
      std::printf("  skipping: %s (%s)\r\n", e.name.c_str(), e.link ? "a symbolic link" : "outside the directory");
      ++refused;
      continue;
    }
    pc::DiskFree f;
    if (dos.disk_free(0, f) == pc::err::kOk && e.size > f.free_bytes()) {
      std::printf("  skipping: %s (larger than the free space)\r\n", e.name.c_str());
      ++refused;
      continue;
    }
    const std::string name = dos_name(e.name, taken);
    if (!overwrite && dos.get_attributes(name, attributes) == pc::err::kOk) {
      std::printf("  skipping: %s (exists)\r\n", name.c_str());
      continue;
    }
    int handle = -1;
    if (dos.create(name, 0, handle) != pc::err::kOk) {
      std::printf("  error:    cannot create %s\r\n", name.c_str());
      ++refused;
      continue;
    }
    bool full = false;
    uint64_t written = 0;
    const std::function<void(const char*, size_t)> sink = [&](const char* bytes, size_t n) {
      if (full) return;
      size_t put = 0;
      dos.write(handle, bytes, n, put);
      written += put;
      if (put < n) full = true;
    };
    std::string unused;
    run_unzip({"unzip", "-p", host, e.name}, unused, &sink);
    // The file keeps the date it has in the archive, as unzip gives it on DOS.
    if (e.year) dos.set_file_time(handle, pc::pack_date_time(e.year, e.month, e.day, e.hour, e.minute, 0));
    dos.close(handle);
    if (full) {
      dos.remove(name);
      std::printf("  error:    disk full writing %s\r\n", name.c_str());
      ++refused;
      continue;
    }
    std::printf("  inflating: %s\r\n", name.c_str());
  }
  pc::end_child(refused ? 1 : 0);
}
