/*
 * Provides the DOS character devices NUL, CON and PRN as open files. open_device picks one by
 * name; PRN runs a print command (the PC_PRINT setting, else lp) with a pipe on its standard
 * input, and the returned file writes into that pipe. Every device reports position 0 and the
 * current time, and ignores time changes. CON echoes keys through the video's tty and hands out
 * one typed line at a time; the standard printer opens PRN only on its first write.
 */
#include "platform/dos/devices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc.h"
#include "platform/machine/video.h"

extern char** environ;

namespace pc {

namespace {

class DeviceFile : public OpenFile {
 public:
  // Seeking a device never moves it: every seek succeeds and reports position 0.
  int seek(int64_t, Seek, int64_t& position) override {
    position = 0;
    return err::kOk;
  }
  int get_time(DosDateTime& stamp) override {
    stamp = dos_stamp_from_time(::time(nullptr));
    return err::kOk;
  }
  int set_time(const DosDateTime&) override { return err::kOk; }
  bool is_device() const override { return true; }
};

class Nul : public DeviceFile {
 public:
  // Reads end at once with nothing read, as at end of file; writes accept every byte and drop it.
  int read(void*, size_t, size_t& done) override {
    done = 0;
    return err::kOk;
  }
  int write(const void*, size_t count, size_t& done) override {
    done = count;
    return err::kOk;
  }
};

class Con : public DeviceFile {
 public:
  explicit Con(PC& pc) : pc_(pc) {}
  // Leftover bytes of the last line are handed out first, so reads of 3 bytes after typing AB give
  // "AB\r" and then "\n".
  int read(void* buffer, size_t count, size_t& done) override {
    done = 0;
    // A zero-length read returns without waiting for a key.
    if (count == 0) return err::kOk;
    if (pending_.empty()) read_line();
    done = std::min(count, pending_.size());
    pending_.copy(static_cast<char*>(buffer), done);
    pending_.erase(0, done);
    return err::kOk;
  }
  int write(const void* buffer, size_t count, size_t& done) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i) pc_.video().tty(p[i]);
    done = count;
    return err::kOk;
  }

 private:
  // One line from the keyboard as DOS's buffered input takes it.
  void read_line() {
    std::string line;
    for (;;) {
      // Only the low byte of the key code is kept; for extended keys it is 0.
      const uint8_t ch = uint8_t(pc_.read_key() & 0xFF);
      if (ch == 0x0D) break;
      // Backspace drops the last character and erases it on screen by back, space, back; on an
      // empty line it does nothing.
      if (ch == 0x08) {
        if (!line.empty()) {
          line.pop_back();
          for (uint8_t b : {uint8_t(8), uint8_t(' '), uint8_t(8)}) pc_.video().tty(b);
        }
        continue;
      }
      if (ch == 0) continue;  // extended keys have no character
      line += char(ch);
      pc_.video().tty(ch);
    }
    // Enter is echoed as CR LF, and the line is handed out with CR LF appended.
    pc_.video().tty('\r');
    pc_.video().tty('\n');
    pending_ = line + "\r\n";
  }

  PC& pc_;
  std::string pending_;
};

class Printer : public DeviceFile {
 public:
  // `pid` is -1 when the command has already ended (successfully).
  Printer(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~Printer() override { close(); }
  int read(void*, size_t, size_t& done) override {
    done = 0;
    return err::kAccessDenied;
  }
  int write(const void* buffer, size_t count, size_t& done) override {
    done = 0;
    // After close, fd_ is -1 and every write fails.
    if (fd_ < 0) return err::kWriteFault;
    // A print command that went away must not end the program through SIGPIPE.
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    // With SIGPIPE blocked, writing to a pipe whose reader has gone fails with EPIPE; the pending
    // signal is then taken with a zero timeout so restoring the old mask does not deliver it.
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    int result = err::kOk;
    // Partial writes are resumed until all bytes are out; EINTR retries, and any other error stops
    // with done holding the bytes already written.
    while (done < count) {
      ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (errno == EPIPE) {
          const struct timespec zero {};
          sigtimedwait(&pipe_set, nullptr, &zero);
        }
        result = err::kWriteFault;
        break;
      }
      done += size_t(n);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return result;
  }
  // Closing the write end gives the command end of input; its exit status is then awaited unless
  // it was reaped at start. Only exit code 0 counts as success, and a second close returns kOk at
  // once.
  int close() override {
    if (fd_ < 0) return err::kOk;
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    if (pid_ < 0) return err::kOk;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? err::kOk : err::kWriteFault;
  }

 private:
  pid_t pid_;
  int fd_;
};

// Handle 4: the printer started when the program first writes to it.
class StandardPrinter : public DeviceFile {
 public:
  explicit StandardPrinter(PC& pc) : pc_(pc) {}
  int read(void*, size_t, size_t& done) override {
    done = 0;
    return err::kAccessDenied;
  }
  int write(const void* buffer, size_t count, size_t& done) override {
    done = 0;
    // The printer is opened on the first write; if that fails the error is returned and the next
    // write tries again.
    if (!printer_)
      if (int e = open_device(pc_, "PRN", printer_)) return e;
    return printer_->write(buffer, count, done);
  }
  int close() override { return printer_ ? printer_->close() : err::kOk; }

 private:
  PC& pc_;
  std::unique_ptr<OpenFile> printer_;
};

}  // namespace

// Splits at spaces and tabs only, with no quoting; runs of them give no empty words, so "lp  -d x"
// gives lp, -d, x.
std::vector<std::string> split_command(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

int open_printer(const std::vector<std::string>& argv, std::unique_ptr<OpenFile>& file) {
  if (argv.empty()) return err::kNotReady;
  int fds[2];
  // Both ends are close-on-exec; dup2 onto descriptor 0 gives the child a read end without that
  // flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return err::kTooManyOpenFiles;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // The command's output and errors go to /dev/null: fd 1 is opened there and fd 2 is copied from
  // it.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  // The child starts with SIGPIPE at its default action and no blocked signals, whatever this
  // process has set.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attrs, &defaults);
  posix_spawnattr_setsigmask(&attrs, &none);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attrs, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attrs);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return err::kNotReady;
  }
  // A print command that fails at once (no printer, no spooler) means the printer is off line.
  for (int i = 0; i < 20; ++i) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A command that exited 0 is kept as already reaped (pid -1), so close only shuts the pipe;
    // any other exit means not ready.
    if (done == pid) {
      pid = -1;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
      ::close(fds[1]);
      return err::kNotReady;
    }
    // Twenty polls 5 ms apart give the command about 100 ms to fail before it counts as started.
    const struct timespec pause {0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  file = std::make_unique<Printer>(pid, fds[1]);
  return err::kOk;
}

std::unique_ptr<OpenFile> make_nul() { return std::make_unique<Nul>(); }
std::unique_ptr<OpenFile> make_con(PC& pc) { return std::make_unique<Con>(pc); }
std::unique_ptr<OpenFile> make_standard_printer(PC& pc) { return std::make_unique<StandardPrinter>(pc); }

// Names are compared exactly, so "nul" or "PRN:" gives kNotReady.
int open_device(PC& pc, const std::string& device, std::unique_ptr<OpenFile>& file) {
  if (device == "NUL") {
    file = make_nul();
    return err::kOk;
  }
  if (device == "CON") {
    file = make_con(pc);
    return err::kOk;
  }
  if (device == "PRN") {
    std::string command = pc.setting("PC_PRINT");
    if (command.empty()) command = "lp";
    return open_printer(split_command(command), file);
  }
  return err::kNotReady;
}

}  // namespace pc
