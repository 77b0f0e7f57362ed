// BIOS text services of interrupt 10h on the host terminal.
//
// Interrupt 10h functions answered (text page at B800, B000 in mode 7):
//   02h  set cursor          BH = page, DH = row, DL = column
//   03h  get cursor          BH = page -> DH = row, DL = column, CX = shape
//   06h  scroll up window    AL = lines (0 = blank), BH = attribute,
//                            CH, CL = top row, column; DH, DL = bottom row, column
//   09h  write char, attr    AL = char, BH = page, BL = attribute, CX = count;
//                            the cursor does not move
//   0Eh  teletype            AL = char (7 bell, 8 backspace, 10 line feed,
//                            13 return), BH = page; keeps the cell's attribute
//   0Fh  get mode            -> AL = mode, AH = columns, BH = active page
//
// The page in memory is the screen's truth. On a terminal every change of
// the active page is painted with ANSI codes (position, colour, clear). When
// standard output is not a terminal nothing is cleared or positioned: the
// cells written on one row form a message, written as one line when the
// program leaves that row, clears or scrolls, sends a line feed, or ends.
#include "pc/text_screen.h"

#include <algorithm>
#include <string>

#include "pc/devices.h"
#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The system BIOS's own interrupt 10h entry, used while no adapter owns it.
constexpr uint16_t BIOS_SEG = 0xF000, BIOS_OFF = 0xF065;
constexpr uint16_t TEXT_BYTES = 0x8000;  // text memory per segment

struct Line {
    bool open = false;
    int page = 0, row = 0, from = 0, to = 0;  // columns [from, to)
};

struct Screen {
    bool on = false;
    bool terminal = false;
    std::FILE* out = nullptr;  // null: standard output
    int exit_hook = 0;
    int term_row = -1, term_col = -1;  // the terminal's cursor, -1 = unknown
    int sgr = -1;                      // attribute the terminal is set to
    bool drawn = false;
    bool cursor_moved = false;  // the BIOS cursor may differ from the terminal's
    int poll_hook = 0;
    Line line;
};

Screen scr;

uint8_t* bda(unsigned off) { return far_ptr(0x40, static_cast<uint16_t>(off)); }
std::FILE* out() { return scr.out ? scr.out : stdout; }

int columns() {
    int c = bda(0x4A)[0] | bda(0x4A)[1] << 8;
    return std::clamp(c, 1, 132);
}
int rows() { return std::clamp(bda(0x84)[0] + 1, 1, 60); }
int active_page() { return bda(0x62)[0] & 7; }

unsigned page_bytes() {
    unsigned size = bda(0x4C)[0] | bda(0x4C)[1] << 8;
    return std::max(size, static_cast<unsigned>(columns() * rows() * 2));
}

// Address of a cell, null when it lies outside text memory.
uint8_t* cell(int page, int row, int col) {
    if (row < 0 || col < 0 || row >= rows() || col >= columns()) return nullptr;
    unsigned off = page_bytes() * static_cast<unsigned>(page & 7) +
                   2u * static_cast<unsigned>(row * columns() + col);
    if (off + 2 > TEXT_BYTES) return nullptr;
    uint16_t seg = (bda(0x49)[0] & 0x7F) == 7 ? 0xB000 : 0xB800;
    return far_ptr(seg, static_cast<uint16_t>(off));
}

void get_cursor(int page, int& row, int& col) {
    col = bda(0x50 + 2 * (page & 7))[0];
    row = bda(0x51 + 2 * (page & 7))[0];
}

void set_cursor(int page, int row, int col) {
    bda(0x50 + 2 * (page & 7))[0] = static_cast<uint8_t>(col);
    bda(0x51 + 2 * (page & 7))[0] = static_cast<uint8_t>(row);
}

// What a host shows for a screen character: control codes and the
// graphic characters above 7Fh have no plain-text form.
char shown(uint8_t ch) {
    if (ch == 0) return ' ';
    if (ch < 0x20 || ch >= 0x7F) return '?';
    return static_cast<char>(ch);
}

// --- terminal ---------------------------------------------------------------

