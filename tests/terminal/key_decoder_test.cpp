// The key decoder on a real curses screen over a pseudo-terminal: bytes a terminal sends
// go in at the far end, BIOS keystrokes and the program's key codes come out.
#include <curses.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/machine/keys.h"
#include "platform/terminal/term_keys.h"

namespace {

using pc::term::KeyDecoder;
using pc::term::KeyEvent;
namespace keys = pc::keys;

// A curses screen whose terminal is the near end of a pseudo-terminal.
class PtyScreen {
 public:
  // Any failed step returns early and leaves decoder_ null, so ok() is false. The locale is set
  // before newterm, since curses takes its character encoding from the locale in force when the
  // screen is created.
  explicit PtyScreen(const char* term, const char* locale = "C.UTF-8") {
    std::setlocale(LC_ALL, locale);
    termios raw{};
    // The pty starts raw, so its line discipline neither buffers by line nor turns CR into
    // newline. Each byte written at the master reaches the reader unchanged, for example "\r"
    // stays 13.
    cfmakeraw(&raw);
    // Gives the terminal 25 rows of 80 columns.
    winsize ws{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, &raw, &ws) != 0) return;
    // Each stream gets its own duplicate of the slave descriptor, so the two fclose calls and
    // close(slave_) in the destructor each close a different descriptor.
    in_ = fdopen(dup(slave_), "r");
    out_ = fdopen(dup(slave_), "w");
    // The terminal name picks the terminfo entry curses sets the screen up with. Curses writes to
    // the slave and reads from it.
    screen_ = newterm(term, out_, in_);
    if (!screen_) return;
    set_term(screen_);
    ::raw();
    noecho();
    nonl();
    // The decoder reads the same descriptor as curses' input stream.
    decoder_ = std::make_unique<KeyDecoder>(fileno(in_));
  }
  // Torn down in reverse: first the decoder reading in_, then the curses screen that still uses
  // both streams, then the streams and the two pty ends.
  ~PtyScreen() {
    decoder_.reset();
    if (screen_) {
      endwin();
      delscreen(screen_);
    }
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // True only when every setup step succeeded.
  bool ok() const { return decoder_ != nullptr; }
  // Sends bytes as the terminal would and reads what the screen wrote, so it never blocks.
  void type(const std::string& bytes) {
    // A short or failed write fails the test and leaves type() without draining.
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    drain();
  }
  // A timeout of 0 only polls, which the tests use to check that nothing is left over.
  KeyEvent next(int timeout_ms) {
    KeyEvent ev = decoder_->next(timeout_ms);
    drain();
    return ev;
  }

 private:
  // Discards whatever curses wrote to the slave. It polls the master with a zero timeout and reads
  // until nothing is pending or a read gives no bytes, so it never waits.
  void drain() {
    char buf[4096];
    for (;;) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      timeval tv{0, 0};
      if (select(master_ + 1, &set, nullptr, nullptr, &tv) <= 0) break;
      if (read(master_, buf, sizeof buf) <= 0) break;
    }
  }
  int master_ = -1, slave_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::unique_ptr<KeyDecoder> decoder_;
};

// One key as a terminal sends it: the bytes, the BIOS keystroke expected, and the value
// keys::inkey_code gives for that keystroke.
struct KeyCase {
  const char* what;
  std::string bytes;
  uint16_t keystroke;
  int code;  // the program's key code (INKEY)
};

