// The BIOS text services of interrupt 10h (functions 02h, 03h, 06h, 09h,
// 0Eh, 0Fh) shown on the host terminal. They keep the text page in memory at
// B800 and the cursor and mode in the BIOS data area, as a video BIOS does.
//
// Interrupt 10h is shared with the video adapter. Text power-on installs the
// vector only while no adapter owns it; an adapter that installs its own
// interrupt 10h answers its own functions and hands every other call on:
//     if (!my_function(r)) pc::text_screen_service(r);
// A mode set of the adapter keeps the BIOS data area current (0040:0049
// mode, 004A columns, 0050 cursors, 0062 active page, 0084 rows - 1); these
// services read it at every call.
#pragma once

#include <cstdio>

#include "pc/pc.h"

namespace pc {

// Answers a text function; false (registers untouched) for any other
// function, and while the text piece is off.
bool text_screen_service(Regs& r);

// Sends the screen to out instead of standard output, as a terminal (ANSI
// codes) or as lines (tests). Null puts standard output back.
void text_screen_attach(std::FILE* out, bool terminal);

}  // namespace pc