void term_move(int row, int col) {
    row = std::clamp(row, 0, rows() - 1);
    col = std::clamp(col, 0, columns() - 1);
    if (row == scr.term_row && col == scr.term_col) return;
    std::fprintf(out(), "\x1b[%d;%dH", row + 1, col + 1);
    scr.term_row = row, scr.term_col = col;
}

// Foreground bits 0-3 (bit 3 bright), background bits 4-6; the PC's colour
// order (blue, green, red) turned into ANSI's (red, green, blue).
void term_attr(uint8_t a) {
    if (a == scr.sgr) return;
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = ansi[a & 7] + ((a & 8) ? 90 : 30);
    int bg = ansi[(a >> 4) & 7] + 40;
    std::fprintf(out(), "\x1b[0;%d;%dm", fg, bg);
    scr.sgr = a;
}

void term_cell(int row, int col) {
    const uint8_t* c = cell(active_page(), row, col);
    if (!c) return;
    term_move(row, col);
    term_attr(c[1]);
    std::fputc(shown(c[0]), out());
    scr.drawn = true;
    // Past the last column the terminal's own wrap rules decide: unknown.
    scr.term_col = col + 1 < columns() ? col + 1 : -1;
}

void term_window(int top, int left, int bottom, int right) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) term_cell(r, c);
}

void term_sync_cursor() {
    if (!scr.cursor_moved) return;
    int row, col;
    get_cursor(active_page(), row, col);
    term_move(row, col);
    std::fflush(out());
    scr.cursor_moved = false;
}

// --- lines --------------------------------------------------------------------

void line_end(bool newline) {
    Line& l = scr.line;
    if (l.open) {
        std::string text;
        for (int c = l.from; c < l.to; ++c) {
            const uint8_t* p = cell(l.page, l.row, c);
            text += p ? shown(p[0]) : ' ';
        }
        text.erase(text.find_last_not_of(' ') + 1);  // blanks a row ends in are not text
        std::fputs(text.c_str(), out());
        l.open = false;
        newline = true;
    }
    if (newline) std::fputc('\n', out());
}

void line_add(int page, int row, int col) {
    Line& l = scr.line;
    if (l.open && (l.page != page || l.row != row)) line_end(false);
    if (!l.open) {
        l = Line{true, page, row, col, col + 1};
    } else {
        l.from = std::min(l.from, col);
        l.to = std::max(l.to, col + 1);
    }
}

// --- the screen -----------------------------------------------------------------

// A cell of page changed: show it.
void changed(int page, int row, int col) {
    if (page != active_page()) return;
    if (scr.terminal)
        term_cell(row, col);
    else
        line_add(page, row, col);
}

void scroll_up(int page, int lines, uint8_t attr, int top, int left, int bottom, int right) {
    bottom = std::min(bottom, rows() - 1);
    right = std::min(right, columns() - 1);
    if (top > bottom || left > right) return;
    if (!scr.terminal && page == active_page()) line_end(false);
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            uint8_t* dst = cell(page, r, c);
            const uint8_t* src = r + lines <= bottom ? cell(page, r + lines, c) : nullptr;
            if (!dst) continue;
            dst[0] = src ? src[0] : ' ';
            dst[1] = src ? src[1] : attr;
        }
    if (!scr.terminal || page != active_page()) return;
    if (lines == height && top == 0 && left == 0 && bottom == rows() - 1 && right == columns() - 1) {
        term_attr(attr);
        std::fputs("\x1b[2J", out());
        scr.term_row = scr.term_col = -1;
        scr.drawn = true;
    } else {
        term_window(top, left, bottom, right);
    }
}

void write_chars(int page, uint8_t ch, uint8_t attr, unsigned count) {
    int row, col;
    get_cursor(page, row, col);
    long start = static_cast<long>(row) * columns() + col;
    for (unsigned i = 0; i < count; ++i) {
        long at = start + i;
        int r = static_cast<int>(at / columns()), c = static_cast<int>(at % columns());
        uint8_t* p = cell(page, r, c);
        if (!p) break;
        p[0] = ch, p[1] = attr;
        changed(page, r, c);
    }
}