// What tmux and xterm-like terminals send for the keys of the PC, whatever TERM says.
const KeyCase kKeyCases[] = {
    {"Up", "\033[A", keys::kUp, 5},
    {"Down (keypad mode)", "\033OB", keys::kDown, 24},
    {"Right", "\033[C", keys::kRight, 4},
    {"Left (keypad mode)", "\033OD", keys::kLeft, 19},
    {"Home ESC[1~", "\033[1~", keys::kHome, 1},
    {"End ESC[4~", "\033[4~", keys::kEnd, 6},
    {"Home ESCOH", "\033OH", keys::kHome, 1},
    {"End ESCOF", "\033OF", keys::kEnd, 6},
    {"Home ESC[H", "\033[H", keys::kHome, 1},
    {"End ESC[F", "\033[F", keys::kEnd, 6},
    {"PgUp", "\033[5~", keys::kPgUp, 18},
    {"PgDn", "\033[6~", keys::kPgDn, 3},
    {"Ins", "\033[2~", keys::kIns, 22},
    {"Del", "\033[3~", keys::kDel, 7},
    {"Ctrl-Left", "\033[1;5D", keys::kCtrlLeft, 26},
    {"Ctrl-Right", "\033[1;5C", keys::kCtrlRight, 2},
    {"Ctrl-Up", "\033[1;5A", keys::kCtrlUp, 0},
    {"Ctrl-Down", "\033[1;5B", keys::kCtrlDown, 0},
    {"Ctrl-Home", "\033[1;5H", keys::kCtrlHome, 29},
    {"Ctrl-End", "\033[1;5F", keys::kCtrlEnd, 23},
    {"Ctrl-PgUp", "\033[5;5~", keys::kCtrlPgUp, 31},
    {"Ctrl-PgDn", "\033[6;5~", keys::kCtrlPgDn, 30},
    {"Ctrl-Alt-Ins", "\033[2;7~", keys::kCtrlAltIns, 0},
    {"F1", "\033OP", keys::f(1), 28},
    {"F2", "\033OQ", keys::f(2), -1},
    {"F4", "\033OS", keys::f(4), -3},
    {"F5", "\033[15~", keys::f(5), -4},
    {"F10", "\033[21~", keys::f(10), -9},
    {"Shift-F1", "\033[1;2P", keys::shift_f(1), -10},
    {"Shift-F10", "\033[21;2~", keys::shift_f(10), -19},
    {"Ctrl-F1", "\033[1;5P", keys::ctrl_f(1), -20},
    {"Ctrl-F6", "\033[17;5~", keys::ctrl_f(6), -25},
    {"Alt-F1", "\033[1;3P", keys::alt_f(1), -30},
    {"Alt-F10", "\033[21;3~", keys::alt_f(10), -39},
    {"Alt-C (break key)", "\033c", keys::kAltC, 0},
    {"Alt-X", "\033X", keys::alt_letter('x'), 0},
    {"Ctrl-C", "\x03", keys::kCtrlC, 3},
    {"Ctrl-S", "\x13", keys::kCtrlS, 19},
    {"Enter", "\r", keys::kEnter, 13},
    {"Backspace DEL", "\x7f", keys::kBackspace, 8},
    {"Backspace BS", "\x08", keys::kBackspace, 8},
    {"Tab", "\t", keys::kTab, 9},
    {"Shift-Tab", "\033[Z", keys::kShiftTab, 0},
    {"Esc alone", "\033", keys::kEsc, 27},
    {"letter", "y", keys::from_char('y'), 121},
    {"box character U+255A", "\xE2\x95\x9A", uint16_t(200), 200},
    {"e acute", "\xC3\xA9", uint16_t(0x82), 0x82},
};

// Each TEST_P below runs once for each of these six terminal names.
const char* const kTerms[] = {"xterm-256color", "screen-256color", "tmux-256color", "screen", "xterm-mono", "vt100"};

class KeyDecoderTest : public ::testing::TestWithParam<const char*> {};

// The same screen serves every case, so bytes a sequence left undecoded would show up in the next
// case. The zero-timeout poll catches them right away.
TEST_P(KeyDecoderTest, EveryKeyArrivesAsItsBiosKeystrokeAndCode) {
  PtyScreen screen(GetParam());
  ASSERT_TRUE(screen.ok());
  for (const KeyCase& k : kKeyCases) {
    SCOPED_TRACE(k.what);
    screen.type(k.bytes);
    const KeyEvent ev = screen.next(500);
    // Stops at the first wrong kind, since every case after it would read the leftovers.
    ASSERT_EQ(ev.kind, KeyEvent::kKey);
    EXPECT_EQ(ev.keystroke, k.keystroke);
    EXPECT_EQ(keys::inkey_code(ev.keystroke), k.code);
    EXPECT_EQ(screen.next(0).kind, KeyEvent::kNone) << "left over after the key";
  }
}

TEST_P(KeyDecoderTest, PastedKeysKeepTheirOrderAndEscThenLetterLaterStaysTwoKeys) {
  PtyScreen screen(GetParam());
  ASSERT_TRUE(screen.ok());
  // One write holds letters, a Ctrl-Left sequence and Enter. They must come out as five keys in
  // that order, with the sequence neither split into Esc and letters nor merged with its
  // neighbours.
  screen.type("ab\033[1;5Dc\r");
  const uint16_t expected[] = {keys::from_char('a'), keys::from_char('b'), keys::kCtrlLeft,
                               keys::from_char('c'), keys::kEnter};
  for (uint16_t ks : expected) EXPECT_EQ(screen.next(500).keystroke, ks);

  // Esc typed on its own, the letter well after the escape delay: two keys, not Alt+letter.
  screen.type("\033");
  // The Esc is read before "c" is written, so the letter can only arrive after the escape delay
  // has passed.
  EXPECT_EQ(screen.next(500).keystroke, keys::kEsc);
  screen.type("c");
  EXPECT_EQ(screen.next(500).keystroke, keys::from_char('c'));

  // Two Escs sent at once are two Escs.
  screen.type("\033\033");
  EXPECT_EQ(screen.next(500).keystroke, keys::kEsc);
  EXPECT_EQ(screen.next(500).keystroke, keys::kEsc);
}

