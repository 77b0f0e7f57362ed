// storeval's text console on interrupt 10h.
#include "tools/storeval/console.h"

#include "pc/pc.h"

namespace {

// Output goes through interrupt 10h: video fills in the registers, and cursor moves and characters
// go to the page that active_page asks for afresh on each call. con_putc writes a printable
// character with current_attr and then uses teletype to advance, so con_attr changes only later
// characters and clears.
constexpr uint8_t TELETYPE_COLOUR = 15;

uint8_t current_attr = 7;

pc::Regs video(uint8_t function, uint8_t al = 0) {
    pc::Regs r;
    r.ah = function;
    r.al = al;
    return r;
}

uint8_t active_page() {
    pc::Regs r = video(0x0F);
    pc::int86(0x10, r);
    return r.bh;
}

void teletype(char ch) {
    pc::Regs r = video(0x0E, static_cast<uint8_t>(ch));
    r.bh = active_page();
    r.bl = TELETYPE_COLOUR;
    pc::int86(0x10, r);
}

}  // namespace

void con_attr(uint8_t attr) { current_attr = attr; }

void con_clear() {
    // AL = 0 blanks the whole window instead of scrolling it by some lines; the cursor stays put,
    // hence the con_goto.
    pc::Regs r = video(0x06, 0);
    r.bh = current_attr;
    r.ch = 0, r.cl = 0;
    r.dh = 24, r.dl = 79;
    pc::int86(0x10, r);
    con_goto(0, 0);
}

void con_goto(int column, int row) {
    pc::Regs r = video(0x02);
    r.bh = active_page();
    r.dh = static_cast<uint8_t>(row);
    r.dl = static_cast<uint8_t>(column);
    pc::int86(0x10, r);
}

void con_putc(char ch) {
    switch (ch) {
        case '\n':
            // Teletype line feed only moves down a row, so the carriage return supplies column 0.
            teletype('\r');
            teletype('\n');
            return;
        case '\r':
        case '\b':
        case '\a':
            teletype(ch);
            return;
        default: {
            pc::Regs r = video(0x09, static_cast<uint8_t>(ch));
            r.bh = active_page();
            r.bl = current_attr;
            r.cx = 1;
            pc::int86(0x10, r);
            teletype(ch);  // moves the cursor on
        }
    }
}

void con_puts(const char* text) {
    while (*text) con_putc(*text++);
}

void con_message(int column, int row, const char* text) {
    con_attr(14);
    con_clear();
    con_goto(column, row);
    con_puts(text);
}
