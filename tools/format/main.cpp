// FORMAT.COM of the small PC: "FORMAT A: /U" writes a fresh FAT12 file system onto the disk in
// a diskette drive, asking its questions in DOS's order and reading the answers from standard
// input (the answer file N.$$$ gives Enter, Enter, "n"): insert the diskette and press Enter,
// then, once the disk is formatted, the volume label, format another. A disk that cannot be
// formatted (empty drive, write-protected) ends the tool with exit code 4 before the label. Sectors that fail are marked bad, so a bad disk has less
// than 1457664 bytes free.
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/process.h"
#include "platform/fat/diskettes.h"
#include "platform/fat/format.h"
#include "platform/pc.h"

PC_TOOL_NEED(32);

namespace {

void say(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// One answer line from standard input (CR, LF or CR LF ends it; 1Ah ends the input).
bool answer(std::string& out) {
  out.clear();
  int c;
  bool any = false;
  while ((c = std::getchar()) != EOF && c != 0x1A) {
    any = true;
    if (c == '\r') {
      const int next = std::getchar();
      if (next != '\n' && next != EOF) std::ungetc(next, stdin);
      break;
    }
    if (c == '\n') break;
    out += char(c);
  }
  say(out + "\r\n");
  return any;
}

std::string with_commas(uint64_t n) {
  char b[32];
  std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(n));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  pc::boot_tool(argc > 0 ? argv[0] : "FORMAT.COM");
  const std::string tail = pc::tool_tail(argc, argv);
  int drive = -1;
  for (size_t i = 0; i + 1 < tail.size(); ++i)
    if (tail[i + 1] == ':' && std::isalpha(static_cast<unsigned char>(tail[i]))) {
      drive = pc::names::upper(tail[i]) - 'A';
      break;
    }
  if (drive < 0) {
    say("Required parameter missing\r\n");
    pc::end_child(1);
  }
  const char letter = char('A' + drive);
  for (;;) {
    say(std::string("Insert new diskette for drive ") + letter + ":\r\nand press ENTER when ready...");
    std::string line;
    answer(line);
    say("\r\nFormatting 1.44M\r\n");
    // The disk is formatted first; only a format that succeeded is reported complete and
    // asked for its label.
    pc::fat::FormatResult result;
    const int rc = pc::format_diskette(drive, pc::fat::FormatOptions{}, result);
    if (rc != 0) {
      switch (rc) {
        case pc::err::kInvalidDrive: say("Invalid drive specification\r\n"); break;
        case pc::err::kWriteProtected: say("\r\nWrite protect error\r\n"); break;
        case pc::err::kNotReady: say(std::string("\r\nNot ready reading drive ") + letter + "\r\n"); break;
        default: say("\r\nInvalid media or Track 0 bad - disk unusable\r\n"); break;
      }
      say("Format terminated.\r\n");
      pc::end_child(4);
    }
    say("Format complete.\r\n");
    say("\r\nVolume label (11 characters, ENTER for none)? ");
    std::string label;
    answer(label);
    label = pc::names::upper(label);
    if (pc::fat::valid_label(label) && pc::label_diskette(drive, label) != 0) say("Volume label not written\r\n");
    char line_text[160];
    std::snprintf(line_text, sizeof line_text, "\r\n%13s bytes total disk space\r\n", with_commas(result.total_bytes).c_str());
    say(line_text);
    if (result.bad_bytes) {
      std::snprintf(line_text, sizeof line_text, "%13s bytes in bad sectors\r\n", with_commas(result.bad_bytes).c_str());
      say(line_text);
    }
    std::snprintf(line_text, sizeof line_text, "%13s bytes available on disk\r\n\r\n", with_commas(result.free_bytes).c_str());
    say(line_text);
    std::snprintf(line_text, sizeof line_text, "%13d bytes in each allocation unit.\r\n%13llu allocation units available on disk.\r\n",
                  512, static_cast<unsigned long long>(result.free_bytes / 512));
    say(line_text);
    std::snprintf(line_text, sizeof line_text, "\r\nVolume Serial Number is %04X-%04X\r\n", result.serial >> 16,
                  result.serial & 0xFFFF);
    say(line_text);
    say("\r\nFormat another (Y/N)?");
    std::string again;
    if (!answer(again) || again.empty() || pc::names::upper(again[0]) != 'Y') break;
  }
  pc::end_child(0);
}
