// Where a command of the command processor reads and writes: the console (its standard input
// and output), or DOS files named by the redirections "<", ">" and ">>" (the device NUL
// among them), as DOS's command processor sets them up.
#pragma once

#include <string>

namespace command {

class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Sends the output to a DOS file: created anew, or appended to (after its last byte, or
  // over a closing 1Ah). Returns the DOS error.
  int redirect(const std::string& dos_path, bool append);
  void write(const std::string& text);
  void line(const std::string& text) { write(text + "\r\n"); }
  bool redirected() const { return handle_ >= 0; }
  int handle() const { return handle_; }

 private:
  int handle_ = -1;
};

class Input {
 public:
  // Reads from a DOS file instead of the console. Returns the DOS error.
  int redirect(const std::string& dos_path);
  // The next line without its line end; false at the end of the input.
  bool line(std::string& out);
  bool redirected() const { return redirected_; }
  const std::string& bytes() const { return bytes_; }

 private:
  bool redirected_ = false;
  std::string bytes_;
  size_t at_ = 0;
};

}  // namespace command
