// A small PC with a temporary folder as drive C:, on which the viewer's tests write their text
// files and run DISPFILE with queued keystrokes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal/headless_console.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "tests/support/small_pc.h"
#include "viewer/dispfile.h"

namespace viewer_test {

// The arguments after the file name; the defaults are the program's standard ones.
struct Args {
  int top = 0, left = 0, bottom = 23, right = 79, start_line = 1;
  uint8_t text_attr = 0x17, bar_attr = 0x1F;
  std::string exit_keys = "\x1b";
  bool no_bar = false;
  int column_step = 5, line_limit = 90;
};

// What a run left behind: the result when an exit key ended it, and the screen as it stood
// while the viewer waited for the key after the last one queued (or after it ended).
struct Outcome {
  bool ended = false;
  std::string result;
  std::vector<std::string> rows;    // the 25 rows as code page 437 bytes
  std::vector<std::string> attrs;   // the 25 rows' attribute bytes
  int cursor_row = -1;
  int bar_row() const {             // the one row painted in the bar colour, or -1
    for (int r = 0; r < pc::kRows; ++r)
      if (attrs[size_t(r)].find(char(0x1F)) != std::string::npos) return r;
    return -1;
  }
};

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { boot(3); }

  // Boots (again) on the same folder; `console` replaces the headless one.
  void boot(int video_mode, std::unique_ptr<pc::Console> console = nullptr) {
    small_pc_.boot({.video_mode = video_mode}, std::move(console));
    console_ = small_pc_.console();
  }

  std::string host_path(const std::string& name) const { return dir_ + "/" + name; }

  void write_file(const std::string& name, const std::string& content) {
    std::ofstream out(host_path(name), std::ios::binary | std::ios::trunc);
    out << content;
  }

  // Lines joined with CR LF after each.
  static std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
  }

  void press(const std::vector<uint16_t>& keystrokes) {
    for (uint16_t k : keystrokes) console_->press(k);
  }

  Outcome view(const std::string& name, const std::vector<uint16_t>& keystrokes, const Args& a = Args{}) {
    press(keystrokes);
    Outcome out;
    try {
      out.result = viewer::DISPFILE(name, a.top, a.left, a.bottom, a.right, a.start_line, a.text_attr,
                                    a.bar_attr, a.exit_keys, a.no_bar, a.column_step, a.line_limit);
      out.ended = true;
    } catch (const pc::InputExhausted&) {
    }
    const pc::Video& video = pc::the().video();
    for (int r = 0; r < pc::kRows; ++r) {
      std::string text, attr;
      for (int c = 0; c < pc::kCols; ++c) {
        text += char(video.char_at(r, c));
        attr += char(video.attr_at(r, c));
      }
      out.rows.push_back(text);
      out.attrs.push_back(attr);
    }
    out.cursor_row = video.cursor_row();
    return out;
  }

  // The text a window row of `width` shows for `line` from column `column` with `limit`.
  static std::string shown(const std::string& line, int column = 1, int limit = 90, int width = 80) {
    std::string buffer = line.substr(0, size_t(limit));
    buffer.resize(size_t(std::max(limit, column - 1 + width)), ' ');
    return buffer.substr(size_t(column - 1), size_t(width));
  }

  test_support::SmallPc small_pc_{"viewer-"};
  const std::string dir_ = small_pc_.folder().string();
  pc::HeadlessConsole* console_ = nullptr;
};

}  // namespace viewer_test
