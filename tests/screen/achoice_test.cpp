// The list chooser driven through the headless console.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/keys.h"
#include "runtime/expr/expr.h"
#include "runtime/screen/achoice.h"
#include "runtime/screen/colour.h"
#include "runtime/screen/key_input.h"
#include "runtime/screen/screen.h"
#include "tests/screen/pc_fixture.h"

namespace {

namespace k = pc::keys;
using Call = std::tuple<int, int, int>;  // mode, item, row

// Builds the chooser's entry arrays and drives `rt::ACHOICE` through the headless console, with
// keys queued before each call because the chooser reads them while it runs. The `PICKTEST`
// callback is a capture-free lambda that logs each call as (mode, item, row) into the fixture's
// `Recorder` through `g_recorder`. For key calls it answers from `rt::last_key()`. `SetUp` must
// register it before any test passes "picktest", and `TearDown` clears the pointer. Scenarios
// compare the logged non-idle calls, the result and that no key is left over.
rt::Value texts(std::initializer_list<const char*> items) {
  rt::Value array = rt::Value::array(items.size());
  size_t i = 0;
  // Each name becomes one text element at the same index, so a list of n names gives an array of n
  // entries.
  for (const char* s : items) (*array.arr)[i++] = rt::Value::chr(s);
  return array;
}

// The first letters are a, b, c, b, d. A "b" matches entries 2 and 4, so letter jumps from entry 1
// go 1 → 2 → 4, and "c" lands on 3.
const std::initializer_list<const char*> kFruit = {"apple", "banana", "cherry", "blueberry", "date"};

// The callback of the tests: records its calls and answers the way the archive viewer's key
// handler does (2 for modes 0 to 2, Esc ends, other keys go on), with two extra answers:
// "s" selects and "g" asks the chooser to go to the next entry with the last key's letter.
struct Recorder {
  std::vector<Call> calls;
  // Idle calls get this answer. The default, continue, keeps the chooser waiting for keys, so the
  // idle calls made while a scenario's keys are read do not end it.
  int idle_answer = rt::kChooserContinue;
};
// Lets the capture-free callback reach the current fixture's recorder. It is valid only between
// `SetUp` and `TearDown`.
Recorder* g_recorder = nullptr;

class AchoiceTest : public chooser_test::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    rt::reset_screen();
    g_recorder = &recorder_;
    // The name is registered in upper case while the tests pass "picktest" in lower case, so the
    // lookup must ignore case. Item is the 1-based entry number and row is the 0-based row within
    // the window.
    rt::register_function("PICKTEST", [](std::vector<rt::Value>& args) {
      const int mode = int(args.at(0).num);
      g_recorder->calls.emplace_back(mode, int(args.at(1).num), int(args.at(2).num));
      // Idle calls return the test's chosen answer, and calls in modes other than key (the edge
      // and nothing-selectable modes) always continue.
      if (mode == rt::kChooserIdle) return rt::Value::number(g_recorder->idle_answer);
      if (mode != rt::kChooserKey) return rt::Value::number(rt::kChooserContinue);
      // Only key calls look at the key the chooser last read. Esc aborts, "s" selects, "b" asks
      // for the next entry beginning with the key's letter, and any other key continues.
      switch (rt::last_key()) {
        case 27: return rt::Value::number(rt::kChooserAbort);
        case 's': return rt::Value::number(rt::kChooserSelect);
        case 'b': return rt::Value::number(rt::kChooserGoto);
        default: return rt::Value::number(rt::kChooserContinue);
      }
    });
  }
  void TearDown() override {
    g_recorder = nullptr;
    PcFixture::TearDown();
  }
  void press(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) console_->press(key);
  }
  Recorder recorder_;
};

struct Scenario {
  const char* what;
  std::vector<uint16_t> keys;
  int expected;
  // Idle calls are left out because how many occur depends on when the queue runs dry.
  std::vector<Call> key_calls;  // the calls with modes 1 to 3, in order
};

