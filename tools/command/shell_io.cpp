/*
 * Implements the command processor's Output and Input, each going to the console unless redirect()
 * points it at a DOS file. A redirected Output writes each string straight to its DOS handle,
 * which the destructor closes. A redirected Input reads the whole file into memory at once, cut at
 * its first Ctrl+Z, and then hands out lines from that copy. Console input is read one character
 * at a time, with echo and backspace editing.
 */
#include "shell_io.h"

#include <cstdio>
#include <iostream>

#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace command {

namespace {
pc::Dos& dos() { return pc::the().dos(); }
}  // namespace

Output::~Output() {
  if (handle_ >= 0) dos().close(handle_);
  std::fflush(stdout);
}

int Output::redirect(const std::string& dos_path, bool append) {
  int handle = -1;
  int rc = pc::err::kFileNotFound;
  // Append opens an existing file read-write; when it is missing, or when not appending, the file
  // is created instead.
  if (append) rc = dos().open(dos_path, pc::OpenMode::kReadWrite, handle);
  if (rc == pc::err::kOk) {
    int64_t end = 0;
    dos().seek(handle, 0, pc::Seek::kEnd, end);
    // A text file that ends with 1Ah is continued over it.
    if (end > 0) {
      int64_t pos = 0;
      dos().seek(handle, -1, pc::Seek::kEnd, pos);
      char last = 0;
      size_t n = 0;
      dos().read(handle, &last, 1, n);
      // Example: a 10-byte file ending in 1Ah is continued from offset 9, over the mark; without
      // the mark, from offset 10.
      dos().seek(handle, last == 0x1A ? -1 : 0, pc::Seek::kEnd, pos);
    }
  } else {
    rc = dos().create(dos_path, 0, handle);
  }
  if (rc != pc::err::kOk) return rc;
  handle_ = handle;
  return 0;
}

void Output::write(const std::string& text) {
  if (handle_ >= 0) {
    size_t n = 0;
    dos().write(handle_, text.data(), text.size(), n);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int Input::redirect(const std::string& dos_path) {
  int handle = -1;
  if (int rc = dos().open(dos_path, pc::OpenMode::kRead, handle)) return rc;
  char buffer[4096];
  for (;;) {
    size_t n = 0;
    if (dos().read(handle, buffer, sizeof buffer, n) != pc::err::kOk || n == 0) break;
    bytes_.append(buffer, n);
  }
  dos().close(handle);
  // Text ends at its end-of-file byte.
  const size_t eof = bytes_.find('\x1A');
  if (eof != std::string::npos) bytes_.resize(eof);
  redirected_ = true;
  return 0;
}

bool Input::line(std::string& out) {
  out.clear();
  if (!redirected_) {
    // The console: what is typed, up to Enter (CR or LF).
    int c;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
      any = true;
      // Typed characters are echoed, as DOS's line input does.
      if (c == '\r' || c == '\n') {
        std::fputs("\r\n", stdout);
        std::fflush(stdout);
        return true;
      }
      // Codes 8 and 127 erase one character, shown as backspace, blank, backspace; other control
      // characters are dropped.
      if ((c == 8 || c == 127) && !out.empty()) {
        out.pop_back();
        std::fputs("\b \b", stdout);
      } else if (c >= 32) {
        out += char(c);
        std::putchar(c);
      }
      std::fflush(stdout);
    }
    // At end of input the result is true only if something was read, so a last line without Enter
    // still counts.
    return any;
  }
  if (at_ >= bytes_.size()) return false;
  const size_t end = bytes_.find_first_of("\r\n", at_);
  out = bytes_.substr(at_, end == std::string::npos ? std::string::npos : end - at_);
  at_ = end == std::string::npos ? bytes_.size() : end + 1;
  // Lines end at CR, LF or CR LF: "A\r\nB" gives "A", then "B", then false.
  if (end != std::string::npos && bytes_[end] == '\r' && at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
  return true;
}

}  // namespace command