TEST_P(KeyDecoderTest, CharactersOutsideTheCodePageAreNoKeys) {
  PtyScreen screen(GetParam());
  ASSERT_TRUE(screen.ok());
  screen.type("\xE2\x82\xAC");  // the euro sign
  // U+20AC has no code page 437 code, so no key arrives within 100 ms. The 'z' that follows shows
  // its three bytes were consumed and did not block the input.
  EXPECT_EQ(screen.next(100).kind, KeyEvent::kNone);
  screen.type("z");
  EXPECT_EQ(screen.next(500).keystroke, keys::from_char('z'));
}

// Under a locale that is not UTF-8 the terminal sends one byte per character: a byte of 80h
// and above is the code page 437 character of that code; keys and sequences work as before.
TEST_P(KeyDecoderTest, SingleByteLocaleTakesHighBytesAsCodePageCodes) {
  const KeyCase cases[] = {
      {"box character 200", "\xC8", uint16_t(200), 200},
      {"e acute", "\x82", uint16_t(0x82), 0x82},
      {"FFh", "\xFF", uint16_t(0xFF), 0xFF},
      {"letter", "y", keys::from_char('y'), 121},
      {"Up", "\033[A", keys::kUp, 5},
      {"Alt-C", "\033c", keys::kAltC, 0},
      {"Esc then a high byte", "\033\xC8", keys::kEsc, 27},
      {"Enter", "\r", keys::kEnter, 13},
  };
  // The "C" locale is not UTF-8, so curses and the decoder take each byte as one character.
  PtyScreen screen(GetParam(), "C");
  ASSERT_TRUE(screen.ok());
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    screen.type(c.bytes);
    const KeyEvent ev = screen.next(500);
    EXPECT_EQ(ev.kind, KeyEvent::kKey);
    EXPECT_EQ(ev.keystroke, c.keystroke);
    EXPECT_EQ(keys::inkey_code(ev.keystroke), c.code);
    // Esc followed at once by byte C8h yields Esc and then key 200, not an Alt combination.
    if (std::string(c.what) == "Esc then a high byte") {
      EXPECT_EQ(screen.next(500).keystroke, uint16_t(200));
    }
  }
  // The locale is process-wide, so it is put back to the one the other tests use.
  std::setlocale(LC_ALL, "C.UTF-8");
}

TEST_P(KeyDecoderTest, EscAloneArrivesWellUnderFiftyMilliseconds) {
  PtyScreen screen(GetParam());
  ASSERT_TRUE(screen.ok());
  // The best of three, so that a busy machine does not decide it.
  long best_ms = 1000000;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    screen.type("\033");
    // The long timeout still yields the key when the decision is slow, so only the time measured
    // decides the outcome.
    EXPECT_EQ(screen.next(2000).keystroke, keys::kEsc);
    // Measures from before the write to the return of the key, so the escape delay is included.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    best_ms = std::min<long>(best_ms, ms.count());
  }
  EXPECT_LT(best_ms, 50);
}

INSTANTIATE_TEST_SUITE_P(Terms, KeyDecoderTest, ::testing::ValuesIn(kTerms),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so
                           // "xterm-256color" becomes "xterm_256color". The cast to uint8_t keeps
                           // isalnum away from negative char values.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(uint8_t(c))) c = '_';
                           return name;
                         });

// Control characters map to their keys. Characters in code page 437 map to from_char of their
// code: U+2554 gives C9h and U+00A0 gives FFh. The euro sign and U+4E00 have no code and give 0.
TEST(KeystrokeForChar, ControlAndCodePageCharacters) {
  struct Case {
    char32_t ch;
    uint16_t keystroke;
  } const cases[] = {
      {U'\r', keys::kEnter},        {0x7F, keys::kBackspace},     {0x03, keys::kCtrlC},
      {0x13, keys::kCtrlS},         {U'A', keys::from_char('A')}, {0x2554, keys::from_char(0xC9)},
      {0x00A0, keys::from_char(0xFF)}, {0x20AC, 0},             {0x4E00, 0},
  };
  // A failure names the code point in hexadecimal.
  for (const Case& c : cases) EXPECT_EQ(pc::term::keystroke_for_char(c.ch), c.keystroke) << std::hex << uint32_t(c.ch);
}

}  // namespace
