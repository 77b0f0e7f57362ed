// The super-VGA adapter: video memory in a shared-memory file, the 64 KiB
// window at A000 mapped onto it wherever the chip's bank register points,
// the standard VGA register files with the chip family's extensions behind
// them, the video ROM at C000 and the video BIOS of interrupt 10h.
//
// Video memory: 1 MiB on the Tseng, Paradise and Trident cards, 512 or 256
// KiB on the smaller Tridents, 256 KiB on a plain VGA. The graphics modes
// are packed 8-bit modes: pixel (x, y) at byte y * width + x.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/devices.h"
#include "pc/host/posix.h"
#include "pc/machine.h"
#include "pc/svga_adapter.h"
#include "pc/text_screen.h"
#include "pc/video.h"

namespace pc::svga {
namespace {

constexpr uint32_t KIB = 1024;
constexpr uint32_t MAX_MEMORY = 1024 * KIB;
constexpr uint16_t ROM_SEG = 0xC000;
constexpr uint32_t ROM_SIZE = 32 * KIB;
constexpr uint16_t BIOS_ENTRY = 0x0100;  // interrupt 10h's entry in the ROM

constexpr VideoMode MODES[] = {
    {0x03, false, 720, 400, 80, 25},
    {0x2E, true, 640, 480, 80, 30},
    {0x38, true, 1024, 768, 128, 48},
    {0x5D, true, 640, 480, 80, 30},
    {0x5F, true, 640, 480, 80, 30},
    {0x62, true, 1024, 768, 128, 48},
};

const VideoMode* find_mode(int number) {
    for (const VideoMode& m : MODES)
        if (m.number == number) return &m;
    return nullptr;
}

struct Adapter {
    bool on = false;
    Video video = Video::vga;
    uint32_t size = 0;
    int fd = -1;
    const VideoMode* mode = &MODES[0];
    std::unique_ptr<Chip> chip;
    uint8_t seq_index = 0, gc_index = 0, crtc_index = 0, attr_index = 0;
    bool attr_data = false;  // attribute controller flip-flop: next write is data
    uint8_t seq[5] = {}, gc[9] = {}, crtc[0x19] = {}, attr[0x15] = {};
    uint8_t misc = 0x67, feature = 0;
    bool retrace = false;
    uint16_t old_seg = 0, old_off = 0;  // interrupt 10h before the adapter took it
};

Adapter a;

// The host's view of video memory: one reservation for the process, the
// memory file of each power-on mapped over it.
uint8_t* view() {
    static uint8_t* v = host::reserve(MAX_MEMORY);
    return v;
}

uint8_t* bda(unsigned off) { return far_ptr(0x40, static_cast<uint16_t>(off)); }
void bda_word(unsigned off, uint16_t v) { bda(off)[0] = v & 0xFF, bda(off)[1] = v >> 8; }

uint32_t memory_for(Video v) {
    switch (v) {
        case Video::tseng:
        case Video::paradise:
        case Video::trident: return 1024 * KIB;
        case Video::trident512: return 512 * KIB;
        default: return 256 * KIB;
    }
}

// --- the standard VGA registers ------------------------------------------------
//
//   3C0h      attribute controller: index and data written in turn (3DAh
//             read sets it back to index); 3C1h reads the data
//   3C2h      write: miscellaneous output; read: input status 0
//   3C4h/3C5h sequencer index, data (00h-04h)
//   3CAh      read: feature control          3CCh  read: miscellaneous output
//   3CEh/3CFh graphics controller index, data (00h-08h)
//   3D4h/3D5h CRT controller index, data (00h-18h)
//   3DAh      read: input status 1 (display enable and vertical retrace
//             toggle at each read); write: feature control
// Index and data may also be written as one word to 3C4h, 3CEh and 3D4h.
// An index that is neither standard nor the chip's own reads FFh and keeps
// nothing written to it.

template <size_t N>
uint8_t file_in(const uint8_t (&regs)[N], uint8_t index, bool (Chip::*ext)(uint8_t, uint8_t&)) {
    uint8_t v;
    if (a.chip && ((*a.chip).*ext)(index, v)) return v;
    return index < N ? regs[index] : 0xFF;
}

template <size_t N>
void file_out(uint8_t (&regs)[N], uint8_t index, uint8_t v, bool (Chip::*ext)(uint8_t, uint8_t)) {
    if (a.chip && ((*a.chip).*ext)(index, v)) return;
    if (index < N) regs[index] = v;
}

uint8_t vga_in(uint16_t port) {
    switch (port) {
        case 0x3C0: return a.attr_index;
        case 0x3C1: return (a.attr_index & 0x1F) < sizeof a.attr ? a.attr[a.attr_index & 0x1F] : 0xFF;
        case 0x3C2: return 0x10;  // switch sense: a colour display is attached
        case 0x3C4: return a.seq_index;
        case 0x3C5: return file_in(a.seq, a.seq_index, &Chip::seq_in);
        case 0x3CA: return a.feature;
        case 0x3CC: return a.misc;
        case 0x3CE: return a.gc_index;
        case 0x3CF: return file_in(a.gc, a.gc_index, &Chip::gc_in);
        case 0x3D4: return a.crtc_index;
        case 0x3D5: return file_in(a.crtc, a.crtc_index, &Chip::crtc_in);
        case 0x3DA:
            a.attr_data = false;
            a.retrace = !a.retrace;
            return a.retrace ? 0x09 : 0x00;
        default: return 0xFF;
    }
}

void vga_out(uint16_t port, uint8_t v) {
    switch (port) {
        case 0x3C0:
            if (a.attr_data) {
                if ((a.attr_index & 0x1F) < sizeof a.attr) a.attr[a.attr_index & 0x1F] = v;
            } else {
                a.attr_index = v;
            }
            a.attr_data = !a.attr_data;
            break;
        case 0x3C2: a.misc = v; break;
        case 0x3C4: a.seq_index = v; break;
        case 0x3C5: file_out(a.seq, a.seq_index, v, &Chip::seq_out); break;
        case 0x3CE: a.gc_index = v; break;
        case 0x3CF: file_out(a.gc, a.gc_index, v, &Chip::gc_out); break;
        case 0x3D4: a.crtc_index = v; break;
        case 0x3D5: file_out(a.crtc, a.crtc_index, v, &Chip::crtc_out); break;
        case 0x3DA: a.feature = v; break;
        default: break;
    }
}

// Index in the low byte, data in the high byte.
void vga_outw(uint16_t port, uint16_t v) {
    vga_out(port, v & 0xFF);
    vga_out(static_cast<uint16_t>(port + 1), v >> 8);
}

void claim_vga_ports() {
    PortHandler h{vga_in, vga_out, nullptr, vga_outw};
    claim_ports(0x3C0, 6, h);  // 3C0h-3C5h
    claim_ports(0x3CA, 1, h);
    claim_ports(0x3CC, 1, h);
    claim_ports(0x3CE, 2, h);
    claim_ports(0x3D4, 2, h);
    claim_ports(0x3DA, 1, h);
}

// --- the video ROM ---------------------------------------------------------------

void build_rom() {
    uint8_t* rom = far_ptr(ROM_SEG, 0);
    std::memset(rom, 0, ROM_SIZE);
    rom[0] = 0x55, rom[1] = 0xAA;
    rom[2] = ROM_SIZE / 512;
    rom[3] = 0xEB, rom[4] = 0x7B;  // jmp short to the initialisation at 0080h
    std::memcpy(rom + 0x1E, "IBM VGA Compatible BIOS", 23);
    rom[0x80] = 0xCB;                // retf: initialisation done
    rom[BIOS_ENTRY] = 0xCF;          // iret
    if (a.chip) a.chip->rom(rom);
    uint8_t sum = 0;
    for (uint32_t i = 0; i + 1 < ROM_SIZE; ++i) sum = static_cast<uint8_t>(sum + rom[i]);
    rom[ROM_SIZE - 1] = static_cast<uint8_t>(-sum);
}

// --- modes -------------------------------------------------------------------------

bool offers(int mode) { return mode == 0x03 || adapter_has_mode(a.video, mode); }

// The BIOS data area for a mode: mode byte, columns, page size, cursors,
// CRTC address, rows and character height.
void mode_data_area(const VideoMode& m, bool kept_memory) {
    bda(0x49)[0] = static_cast<uint8_t>(m.number);
    bda_word(0x4A, static_cast<uint16_t>(m.columns));
    bda_word(0x4C, m.graphics ? 0 : 0x1000);
    bda_word(0x4E, 0);
    std::memset(bda(0x50), 0, 16);
    bda_word(0x60, m.graphics ? 0 : 0x0607);
    bda(0x62)[0] = 0;
    bda_word(0x63, 0x3D4);
    bda(0x84)[0] = static_cast<uint8_t>(m.rows - 1);
    bda_word(0x85, 16);
    bda(0x87)[0] = static_cast<uint8_t>((bda(0x87)[0] & 0x7F) | (kept_memory ? 0x80 : 0));
}

void enter_mode(const VideoMode& m, bool clear) {
    if (a.chip) a.chip->reset_bank();
    place_window(0);
    if (clear) {
        std::memset(memory(), 0, a.size);
        if (!m.graphics)
            for (uint16_t off = 0; off < 0x8000; off += 2) far_ptr(0xB800, off)[0] = ' ', far_ptr(0xB800, off)[1] = 0x07;
    }
    a.mode = &m;
    screen_written();
    dac_load_default(m.graphics);
    mode_data_area(m, !clear);
    screen_mode_changed();
}

// Function 00h. A mode the adapter does not offer leaves everything as it is.
void set_mode(uint8_t al) {
    const VideoMode* m = find_mode(al & 0x7F);
    if (!m || !offers(m->number)) return;
    bool clear = !(al & 0x80);
    enter_mode(*m, clear);
    if (!m->graphics && clear) {
        // Let the text screen show the cleared page and home its cursor.
        Regs r;
        r.ax = 0x0600, r.bh = 0x07, r.cx = 0, r.dh = static_cast<uint8_t>(m->rows - 1),
        r.dl = static_cast<uint8_t>(m->columns - 1);
        text_screen_service(r);
        Regs c;
        c.ah = 0x02;
        text_screen_service(c);
    }
}

// --- interrupt 10h -------------------------------------------------------------------
//
//   00h    set mode              AL = mode (bit 7 set: keep video memory);
//                                03h and the adapter's graphics modes
//   0Fh    get mode              -> AL = mode, AH = columns, BH = active page
//   1010h  set one DAC register  BX = index, DH = red, CH = green, CL = blue
//   1012h  set DAC registers     BX = first, CX = count, ptr = red, green, blue ...
//   1015h  read one DAC register BX = index -> DH = red, CH = green, CL = blue
//   1017h  read DAC registers    BX = first, CX = count, ptr <- red, green, blue ...
//   1A00h  display combination   -> AL = 1Ah, BL = 08h (colour analog), BH = 00h
//   1A01h  set display combination: AL = 1Ah, nothing changes
// Every other function goes on to the BIOS text services.

bool dac_function(Regs& r) {
    switch (r.al) {
        case 0x10: dac_set(r.bx, r.dh, r.ch, r.cl); return true;
        case 0x15: {
            Rgb c = dac_get(r.bx);
            r.dh = c[0], r.ch = c[1], r.cl = c[2];
            return true;
        }
        case 0x12:
        case 0x17: {
            auto* p = static_cast<uint8_t*>(r.ptr);
            if (!p) return true;
            for (unsigned i = 0; i < r.cx; ++i, p += 3) {
                unsigned index = r.bx + i;
                if (index > 0xFF) break;
                if (r.al == 0x12) {
                    dac_set(index, p[0], p[1], p[2]);
                } else {
                    Rgb c = dac_get(index);
                    std::memcpy(p, c.data(), 3);
                }
            }
            return true;
        }
        default: return false;
    }
}

bool adapter_function(Regs& r) {
    switch (r.ah) {
        case 0x00: set_mode(r.al); return true;
        case 0x0F:
            r.al = bda(0x49)[0];
            r.ah = bda(0x4A)[0];
            r.bh = bda(0x62)[0];
            return true;
        case 0x10: return dac_function(r);
        case 0x1A:
            if (r.al > 0x01) return false;
            if (r.al == 0x00) r.bl = 0x08, r.bh = 0x00;
            r.al = 0x1A;
            return true;
        default: return false;
    }
}

void interrupt_10h(Regs& r) {
    if (!adapter_function(r)) text_screen_service(r);
    window_pump();
}

}  // namespace

uint8_t* memory() { return view(); }
uint32_t memory_size() { return a.size; }

void place_window(uint32_t offset) {
    offset %= a.size;
    uint32_t first = std::min(WINDOW_SIZE, a.size - offset);
    map_window(WINDOW_LINEAR, first, a.fd, offset);
    if (first < WINDOW_SIZE) map_window(WINDOW_LINEAR + first, WINDOW_SIZE - first, a.fd, 0);
}

const VideoMode& current_mode() { return *a.mode; }

const uint8_t* visible_pixels(std::vector<uint8_t>& scratch) {
    uint32_t n = static_cast<uint32_t>(a.mode->width * a.mode->height);
    if (n <= a.size) return memory();
    scratch.resize(n);
    for (uint32_t done = 0; done < n; done += a.size)
        std::memcpy(scratch.data() + done, memory(), std::min(a.size, n - done));
    return scratch.data();
}

}  // namespace pc::svga

