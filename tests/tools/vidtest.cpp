// vidtest: shows a known pattern of characters and attributes through the terminal console
// and echoes the program's key code of every key read, so terminal tests can check what
// the host terminal shows and sends. Ends on two Escs in a row.
//
//   vidtest [3|7]     video mode (default: 3 on a colour terminal, else 7)
//
// Keys with a test purpose: "!" crashes (SIGSEGV), "~" sleeps a second without reading keys
// (so typed keys pile up beyond the BIOS buffer), "@" is busy for half a minute, "#" hides or
// shows the cursor, "$" grows a line of ten stars on row 18, one every 200 ms, without reading
// keys or asking for the screen to be shown (as a long operation's progress line).
// "%" and "&" run a command line through the command processor named by COMSPEC, with the
// cursor on row 19 and a keyboard hook in force that ends the running program on
// Ctrl+Alt+Ins (as the command runner installs one): "%" runs "print child-out wait" in
// yellow on blue, "&" runs "print hidden-out" in blue on blue; row 23 then shows
// "child ended: N" with the run's result. "*" runs "print child-out wait" through the command
// runner (memory written out, screen saved and put back), which ends it on Ctrl+Alt+Ins;
// row 23 then shows "runner ended: N".
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/dos/process.h"
#include "platform/terminal/console.h"
#include "platform/host_program.h"
#include "platform/terminal/host_signals.h"
#include "platform/machine/keys.h"
#include "platform/pc.h"
#include "runner/runner.h"

namespace {

void put_text(pc::Video& v, int row, int col, const std::string& text, uint8_t attr) {
  for (unsigned char c : text) {
    if (col >= pc::kCols) break;
    v.put(row, col++, c, attr);
  }
}

void draw_pattern(pc::PC& machine) {
  pc::Video& v = machine.video();
  put_text(v, 0, 0, "VIDTEST mode " + std::to_string(v.mode()) + " pid " + std::to_string(getpid()), 0x07);
  // Frame characters, then code page 437 symbols (00h and FFh show as blanks).
  put_text(v, 2, 0, "\xC9\xCD\xBB\xBA\xC8\xBC\xCC\xB9\xDA\xC4\xBF\xB3\xC0\xD9\xD1", 0x07);
  put_text(v, 3, 0, std::string("\x01\x02\x03\x7F\x80\x82\xE1\x9C") + '\0' + "\xFF" + "A", 0x07);
  // Foregrounds 0-15 on black at even columns, backgrounds 0-7 under bright white.
  for (int i = 0; i < 16; ++i) v.put(5, i * 2, uint8_t('A' + i), uint8_t(i));
  for (int b = 0; b < 8; ++b) v.put(6, b * 2, uint8_t('a' + b), uint8_t(b << 4 | 0x0F));
  // Blinking bright yellow on blue, bright yellow on blue, black on white.
  v.put(7, 0, 'K', 0x9E);
  v.put(7, 2, 'Y', 0x1E);
  v.put(7, 4, 'R', 0x70);
  // Monochrome attributes: normal, reverse, underline, bright, invisible, blink, bright underline.
  const std::pair<char, uint8_t> mono[] = {{'N', 0x07}, {'R', 0x70}, {'U', 0x01}, {'B', 0x0F},
                                           {'I', 0x00}, {'K', 0x87}, {'H', 0x09}};
  for (int i = 0; i < 7; ++i) v.put(8, i * 2, uint8_t(mono[i].first), mono[i].second);
  put_text(v, 10, 0, "Keys (two Escs end):", 0x07);
  v.put(pc::kRows - 1, pc::kCols - 1, 'Z', 0x1F);  // the last cell of the screen
  v.set_cursor(20, 5);
}

void show_key(pc::PC& machine, int count, uint16_t keystroke, std::string& history) {
  pc::Video& v = machine.video();
  const int code = pc::keys::inkey_code(keystroke);
  char line[80];
  std::snprintf(line, sizeof line, "key %d: %d (%04X)", count, code, keystroke);
  for (int c = 0; c < pc::kCols; ++c) v.put(12, c, ' ', 0x07);
  put_text(v, 12, 0, line, 0x07);
  history += std::to_string(code) + " ";
  if (history.size() > 3 * pc::kCols) history.erase(0, history.size() - 3 * pc::kCols);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < pc::kCols; ++c) v.put(14 + r, c, ' ', 0x07);
    if (history.size() > size_t(r * pc::kCols)) put_text(v, 14 + r, 0, history.substr(r * pc::kCols, pc::kCols), 0x07);
  }
}

