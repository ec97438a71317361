// The small PC's BIOS services, placed at far addresses of its BIOS area and named by the
// vector table: video (INT 10h), keyboard (INT 16h), the keyboard's hardware interrupt
// (INT 09h), and the multiplex interrupt's default (INT 2Fh, "not installed" for everything;
// drivers put themselves in front of it).
//
// Video functions: 00h set mode (text modes 0-3 and 7), 01h cursor shape, 02h/03h cursor
// position (and shape), 05h active page, 06h/07h scroll, 08h/09h read and write a cell,
// 0Eh teletype, 0Fh mode/columns/page, 1003h blink or bright backgrounds, 1007h read an
// attribute controller register, 1130h font information (rows - 1 in DL), 1A00h display
// combination (a VGA). Keyboard: 00h/10h read, 01h/11h peek (ZF set when none), 02h shift flags.
#pragma once

namespace pc {

class PC;

// Places the handlers and points vectors 09h, 10h, 16h and 2Fh at them. Called in the same
// order in every process of the small PC, so that the far addresses agree between a parent
// and its children.
void install_bios(PC& pc);

}  // namespace pc