namespace pc {

using namespace svga;

void video_power_on(const Settings& s) {
    if (s.video == Video::none) {
        // No VGA: the text BIOS alone answers, and there is no window; a
        // screenshot is the small black picture of a text screen.
        screen_power_on(s, false);
        return;
    }
    a = Adapter{};
    a.video = s.video;
    a.size = memory_for(s.video);
    a.fd = host::memory_file("kvpc-video", a.size);
    if (a.fd < 0 || !host::map_file(view(), a.size, a.fd, 0)) {
        std::fprintf(stderr, "kvpc: cannot make the adapter's video memory\n");
        std::exit(2);
    }
    switch (s.video) {
        case Video::tseng: a.chip = make_tseng(); break;
        case Video::paradise: a.chip = make_paradise(a.size); break;
        case Video::trident:
        case Video::trident512:
        case Video::trident256: a.chip = make_trident(a.size); break;
        default: break;
    }
    a.on = true;
    build_rom();
    claim_vga_ports();
    dac_power_on();
    if (a.chip) a.chip->claim();
    get_vector(0x10, a.old_seg, a.old_off);
    set_service(0x10, ROM_SEG, BIOS_ENTRY, interrupt_10h);
    screen_power_on(s, true);
    const VideoMode* start = find_mode(s.start_mode);
    if (start && start->graphics && offers(start->number)) {
        enter_mode(*start, true);
    } else {
        // Text mode 3 as the machine came up: the text page is left alone.
        if (a.chip) a.chip->reset_bank();
        place_window(0);
        dac_load_default(false);
    }
}

void video_power_off() {
    screen_power_off();
    if (!a.on) return;
    uint16_t seg, off;
    get_vector(0x10, seg, off);
    if (seg == ROM_SEG && off == BIOS_ENTRY) {
        if (a.old_seg || a.old_off)
            set_service(0x10, a.old_seg, a.old_off, [](Regs& r) { text_screen_service(r); });
        else
            set_vector(0x10, 0, 0);
    }
    unmap_window(WINDOW_LINEAR, WINDOW_SIZE);
    host::map_zero(view(), MAX_MEMORY);
    host::close_file(a.fd);
    a = Adapter{};
}

}  // namespace pc
