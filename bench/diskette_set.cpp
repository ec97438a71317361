// A diskette library of 20 diskettes (three generated archives each) built by LIB2DISK through
// the DOS tools and the command runner, every prompt answered at once, against formatting and
// filling the same number of images with mtools (mformat, mcopy): "ratio diskette_set".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "diskettes/lib2disk.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "platform/terminal/headless_console.h"
#include "runner/runner.h"
#include "runtime/errors/errors.h"
#include "runtime/expr/variables.h"
#include "runtime/files/file_ops.h"
#include "runtime/screen/colour.h"
#include "runtime/tables/table.h"
#include "runtime/tables/workarea.h"
#include "shell/catshell.h"
#include "tests/support/small_pc.h"

namespace {

namespace fs = std::filesystem;

// The key queue in main holds one 'x' per diskette, so this count also sets how many prompts the
// run must answer.
constexpr int kDisks = 20;
constexpr int kPerDisk = 3;
// Three archives of 150,000 bytes put 450,000 bytes on each diskette, well inside the 1440 KB
// images the mtools reference formats.
constexpr size_t kArchiveBytes = 150000;

// Types a queued key only when the program itself waits for one (never into a child's run).
class WaitingConsole : public pc::HeadlessConsole {
 public:
  // A key is pushed only on a blocking wait (negative timeout) with an empty keyboard, so polls
  // and child programs never take the queued answers.
  bool pump(pc::Keyboard& keyboard, int timeout_ms) override {
    if (timeout_ms < 0 && !keyboard.has_key() && !keys_.empty()) {
      keyboard.push(keys_.front());
      keys_.pop_front();
    }
    // An empty blocking wait throws instead of hanging; main catches this and reports the run as
    // not finished.
    if (timeout_ms < 0 && !keyboard.has_key()) throw pc::InputExhausted();
    return HeadlessConsole::pump(keyboard, timeout_ms);
  }
  void queue(const std::string& text) {
    for (unsigned char c : text) keys_.push_back(pc::keys::from_char(c));
  }
  // main requires this to be zero afterwards, which shows each queued key met a prompt.
  size_t left() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
};

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string name_of(int disk, int i) { return "D" + std::to_string(disk) + "F" + std::to_string(i); }

}  // namespace