TEST_F(AchoiceTest, WithCallbackMovementKeysMoveAndOtherKeysGoToTheCallback) {
  const Scenario scenarios[] = {
      {"Enter goes to the callback, which continues; Esc with answer 0 gives 0",
       {k::kEnter, k::kEsc}, 0, {{3, 1, 0}, {3, 1, 0}}},
      {"Down on the last entry calls mode 2 and stays there",
       {k::kDown, k::kDown, k::kDown, k::kDown, k::kDown, k::from_char('s')}, 5, {{2, 5, 2}, {3, 5, 2}}},
      {"Up and PgUp on the first entry call mode 1",
       {k::kUp, k::kPgUp, k::from_char('s')}, 1, {{1, 1, 0}, {1, 1, 0}, {3, 1, 0}}},
      {"PgDn on the last entry calls mode 2", {k::kCtrlPgDn, k::kPgDn, k::from_char('s')}, 5,
       {{2, 5, 2}, {3, 5, 2}}},
      {"answer 3 goes to the next entry with the key's letter", {k::from_char('b'), k::from_char('s')}, 2,
       {{3, 1, 0}, {3, 2, 1}}},
      {"and on from there", {k::from_char('b'), k::from_char('b'), k::from_char('s')}, 4,
       {{3, 1, 0}, {3, 2, 1}, {3, 4, 2}}},
      {"PgDn moves one window and scrolls", {k::kPgDn, k::from_char('s')}, 4, {{3, 4, 1}}},
      {"Ctrl-PgDn, then Ctrl-Home to the window's top row", {k::kCtrlPgDn, k::kCtrlHome, k::from_char('s')}, 3,
       {{3, 3, 0}}},
      {"Ctrl-End to the window's bottom row", {k::kCtrlEnd, k::from_char('s')}, 3, {{3, 3, 2}}},
      {"PgUp from the end goes back one window", {k::kCtrlPgDn, k::kPgUp, k::from_char('s')}, 2, {{3, 2, 1}}},
      {"letters, Home, End and Left are the callback's", {k::from_char('c'), k::kHome, k::kEnd, k::kLeft,
       k::from_char('s')}, 1, {{3, 1, 0}, {3, 1, 0}, {3, 1, 0}, {3, 1, 0}, {3, 1, 0}}},
  };
  for (const Scenario& s : scenarios) {
    // The log is cleared for each scenario, and every scenario starts a fresh chooser on entry 1.
    recorder_.calls.clear();
    for (uint16_t key : s.keys) console_->press(key);
    // The window spans rows 4 to 6, so it shows three entries. For example, five Downs reach entry
    // 5 on window row 2; the fifth Down finds no entry below it and yields the mode-2 call (2, 5,
    // 2).
    EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(true), "picktest"), s.expected) << s.what;
    std::vector<Call> key_calls;
    for (const Call& c : recorder_.calls)
      if (std::get<0>(c) != rt::kChooserIdle) key_calls.push_back(c);
    EXPECT_EQ(key_calls, s.key_calls) << s.what;
    // Both the console's queue and the machine keyboard must be empty, which proves the chooser
    // consumed every key and the next scenario starts clean.
    EXPECT_EQ(console_->pending(), 0u) << s.what;
    EXPECT_EQ(pc::the().keyboard().count(), 0) << s.what;
  }
}

TEST_F(AchoiceTest, IdleCallsComeWhenNoKeyWaits) {
  // The callback selects when it is told the user is idle: after Down the queue is empty.
  recorder_.idle_answer = rt::kChooserSelect;
  press({k::kDown});
  // Down is handled by the chooser itself, so no key call is made. Once the queue is empty, the
  // idle call on entry 2, window row 1, selects, and the result is 2.
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(true), "picktest"), 2);
  ASSERT_FALSE(recorder_.calls.empty());
  EXPECT_EQ(recorder_.calls.back(), Call(0, 2, 1));
  for (const Call& c : recorder_.calls) EXPECT_EQ(std::get<0>(c), rt::kChooserIdle);
}

TEST_F(AchoiceTest, WithoutCallbackTheChooserHandlesTheKeys) {
  const Scenario scenarios[] = {
      {"Enter chooses", {k::kDown, k::kEnter}, 2, {}},
      {"Esc gives up", {k::kDown, k::kEsc}, 0, {}},
      {"Right gives up", {k::kRight}, 0, {}},
      {"Left gives up", {k::kLeft}, 0, {}},
      {"a letter moves to the next entry beginning with it", {k::from_char('c'), k::kEnter}, 3, {}},
      {"in either case, and on", {k::from_char('B'), k::from_char('B'), k::kEnter}, 4, {}},
      {"a letter nothing begins with leaves it", {k::from_char('z'), k::kEnter}, 1, {}},
      {"End and Home", {k::kEnd, k::kEnter}, 5, {}},
      {"Up on the first entry stays", {k::kUp, k::kEnter}, 1, {}},
      {"Down on the last entry stays", {k::kEnd, k::kDown, k::kEnter}, 5, {}},
  };
  for (const Scenario& s : scenarios) {
    for (uint16_t key : s.keys) console_->press(key);
    // An empty callback name makes the chooser handle Enter, Esc, Left, Right and letters on its
    // own.
    EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(true), ""), s.expected) << s.what;
    EXPECT_EQ(console_->pending(), 0u) << s.what;
  }
}

