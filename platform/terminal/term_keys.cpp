#include "platform/terminal/term_keys.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/terminal/cp437.h"
#include "platform/terminal/host_signals.h"
#include "platform/machine/keys.h"
// Last: the terminal description header defines many short macro names.
#include <term.h>

namespace pc::term {

namespace {

using namespace pc::keys;

// Modified keys by their terminfo capability names (modifier 5 = Ctrl, 7 = Ctrl+Alt).
struct NamedKey {
  const char* name;
  uint16_t keystroke;
};
constexpr NamedKey kNamedKeys[] = {
    {"kLFT5", kCtrlLeft}, {"kRIT5", kCtrlRight}, {"kUP5", kCtrlUp},     {"kDN5", kCtrlDown},
    {"kHOM5", kCtrlHome}, {"kEND5", kCtrlEnd},   {"kPRV5", kCtrlPgUp},  {"kNXT5", kCtrlPgDn},
    {"kIC7", kCtrlAltIns},
};

// Sequences that xterm-like terminals and tmux send, bound when the terminal description
// lacks them. A sequence the description already gives to another key code (xterm-mono's
// ESC [ 1 ~ is "Find") makes that code this key.
struct Sequence {
  const char* bytes;
  uint16_t keystroke;
};
constexpr Sequence kSequences[] = {
    {"\033[A", kUp},         {"\033OA", kUp},          {"\033[B", kDown},       {"\033OB", kDown},
    {"\033[C", kRight},      {"\033OC", kRight},       {"\033[D", kLeft},       {"\033OD", kLeft},
    {"\033[1~", kHome},      {"\033OH", kHome},        {"\033[H", kHome},       {"\033[7~", kHome},
    {"\033[4~", kEnd},       {"\033OF", kEnd},         {"\033[F", kEnd},        {"\033[8~", kEnd},
    {"\033[5~", kPgUp},      {"\033[6~", kPgDn},       {"\033[2~", kIns},       {"\033[3~", kDel},
    {"\033[Z", kShiftTab},
    {"\033[1;5D", kCtrlLeft}, {"\033[1;5C", kCtrlRight}, {"\033[1;5A", kCtrlUp}, {"\033[1;5B", kCtrlDown},
    {"\033[1;5H", kCtrlHome}, {"\033[1;5F", kCtrlEnd},   {"\033[5;5~", kCtrlPgUp}, {"\033[6;5~", kCtrlPgDn},
    {"\033[2;7~", kCtrlAltIns},
};

// F1..F10 in their xterm forms; the modifier goes in as ";m" (2 Shift, 3 Alt, 5 Ctrl).
constexpr const char* kFunctionPrefix[10] = {"\033[1;%dP", "\033[1;%dQ", "\033[1;%dR", "\033[1;%dS",
                                             "\033[15;%d~", "\033[17;%d~", "\033[18;%d~",
                                             "\033[19;%d~", "\033[20;%d~", "\033[21;%d~"};
constexpr const char* kFunctionPlain[10] = {"\033OP",   "\033OQ",   "\033OR",   "\033OS",   "\033[15~",
                                            "\033[17~", "\033[18~", "\033[19~", "\033[20~", "\033[21~"};
constexpr const char* kFunctionVt220[4] = {"\033[11~", "\033[12~", "\033[13~", "\033[14~"};

// Key codes of our own for sequences the description lacks; far above the codes curses
// hands out for extended capabilities.
constexpr int kOwnCodeBase = 0x4000;

bool is_letter(wint_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

bool description_has_colours(int fd) {
  TERMINAL* saved = cur_term;
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return false;
  const bool colours = tigetnum("colors") >= 8 && (!capability("setaf").empty() || !capability("setf").empty());
  del_curterm(cur_term);
  if (saved) set_curterm(saved);
  return colours;
}

std::string undrivable_reason(const std::string& term, int fd) {
  TERMINAL* saved = cur_term;
  int err = 0;
  // setupterm itself refuses a printing terminal and a generic type ("network", "dialup"):
  // err 1 when the description says so, 0 for a generic one without cursor addressing, as
  // for a name it does not know.
  if (setupterm(term.c_str(), fd, &err) != OK) {
    // A description read and then refused may have become the current one: let it go.
    if (cur_term != nullptr && cur_term != saved) del_curterm(cur_term);
    if (saved) set_curterm(saved);
    if (err == -1) return "no terminal descriptions found for TERM=" + term;
    if (err == 1) return "TERM=" + term + " is a printing or generic terminal type";
    return "unknown or generic terminal type TERM=" + term;
  }
  std::string reason;
  if (capability("cup").empty())
    reason = "TERM=" + term + " has no cursor addressing";
  else if (capability("clear").empty())
    reason = "TERM=" + term + " cannot clear the screen";
  del_curterm(cur_term);
  if (saved) set_curterm(saved);
  return reason;
}

uint16_t keystroke_for_char(char32_t ch) {
  switch (ch) {
    case 0x0D: return kEnter;
    case 0x7F:
    case 0x08: return kBackspace;
    case 0x09: return kTab;
    case 0x1B: return kEsc;
    default: break;
  }
  if (ch == 0) return 0;
  if (ch < 0x20) return from_char(uint8_t(ch));  // Ctrl+letter, Ctrl-C and Ctrl-S among them
  const int byte = cp437::from_unicode(ch);
  if (byte <= 0) return 0;
  return from_char(uint8_t(byte));
}

KeyDecoder::KeyDecoder(int input_fd, int escape_delay_ms)
    : fd_(input_fd), utf8_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  learn_standard_keys();
  learn_named_keys();
  bind_sequences();
}

void KeyDecoder::learn_standard_keys() {
  const std::pair<int, uint16_t> plain[] = {
      {KEY_UP, kUp},       {KEY_DOWN, kDown},    {KEY_LEFT, kLeft},   {KEY_RIGHT, kRight},
      {KEY_HOME, kHome},   {KEY_END, kEnd},      {KEY_PPAGE, kPgUp},  {KEY_NPAGE, kPgDn},
      {KEY_IC, kIns},      {KEY_DC, kDel},       {KEY_BTAB, kShiftTab}, {KEY_BACKSPACE, kBackspace},
      {KEY_ENTER, kEnter}, {KEY_A1, kHome},      {KEY_A3, kPgUp},     {KEY_C1, kEnd},
      {KEY_C3, kPgDn},
  };
  for (auto [code, keystroke] : plain) by_code_[code] = keystroke;
  // Curses numbers the modified function keys in blocks of twelve: F13-F24 Shift,
  // F25-F36 Ctrl, F49-F60 Alt.
  for (int n = 1; n <= 10; ++n) {
    by_code_[KEY_F(n)] = f(n);
    by_code_[KEY_F(12 + n)] = shift_f(n);
    by_code_[KEY_F(24 + n)] = ctrl_f(n);
    by_code_[KEY_F(48 + n)] = alt_f(n);
  }
}

void KeyDecoder::learn_named_keys() {
  for (const NamedKey& key : kNamedKeys) {
    const char* seq = tigetstr(key.name);
    if (seq == nullptr || seq == reinterpret_cast<char*>(-1) || *seq == '\0') continue;
    const int code = key_defined(seq);
    if (code > 0) by_code_.emplace(code, key.keystroke);
  }
}

void KeyDecoder::bind_sequences() {
  int next_own = kOwnCodeBase;
  auto bind = [&](const std::string& bytes, uint16_t keystroke) {
    const int code = key_defined(bytes.c_str());
    if (code > 0) {
      by_code_.emplace(code, keystroke);  // a known code keeps its first meaning
    } else if (code == 0) {
      if (define_key(bytes.c_str(), next_own) == OK) by_code_[next_own++] = keystroke;
    }
    // code < 0: the bytes begin another key's sequence; leave that key alone
  };
  for (const Sequence& s : kSequences) bind(s.bytes, s.keystroke);
  char buf[16];
  for (int n = 1; n <= 10; ++n) {
    bind(kFunctionPlain[n - 1], f(n));
    if (n <= 4) bind(kFunctionVt220[n - 1], f(n));
    const std::pair<int, uint16_t> modified[] = {{2, shift_f(n)}, {5, ctrl_f(n)}, {3, alt_f(n)}};
    for (auto [modifier, keystroke] : modified) {
      std::snprintf(buf, sizeof buf, kFunctionPrefix[n - 1], modifier);
      bind(buf, keystroke);
    }
  }
}

uint16_t KeyDecoder::keystroke_for_code(int code) const {
  auto it = by_code_.find(code);
  return it == by_code_.end() ? 0 : it->second;
}

KeyEvent KeyDecoder::read_now() {
  wtimeout(stdscr, 0);
  wint_t ch = 0;
  int r = OK;
  if (utf8_) {
    r = wget_wch(stdscr, &ch);
  } else {
    // A terminal under a locale that is not UTF-8 sends one byte per character; the locale's
    // idea of bytes 80h and above (none in the C locale) is no help, so such a byte is the
    // code page 437 character of that code, as on the PC's keyboard with Alt and the keypad.
    const int c = wgetch(stdscr);
    if (c == ERR) return {};
    if (c >= KEY_MIN) {
      r = KEY_CODE_YES;
      ch = wint_t(c);
    } else if (c >= 0x80 && c <= 0xFF) {
      return {KeyEvent::kKey, pc::keys::from_char(uint8_t(c))};
    } else {
      ch = wint_t(c);
    }
  }
  if (r == ERR) return {};
  if (r == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return {KeyEvent::kResize, 0};
    const uint16_t ks = keystroke_for_code(int(ch));
    return ks ? KeyEvent{KeyEvent::kKey, ks} : KeyEvent{KeyEvent::kKey, 0};
  }
  if (ch == 0x1B) {
    // Curses has waited its escape delay already: a byte that is here now came with the
    // Esc, which is how terminals send Alt+key.
    wint_t next = 0;
    int r2 = ERR;
    if (utf8_) {
      r2 = wget_wch(stdscr, &next);
    } else if (const int c = wgetch(stdscr); c != ERR) {
      next = wint_t(c);
      r2 = c >= KEY_MIN ? KEY_CODE_YES : OK;
    }
    if (r2 == OK && is_letter(next)) return {KeyEvent::kKey, alt_letter(char(next))};
    if (r2 == OK && utf8_) unget_wch(wchar_t(next));
    else if (r2 != ERR) ungetch(int(next));
    return {KeyEvent::kKey, kEsc};
  }
  return {KeyEvent::kKey, keystroke_for_char(char32_t(ch))};
}

KeyEvent KeyDecoder::next(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (host_end_requested()) return {KeyEvent::kHangup, 0};
    KeyEvent ev = read_now();
    if (ev.kind == KeyEvent::kResize) return ev;
    if (ev.kind == KeyEvent::kKey) {
      if (ev.keystroke != 0) return ev;
      continue;  // a key the PC does not have
    }
    int wait_ms = 100;  // short slices so an end request is seen even without a signal
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return {};
      if (left < wait_ms) wait_ms = int(left);
    }
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, wait_ms);
    if (n < 0 && errno != EINTR) return {KeyEvent::kHangup, 0};
    if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      // The terminal is gone: hand out what it sent before it went, then report the end.
      ev = read_now();
      if (ev.kind == KeyEvent::kNone) return {KeyEvent::kHangup, 0};
      if (ev.kind == KeyEvent::kResize || ev.keystroke != 0) return ev;
    }
  }
}

}  // namespace pc::term