void teletype(int page, uint8_t ch) {
    int row, col;
    get_cursor(page, row, col);
    switch (ch) {
        case 7:
            if (scr.terminal) std::fputc('\a', out());
            break;
        case 8:
            if (col > 0) --col;
            break;
        case 10:
            if (!scr.terminal && page == active_page()) line_end(true);
            ++row;
            break;
        case 13:
            col = 0;
            break;
        default:
            if (uint8_t* p = cell(page, row, col)) {
                // A terminal already shows an unchanged cell; a line still
                // needs it as part of the message.
                bool same = p[0] == ch;
                p[0] = ch;
                if (!same || !scr.terminal) changed(page, row, col);
            }
            if (++col >= columns()) col = 0, ++row;
            break;
    }
    if (row >= rows()) {
        const uint8_t* p = cell(page, rows() - 1, std::min(col, columns() - 1));
        scroll_up(page, 1, p ? p[1] : 0x07, 0, 0, rows() - 1, columns() - 1);
        row = rows() - 1;
    }
    set_cursor(page, row, col);
}

void finish() {
    if (!scr.on) return;
    if (scr.terminal) term_sync_cursor();
    if (scr.terminal && scr.drawn) {
        std::fputs("\x1b[0m\r\n", out());
        scr.sgr = -1;
        scr.drawn = false;
    }
    if (!scr.terminal) line_end(false);
    std::fflush(out());
}

}  // namespace

bool text_screen_service(Regs& r) {
    if (!scr.on) return false;
    switch (r.ah) {
        case 0x02:
            if ((r.bh & 7) == active_page() && scr.line.open && scr.line.row != r.dh && !scr.terminal)
                line_end(false);
            set_cursor(r.bh, r.dh, r.dl);
            break;
        case 0x03: {
            int row, col;
            get_cursor(r.bh, row, col);
            r.dh = static_cast<uint8_t>(row), r.dl = static_cast<uint8_t>(col);
            r.cx = static_cast<uint16_t>(bda(0x60)[0] | bda(0x60)[1] << 8);
            break;
        }
        case 0x06:
            scroll_up(active_page(), r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
            break;
        case 0x09:
            write_chars(r.bh & 7, r.al, r.bl, r.cx);
            break;
        case 0x0E:
            teletype(r.bh & 7, r.al);
            break;
        case 0x0F:
            r.al = bda(0x49)[0];
            r.ah = static_cast<uint8_t>(columns());
            r.bh = static_cast<uint8_t>(active_page());
            break;
        default:
            return false;
    }
    if (scr.terminal) {
        // The terminal's cursor is put where the BIOS cursor is when the
        // program waits for input or ends; painting moves it meanwhile.
        scr.cursor_moved = true;
        std::fflush(out());
    }
    return true;
}

void text_screen_attach(std::FILE* file, bool terminal) {
    std::fflush(out());
    scr.out = file;
    scr.terminal = file ? terminal : host::is_terminal(1);
    scr.term_row = scr.term_col = scr.sgr = -1;
    scr.line = Line{};
}

void text_power_on(const Settings&) {
    scr = Screen{};
    scr.terminal = host::is_terminal(1);
    scr.on = true;
    // What the video BIOS sets up at start for the 80 x 25 colour text mode.
    if (!(bda(0x4C)[0] | bda(0x4C)[1])) bda(0x4C)[1] = 0x10;  // 4096-byte pages
    if (!(bda(0x60)[0] | bda(0x60)[1])) bda(0x60)[0] = 0x07, bda(0x60)[1] = 0x06;
    uint16_t seg, off;
    get_vector(0x10, seg, off);
    if (seg == 0 && off == 0)
        set_service(0x10, BIOS_SEG, BIOS_OFF, [](Regs& r) { text_screen_service(r); });
    scr.exit_hook = add_exit_hook(finish);
    scr.poll_hook = add_poll_hook([](PollKind kind) {
        if (kind == PollKind::keyboard && scr.terminal) term_sync_cursor();
    });
}

void text_power_off() {
    finish();
    remove_exit_hook(scr.exit_hook);
    remove_poll_hook(scr.poll_hook);
    uint16_t seg, off;
    get_vector(0x10, seg, off);
    if (seg == BIOS_SEG && off == BIOS_OFF) set_vector(0x10, 0, 0);
    scr = Screen{};
}

}  // namespace pc
