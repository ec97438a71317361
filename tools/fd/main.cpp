// FD.EXE of the small PC: sets the date and time of the files matching a pattern.
//   FD A:disk.* /d06-30-94 /t00:00:00
// /dMM-DD-YY (a two-digit year from 80 means 19YY, below 80 20YY, or four digits) and
// /tHH:MM:SS; either may be left out, keeping that part of each file's stamp.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/process.h"
#include "platform/pc.h"

// The overview falls on an unnumbered line, so the first comment is here. Options are matched by
// their first letter after "/", case-insensitively; any other word becomes the file pattern, and
// the last such word wins.
PC_TOOL_NEED(16);

namespace {

bool parse_date(const std::string& s, int& y, int& m, int& d) {
  // Month, day and year in that order, separated by dashes or slashes; "06/30/94" is read like
  // "06-30-94".
  if (std::sscanf(s.c_str(), "%d-%d-%d", &m, &d, &y) != 3 && std::sscanf(s.c_str(), "%d/%d/%d", &m, &d, &y) != 3) return false;
  // Two-digit years: 94 becomes 1994 and 05 becomes 2005. A four-digit year passes unchanged. The
  // bounds 1980 to 2107 are the span of DOS's seven-bit year field counted from 1980.
  if (y < 100) y += y >= 80 ? 1900 : 2000;
  return y >= 1980 && y <= 2107 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool parse_time(const std::string& s, int& h, int& mi, int& se) {
  // Seconds default to zero, so "/t12:30" is accepted because sscanf returns 2.
  se = 0;
  if (std::sscanf(s.c_str(), "%d:%d:%d", &h, &mi, &se) < 2) return false;
  return h >= 0 && h < 24 && mi >= 0 && mi < 60 && se >= 0 && se < 60;
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot_tool(argc > 0 ? argv[0] : "FD.EXE");
  const std::vector<std::string> words = pc::tail_words(pc::tool_tail(argc, argv));
  std::string pattern;
  bool set_date = false, set_time = false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  for (const std::string& w : words) {
    if (w.size() >= 2 && w[0] == '/' && std::tolower(static_cast<unsigned char>(w[1])) == 'd') {
      // set_date records whether the parse succeeded. A bad value ends the tool with exit code 1
      // before any file is touched. A later /d replaces an earlier one.
      if (!(set_date = parse_date(w.substr(2), y, mo, d))) {
        std::printf("Invalid date: %s\r\n", w.c_str());
        pc::end_child(1);
      }
    } else if (w.size() >= 2 && w[0] == '/' && std::tolower(static_cast<unsigned char>(w[1])) == 't') {
      if (!(set_time = parse_time(w.substr(2), h, mi, se))) {
        std::printf("Invalid time: %s\r\n", w.c_str());
        pc::end_child(1);
      }
    } else {
      pattern = w;
    }
  }
  if (pattern.empty()) {
    std::printf("Usage: FD files [/dMM-DD-YY] [/tHH:MM:SS]\r\n");
    pc::end_child(1);
  }
  pc::Dos& dos = pc::the().dos();
  // Found entries carry bare names, so the drive or folder part of the pattern is kept and put
  // back: "A:disk.*" gives folder "A:".
  const size_t cut = pattern.find_last_of("\\:");
  const std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  pc::FindState state;
  pc::FindEntry entry;
  int count = 0;
  for (int rc = dos.find_first(pattern, 0, state, entry); rc == pc::err::kOk; rc = dos.find_next(state, entry)) {
    const std::string file = folder + entry.name;
    int handle = -1;
    if (dos.open(file, pc::OpenMode::kReadWrite, handle) != pc::err::kOk) {
      std::printf("%-12s  cannot be changed\r\n", entry.name.c_str());
      continue;
    }
    pc::DosDateTime stamp = entry.stamp;
    // Without /d the date fields are zero, so a valid placeholder date of 1980-01-01 is packed.
    // Only the halves chosen by set_date and set_time are copied into the stamp.
    const pc::DosDateTime now = pc::pack_date_time(y ? y : 1980, mo ? mo : 1, d ? d : 1, h, mi, se);
    if (set_date) stamp.date = now.date;
    if (set_time) stamp.time = now.time;
    const int rc2 = dos.set_file_time(handle, stamp);
    dos.close(handle);
    if (rc2 != pc::err::kOk) {
      std::printf("%-12s  cannot be changed\r\n", entry.name.c_str());
      continue;
    }
    // DOS packing: day in bits 0-4, month 5-8, years since 1980 from bit 9; hours from bit 11,
    // minutes 5-10, two-second units 0-4. Year field 14 prints (14+80)%100 = 94, and 25 prints 05.
    std::printf("%-12s  %02u-%02u-%02u  %2u:%02u:%02u\r\n", entry.name.c_str(), (stamp.date >> 5) & 15, stamp.date & 31,
                ((stamp.date >> 9) + 80) % 100, stamp.time >> 11, (stamp.time >> 5) & 63, (stamp.time & 31) * 2);
    ++count;
  }
  // Exit code 1 also when every match failed to change.
  if (count == 0) {
    std::printf("No files found\r\n");
    pc::end_child(1);
  }
  pc::end_child(0);
}
