// Files that are not plain short texts: lines longer than the piece, and files that shrink or
// vanish while the viewer shows them.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/viewer/viewer_fixture.h"

namespace viewer_test {
namespace {

using namespace pc::keys;

TEST_F(ViewerTest, LinesLongerThanThePieceShowTheirBeginning) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    const size_t length = i % 7 == 3 ? 5000 + size_t(i) * 100 : size_t(10 + i);
    std::string line = "L" + std::to_string(i) + ":";
    while (line.size() < length) line += char('a' + line.size() % 26);
    lines.push_back(line);
  }
  write_file("LONG.TXT", crlf_lines(lines));
  Args a;
  a.no_bar = true;  // every Down scrolls
  for (size_t downs : {size_t(1), size_t(3), size_t(17), size_t(36)}) {
    std::vector<uint16_t> keys(downs, kDown);
    const Outcome out = view("LONG.TXT", keys, a);
    for (int r = 0; r < 24; ++r) ASSERT_EQ(out.rows[size_t(r)], shown(lines[downs + size_t(r)])) << downs;
    // Back up again, over the long lines.
    keys.insert(keys.end(), downs, kUp);
    const Outcome back = view("LONG.TXT", keys, a);
    for (int r = 0; r < 24; ++r) ASSERT_EQ(back.rows[size_t(r)], shown(lines[size_t(r)])) << downs;
  }
  const Outcome end = view("LONG.TXT", {kCtrlPgDn}, a);
  for (int r = 0; r < 24; ++r) ASSERT_EQ(end.rows[size_t(r)], shown(lines[lines.size() - 24 + size_t(r)]));
}

// Hands over one keystroke at a time and does something to the file before a given one.
class SteppingConsole : public pc::HeadlessConsole {
 public:
  SteppingConsole(std::vector<uint16_t> keys, size_t change_before, std::function<void()> change)
      : keys_(std::move(keys)), change_before_(change_before), change_(std::move(change)) {}
  bool pump(pc::Keyboard& keyboard, int timeout_ms) override {
    if (!keyboard.has_key() && next_ < keys_.size()) {
      if (next_ == change_before_) change_();
      keyboard.push(keys_[next_++]);
    }
    if (keyboard.has_key()) return true;
    if (timeout_ms < 0) throw pc::InputExhausted();
    return false;
  }

 private:
  std::vector<uint16_t> keys_;
  size_t next_ = 0;
  size_t change_before_;
  std::function<void()> change_;
};

TEST_F(ViewerTest, FileThatShrinksOrVanishesWhileShown) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back("row " + std::to_string(i) + std::string(size_t(i % 50), '.'));
  const std::string text = crlf_lines(lines);
  const std::string path = host_path("GONE.TXT");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"deleted", [&] { std::filesystem::remove(path); }},
      {"emptied", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
      {"cut in the middle of a line", [&] { ASSERT_EQ(truncate(path.c_str(), off_t(text.size() / 3 + 7)), 0); }},
  };
  const std::vector<uint16_t> keys = {kPgDn, kPgDn,    kPgDn, kDown, kCtrlPgDn, kUp,
                                      kPgUp, kCtrlPgUp, kPgDn, kEnd,  kDown,     kEsc};
  for (const auto& c : cases) {
    write_file("GONE.TXT", text);
    for (size_t change_before = 1; change_before < keys.size(); change_before += 3) {
      boot(3, std::make_unique<SteppingConsole>(keys, change_before, c.change));
      const Outcome out = view("GONE.TXT", {});
      EXPECT_TRUE(out.ended) << c.what;
      EXPECT_EQ(out.result, "\x1b") << c.what;
      // Every row shows a line of the file as it was, or nothing.
      for (int r = 0; r < 24; ++r) {
        const std::string& row = out.rows[size_t(r)];
        const bool blank = row == std::string(80, ' ');
        // (End moved the column offset to 10 near the end of the keys.)
        const bool a_line = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
          return row == shown(l, 1) || row == shown(l, 10);
        });
        EXPECT_TRUE(blank || a_line) << c.what << " before key " << change_before << ", row " << r << ": " << row;
      }
      write_file("GONE.TXT", text);
    }
  }
}

}  // namespace
}  // namespace viewer_test