int main() {
  test_support::SmallPc small_pc("diskbench_");
  const fs::path root = small_pc.folder();
  // The DOS tools are taken from the folder holding this benchmark's own executable, found through
  // the Linux /proc link.
  const fs::path build = fs::canonical("/proc/self/exe").parent_path();
  fs::create_directories(root / "DOS");
  fs::create_directories(root / "LIB");
  fs::copy_file(build / "command", root / "DOS/COMMAND.COM");
  fs::copy_file(build / "format", root / "DOS/FORMAT.COM");
  fs::copy_file(build / "fd", root / "DOS/FD.EXE");

  // A fixed seed makes the archives' bytes the same on every run, so timings compare like with
  // like.
  std::mt19937 random(7);
  for (int d = 1; d <= kDisks; ++d)
    for (int i = 0; i < kPerDisk; ++i) {
      std::string bytes(kArchiveBytes, '\0');
      for (char& c : bytes) c = char(random());
      std::ofstream(root / "LIB" / (name_of(d, i) + ".ZIP"), std::ios::binary) << bytes;
    }

  auto console = std::make_unique<WaitingConsole>();
  WaitingConsole* keys = console.get();
  // Drive A is mapped to the folder FA, where the images written by the run are counted afterwards
  // by their .IMG extension.
  small_pc.boot({.settings = {"PC_FLOPPY_A=" + (root / "FA").string()}}, std::move(console));
  rt::reset_errors();
  rt::reset_variables();
  rt::reset_tables();
  rt::tables_startup();
  runner::reset();
  shell::ERRORSYS();
  // Each variable is declared public before it is set; DRIVE is declared but left unset here.
  for (const char* v : {"NORM", "HI", "REVERSE", "DATABASE", "DRIVE", "DEFZIPDRIV", "DEFZIPDIR"}) rt::declare_public(v);
  rt::set_var("NORM", rt::Value::chr("w/b"));
  rt::set_var("HI", rt::Value::chr("+gr/b"));
  rt::set_var("REVERSE", rt::Value::chr("n/w"));
  rt::set_var("DATABASE", rt::Value::chr("TrueType"));
  rt::set_var("DEFZIPDRIV", rt::Value::chr("C:"));
  rt::set_var("DEFZIPDIR", rt::Value::chr("\\LIB"));
  rt::create_table("TRUETYPE", {{"NAME", 'C', 30, 0}, {"CATNAME", 'C', 8, 0}, {"DISKNUM", 'N', 3, 0}});
  rt::select(1);
  rt::use("TRUETYPE", "CATDB");
  rt::WorkArea& a = rt::current_area();
  // One entry per archive, e.g. disk 3's second archive is NAME and CATNAME "D3F1" with DISKNUM 3.
  for (int d = 1; d <= kDisks; ++d)
    for (int i = 0; i < kPerDisk; ++i) {
      a.append_blank();
      a.replace("NAME", rt::Value::chr(name_of(d, i)));
      a.replace("CATNAME", rt::Value::chr(name_of(d, i)));
      a.replace("DISKNUM", rt::Value::number(d));
    }
  a.flush();
  rt::set_colour("w/b");

  // Questions (date, drive A, format, start 1, rebuild, not tight), a key at each prompt,
  // Esc in the viewer, a key after the last message.
  keys->queue("063094A\rY1\rYN" + std::string(kDisks, 'x') + "\x1b" + "x");
  bool finished = true;
  const double program = seconds_of([&] {
    try {
      diskettes::LIB2DISK("35HD");
    } catch (const pc::InputExhausted&) {
      finished = false;
    }
  });
  // Leftover keys mean the run asked fewer questions than expected, even when it returned
  // normally.
  if (!finished || keys->left() != 0) {
    std::fprintf(stderr, "the diskette run did not go through (%zu keys left)\n", keys->left());
    return 1;
  }
  // Where the time goes: one command through the plain service and through the runner.
  const double plain = seconds_of([] {
    for (int i = 0; i < 20; ++i) rt::run_command("echo . >nul");
  }) / 20;
  const double swapped = seconds_of([] {
    for (int i = 0; i < 20; ++i) RUNSAVCL(rt::Value::chr(""), rt::Value::chr("echo . >nul"));
  }) / 20;
  size_t images = 0;
  for (const auto& e : fs::directory_iterator(root / "FA"))
    if (e.path().extension() == ".IMG") ++images;

  const fs::path ref = root / "REF";
  fs::create_directories(ref);
  // This file is copied onto every reference image together with its three archives.
  std::ofstream(root / "MARKER") << "Required parameter missing\r\n";
  const double mtools = seconds_of([&] {
    for (int d = 1; d <= kDisks; ++d) {
      const std::string image = (ref / (std::to_string(d) + ".IMG")).string();
      std::string files;
      for (int i = 0; i < kPerDisk; ++i) files += " " + (root / "LIB" / (name_of(d, i) + ".ZIP")).string();
      // The && keeps mcopy from running on an image that failed to format; any failing command
      // ends the benchmark with exit status 1.
      const std::string cmd = "mformat -C -f 1440 -i " + image + " :: && mcopy -i " + image + files + " " +
                              (root / "MARKER").string() + " ::";
      if (std::system(cmd.c_str()) != 0) std::exit(1);
    }
  });
  std::printf("%d diskettes (%zu images): program %.2f s, mtools %.2f s\n", kDisks, images, program, mtools);
  std::printf("one command: plain service %.1f ms, through the runner %.1f ms\n", plain * 1e3, swapped * 1e3);
  // A ratio above 1 means the program took longer than mtools for the same number of diskettes.
  std::printf("ratio diskette_set %.2f\n", program / mtools);
  return 0;
}