TEST_F(AchoiceTest, ShowsTheEntriesCutToTheWindowWithTheCurrentOneHighlighted) {
  rt::set_colour("w/b,n/w");
  // Ctrl-PgDn moves to the last entry, so the three-row window shows entries 3 to 5 with "date"
  // current on its bottom row. Esc then returns 0 with that drawing left on screen.
  press({k::kCtrlPgDn, k::kEsc});
  // Columns 2 to 7 give six cells, so "blueberry" is shown as "bluebe".
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 7, texts(kFruit), rt::Value::boolean(true), ""), 0);
  pc::the().refresh();
  const char* shown[] = {"cherry", "bluebe", "date  "};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(console_->row_bytes(4 + r).substr(2, 6), shown[r]) << "row " << 4 + r;
    // The current entry uses the enhanced colour from "n/w", and the others use the standard
    // colour from "w/b".
    const uint8_t expected_attr = r == 2 ? 0x70 : 0x17;
    for (int c = 2; c <= 7; ++c) EXPECT_EQ(console_->attr(4 + r, c), expected_attr) << "row " << 4 + r << " col " << c;
  }
  // Column 8 would hold the seventh letter of "blueberry" had the text not been cut at the
  // window's right edge.
  EXPECT_NE(console_->row_bytes(5)[8], 'r') << "nothing is written past the window";
}

TEST_F(AchoiceTest, SelectableFlagsAndTheEndOfTheEntries) {
  rt::Value flags = rt::Value::array(5);
  // Elements 0, 2 and 4 are true, so only entries 1, 3 and 5 can be chosen.
  for (size_t i = 0; i < 5; ++i) (*flags.arr)[i] = rt::Value::boolean(i % 2 == 0);
  press({k::kDown, k::kEnter});
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), flags, ""), 3) << "Down skips the entry that cannot be chosen";
  // End goes to entry 5, then Up skips entry 4 and lands on 3.
  press({k::kEnd, k::kUp, k::kEnter});
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), flags, ""), 3);

  // Entries end at the first empty text or the first element that is not a text.
  rt::Value items = texts({"one", "two", "", "four"});
  // The empty third text ends the list at two entries, so three Downs stop on entry 2.
  press({k::kDown, k::kDown, k::kDown, k::kEnter});
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, items, rt::Value::boolean(true), ""), 2);
  rt::Value holes = rt::Value::array(3);
  (*holes.arr)[0] = rt::Value::chr("only");
  press({k::kDown, k::kEnter});
  // Only element 0 is a text, and the other two are default values, so the list has one entry and
  // Down stays on it.
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, holes, rt::Value::boolean(true), ""), 1);
}

TEST_F(AchoiceTest, NothingSelectableCallsModeFourOnceAndGivesZero) {
  // With nothing selectable, the chooser must return without reading this Enter, which is why
  // exactly one key is still queued afterwards.
  press({k::kEnter});
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(false), "picktest"), 0);
  EXPECT_EQ(recorder_.calls, std::vector<Call>({{4, 1, 0}}));
  EXPECT_EQ(console_->pending() + size_t(pc::the().keyboard().count()), 1u) << "no key was read";

  recorder_.calls.clear();
  rt::Value empty = rt::Value::array(1);  // the archive viewer's list of an empty directory
  // The single default element is not a text, so there are no entries and mode 4 is called with
  // item 0.
  EXPECT_EQ(rt::ACHOICE(4, 2, 23, 31, empty, rt::Value::boolean(true), "picktest"), 0);
  EXPECT_EQ(recorder_.calls, std::vector<Call>({{4, 0, 0}}));
}

TEST_F(AchoiceTest, AnEscStuffedByTheCallbackIsLeftForTheCaller) {
  // The archive viewer's key handler leaves one Esc pending and answers 0; the record screen
  // under it reads that Esc as its next key.
  rt::register_function("ESCTEST", [](std::vector<rt::Value>& args) {
    if (int(args.at(0).num) != rt::kChooserKey) return rt::Value::number(rt::kChooserContinue);
    // Puts an Esc into the keyboard buffer while the chooser is still running. The test then
    // checks that the chooser returns without reading it, so `inkey` gets it.
    rt::keyboard("\x1b");
    return rt::Value::number(rt::kChooserAbort);
  });
  press({k::kDown, k::kEsc});
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(true), "esctest"), 0);
  EXPECT_EQ(rt::inkey(0), 27);
  EXPECT_EQ(console_->pending() + size_t(pc::the().keyboard().count()), 0u);
}

TEST_F(AchoiceTest, ACallbackNameThatIsNoNameIsNotEvaluated) {
  // Only a plain name is ever put into the call; anything else leaves the chooser on its own.
  press({k::kDown, k::kEnter});
  // The text has parentheses and an operator, so no callback is called. The chooser acts alone:
  // Down then Enter chooses entry 2.
  EXPECT_EQ(rt::ACHOICE(4, 2, 6, 31, texts(kFruit), rt::Value::boolean(true), "picktest(9,9,9)+x"), 2);
  EXPECT_TRUE(recorder_.calls.empty());
}

}  // namespace
