// BIOS keystrokes (scan code << 8 | character) of the keys the program knows, and the
// translation of a keystroke into the program's key code (characters by their code, the
// extended keys by the codes Home 1, Ctrl-Right 2, PgDn 3, ... F2 to F10 -1 to -9).
#pragma once

#include <cstdint>

namespace pc::keys {

constexpr uint16_t ks(uint8_t scan, uint8_t ch) { return uint16_t((scan << 8) | ch); }

// Plain character keystroke as the BIOS gives it (the scan code of a typed character is not
// used by the program; the console stores the US-layout scan code where it knows it).
uint16_t from_char(uint8_t ch);

constexpr uint16_t kEnter = ks(0x1C, 0x0D);
constexpr uint16_t kEsc = ks(0x01, 0x1B);
constexpr uint16_t kBackspace = ks(0x0E, 0x08);
constexpr uint16_t kTab = ks(0x0F, 0x09);
constexpr uint16_t kShiftTab = ks(0x0F, 0x00);
constexpr uint16_t kHome = ks(0x47, 0);
constexpr uint16_t kUp = ks(0x48, 0);
constexpr uint16_t kPgUp = ks(0x49, 0);
constexpr uint16_t kLeft = ks(0x4B, 0);
constexpr uint16_t kRight = ks(0x4D, 0);
constexpr uint16_t kEnd = ks(0x4F, 0);
constexpr uint16_t kDown = ks(0x50, 0);
constexpr uint16_t kPgDn = ks(0x51, 0);
constexpr uint16_t kIns = ks(0x52, 0);
constexpr uint16_t kDel = ks(0x53, 0);
constexpr uint16_t kCtrlLeft = ks(0x73, 0);
constexpr uint16_t kCtrlRight = ks(0x74, 0);
constexpr uint16_t kCtrlEnd = ks(0x75, 0);
constexpr uint16_t kCtrlPgDn = ks(0x76, 0);
constexpr uint16_t kCtrlHome = ks(0x77, 0);
constexpr uint16_t kCtrlPgUp = ks(0x84, 0);
constexpr uint16_t kCtrlUp = ks(0x8D, 0);
constexpr uint16_t kCtrlDown = ks(0x91, 0);
constexpr uint16_t kCtrlAltIns = ks(0xA2, 0);  // the command runner's hot key (extended code)
constexpr uint16_t kAltC = ks(0x2E, 0);        // the break key
constexpr uint16_t kCtrlC = ks(0x2E, 0x03);
constexpr uint16_t kCtrlS = ks(0x1F, 0x13);

// F1..F10 plain, shifted, Ctrl, Alt: n from 1 to 10.
constexpr uint16_t f(int n) { return ks(uint8_t(0x3A + n), 0); }
constexpr uint16_t shift_f(int n) { return ks(uint8_t(0x53 + n), 0); }
constexpr uint16_t ctrl_f(int n) { return ks(uint8_t(0x5D + n), 0); }
constexpr uint16_t alt_f(int n) { return ks(uint8_t(0x67 + n), 0); }

// Alt+letter keystroke (character 0, the letter's scan code); 0 for a non-letter.
uint16_t alt_letter(char letter);

// The program's key code of a keystroke: the character code when the keystroke carries a
// character, else the code of the extended key (Home 1 ... Ctrl-PgUp 31, F1 28, F2..F10 -1..-9,
// shifted F1..F10 -10..-19, Ctrl F1..F10 -20..-29, Alt F1..F10 -30..-39); 0 for an extended key
// without a code.
int inkey_code(uint16_t keystroke);

}  // namespace pc::keys