// A keyboard hook like the command runner's: Ctrl+Alt+Ins (Ctrl and Alt held, Ins at port
// 60h) ends the running program with 0; other keys go to the hook that was there before.
void run_child(pc::PC& machine, bool visible) {
  pc::Machine& m = machine.machine();
  pc::Interrupts& ints = machine.interrupts();
  const uint32_t previous = m.vector(0x09);
  const uint32_t hook = pc::far_ptr(0x7000, 0x0000);
  ints.place(hook, [&machine, previous](pc::Regs& r) {
    pc::Interrupts& i = machine.interrupts();
    if ((machine.keyboard().shift_flags() & 0x0C) == 0x0C && (i.in(0x60) & 0x7F) == 0x52) {
      pc::Regs end{.ax = 0x4C00};
      i.interrupt(0x21, end);
      return;
    }
    i.call(previous, r);
  });
  m.set_vector(0x09, pc::far_seg(hook), pc::far_off(hook));
  machine.set_text_attribute(visible ? 0x1E : 0x11);
  machine.video().set_cursor(19, 0);
  const int result = pc::run_command(visible ? "print child-out wait" : "print hidden-out");
  m.set_vector(0x09, pc::far_seg(previous), pc::far_off(previous));
  ints.remove(hook);
  put_text(machine.video(), 23, 0, "child ended: " + std::to_string(result), 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  const int mode = argc > 1 ? std::atoi(argv[1]) : 0;
  try {
    pc::PC& machine = pc::boot_host("vidtest", argc, argv, mode);
    draw_pattern(machine);
    std::string history;
    int count = 0;
    bool last_was_esc = false;
    for (;;) {
      const uint16_t keystroke = machine.read_key();
      show_key(machine, ++count, keystroke, history);
      if (keystroke == pc::keys::kEsc && last_was_esc) break;
      last_was_esc = keystroke == pc::keys::kEsc;
      const char ch = char(keystroke & 0xFF);
      if (ch == '!') {
        machine.refresh();
        std::raise(SIGSEGV);
      }
      if (ch == '~' || ch == '@') {
        machine.refresh();
        std::this_thread::sleep_for(std::chrono::seconds(ch == '~' ? 1 : 30));
      }
      if (ch == '$') {
        for (int i = 0; i < 10; ++i) {
          machine.video().put(18, i, '*', 0x07);
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      }
      if (ch == '%' || ch == '&') run_child(machine, ch == '%');
      if (ch == '*') {
        SETRESTSCR(rt::Value::boolean(true));
        machine.video().set_cursor(19, 0);
        const int result = runner::run("", 256, "print child-out wait");
        put_text(machine.video(), 23, 0, "runner ended: " + std::to_string(result), 0x07);
      }
      if (ch == '#') {
        pc::Video& v = machine.video();
        v.set_cursor_shape(uint8_t(v.cursor_visible() ? 0x20 : 0x06), 0x07);
      }
    }
    pc::shutdown();
    return 0;
  } catch (const pc::HostHangup& hangup) {
    pc::shutdown();
    pc::end_by_signal(hangup.signal);
  } catch (const std::exception& e) {
    pc::shutdown();
    std::fprintf(stderr, "vidtest: %s\n", e.what());
    return 1;
  }
}
