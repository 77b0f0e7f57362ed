// The KV310 board at its port base (KVPC_BOARD): the host side (command
// register, 24-bit word input, program download, NVRAM, FIFO) answers
// whether or not a program is loaded; the sequencer (sequencer.h) runs
// lists only with a program.
//
// Ports (offset from the base):
//   +0  R16  data: the next FIFO word (0 when empty); a byte read takes a
//            word and gives its low byte
//   +1  R    FIFO: bit 7 0 = overflowed, bit 6 1 = data, bit 5 0 = at least
//            2048 words
//   +3  RW   control: bit 0 0->1 resets the FIFO, bit 2 0->1 starts a
//            program download, bit 4 set while the NVRAM loads (1->0
//            stores it); bits 3 and 5 are kept
//   +6  W    timing value of the analog electronics (kept)
//   +7  W    NVRAM data bit (bit 0)
//   +8  RW   bit 3 set ends a download; reads back what was written
//   +9  RW   command: written as command | 80h and taken at once; reads
//            bit 7 = pending (never with fault stuck: always 1) and the
//            last command in bits 0-6
//   +A  R    status: bit 1 ready for a 24-bit word, bit 3 a list runs
//            (its end waits until the FIFO holds less than half),
//            bit 4 the sequencer hangs (fault deaf: bits 3 and 4 stay 1)
//   +D, +E, +F  W  24-bit word, bits 16-23, 8-15, 0-7; +F completes it
//   others   read FFh, writes kept out
// A word goes to the download while one is open, else to the parameter
// command waiting for its value, else to the list begun with command 1Ch
// (ended by the word 000000h), else it is a stray word.
//
// Commands: 12h, 13h, 14h, 1Ah, 1Bh take a value word (preamp delay,
// shutter open and close delays in ms, parallel delay and states: a line
// shift takes delay x states us); 15h, 19h (MPP during exposure and
// clocking) are kept; 0Fh opens a capture list; 1Ch begins a list; 1Eh runs
// it. An unknown command or list word is noted in the board log.
//
// Reads of +1, +9 and +A are polls of the board (in virtual time each moves
// machine time on by its bus time): busy ones while a list runs or the FIFO
// holds words, idle ones otherwise, which an input script does not take for
// the program being busy with the camera. A change of what the host can
// read (the FIFO's count and flags, the list running) is news to the
// machine's polls; in virtual time, while a readout streams, a poll that
// finds the board as the poll before did skips ahead to its next change. Board log (KVPC_BOARD_LOG, appended): "+R VV"
// for every write (offset and value in hex), "+0 insw N" for every block
// input, and "# ..." for what the board notes.
#include "pc/kv310/board.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "pc/devices.h"
#include "pc/host/library.h"
#include "pc/host/posix.h"
#include "pc/kv310/nvram.h"
#include "pc/kv310/programs.h"
#include "pc/machine.h"

namespace pc {
namespace kv310 {
namespace {

struct Board {
    bool on = false;
    uint16_t base = 0;
    BoardFault fault = BoardFault::none;
    int log_fd = -1;
    uint8_t control = 0, done_reg = 0, timing = 0, command = 0;
    uint8_t byte_d = 0, byte_e = 0;
    bool downloading = false;
    std::vector<uint32_t> program_words;
    int program = -1;
    int awaiting_value = 0;  // the parameter command waiting for its word
    bool receiving = false;
    std::vector<ListWord> list;
    std::vector<Taken> taken;
    unsigned long lists_run = 0;
    bool hold_ready = false;
    Fifo fifo;
    Nvram nvram;
    Sequencer seq;
    int exit_hook = 0;
    uint64_t seen = 0;   // what the host could read at the last look
    bool news = true;    // written, drained or changed since the last poll
};

Board board;

uint64_t now_ns() { return now_us() * 1000; }
void catch_up() { board.seq.catch_up(now_ns()); }

// Whether the board has work that will change what the host sees: a list
// running or words in the FIFO. Taken as of the last catch-up, which is
// exact for an idle board (only the host starts a list) and at most one
// poll late for a list that has just ended; catching up here as well would
// move the sequencer's own timing and so its frames.
bool has_work() { return board.seq.running() || board.fifo.count() > 0; }

// What the host can read of the board's own doing (the FIFO's flags, the
// list running), in one number.
uint64_t readable() {
    const unsigned n = board.fifo.count();
    return (n > 0 ? 1u : 0u) | (n >= Fifo::HALF ? 2u : 0u) | (board.fifo.overflowed() ? 4u : 0u) |
           (board.seq.running() ? 8u : 0u);
}

// Tells the machine's polls when that changed.
void look() {
    const uint64_t now = readable();
    if (now == board.seen) return;
    board.seen = now;
    board.news = true;
    note_activity();
}

void touched() {
    board.news = true;
    note_activity();
}

// The board's next change of state in machine time (a wake source). A
// sequencer left behind by a program that does not touch the board is
// brought up to now first.
uint64_t next_change_us() {
    if (!board.on) return UINT64_MAX;
    uint64_t ns = board.seq.next_change_ns();
    if (ns <= now_ns()) {
        catch_up();
        look();
        ns = board.seq.next_change_ns();
    }
    return ns == Sequencer::NEVER_NS ? UINT64_MAX : (ns + 999) / 1000;
}

void log_line(const std::string& line) {
    if (board.log_fd < 0) return;
    std::string l = line + "\n";
    int r = host::write_unsignalled(board.log_fd, l.data(), l.size());
    if (r == -2 || r != static_cast<int>(l.size())) {
        // A pipe or FIFO whose reader has gone, or a full disk: the program
        // goes on unlogged, and says so once.
        if (r == -2) std::fprintf(stderr, "kvpc: KVPC_BOARD_LOG: the log's reader has gone; no more lines are logged\n");
        else std::fprintf(stderr, "kvpc: KVPC_BOARD_LOG: the log cannot be written (%s); no more lines are logged\n",
                          r < 0 ? std::strerror(errno) : "written in part");
        host::close_file(board.log_fd);
        board.log_fd = -1;
    }
}

void note(const std::string& what) { log_line("# " + what); }

void end_download() {
    board.downloading = false;
    board.program = recognise_program(board.program_words);
    if (board.program < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "download of %zu words is no program: none loaded",
                      board.program_words.size());
        note(text);
    }
    board.seq.set_program(board.program, now_ns());
}

void take_command(uint8_t c) {
    board.taken.push_back({Taken::command, c, 0});
    Parameters& p = board.seq.params;
    switch (c) {
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x1A:
        case 0x1B: board.awaiting_value = c; break;
        case 0x15: p.mpp_expose = true; break;
        case 0x19: p.mpp_clock = true; break;
        case 0x0F: break;
        case 0x1C:
            board.receiving = true;
            board.list.clear();
            break;
        case 0x1E:
            board.receiving = false;
            ++board.lists_run;
            if (board.fault != BoardFault::deaf) board.seq.run(board.list, now_ns());
            break;
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "unknown command %02X", c);
            note(text);
        }
    }
}

void take_value(uint32_t w) {
    uint8_t c = static_cast<uint8_t>(board.awaiting_value);
    board.awaiting_value = 0;
    board.taken.push_back({Taken::value, c, w});
    Parameters& p = board.seq.params;
    uint16_t v = static_cast<uint16_t>(w);
    switch (c) {
        case 0x12: p.preamp_delay = v; break;
        case 0x13: p.shutter_open = v; break;
        case 0x14: p.shutter_close = v; break;
        case 0x1A: p.parallel_delay = v; break;
        case 0x1B: p.parallel_states = v; break;
        default: break;
    }
}

void take_word(uint32_t w) {
    if (board.downloading) {
        if (board.program_words.size() < 4096) board.program_words.push_back(w);
        return;
    }
    if (board.awaiting_value) {
        take_value(w);
        return;
    }
    if (board.receiving) {
        board.taken.push_back({Taken::list_word, 0, w});
        ListWord lw{static_cast<uint8_t>(w & 0xFF), static_cast<uint16_t>(w >> 8)};
        if (board.list.size() < 65536) board.list.push_back(lw);
        if (lw.op == 0) board.receiving = false;
        return;
    }
    board.taken.push_back({Taken::stray_word, 0, w});
    char text[48];
    std::snprintf(text, sizeof text, "stray word %06X", static_cast<unsigned>(w));
    note(text);
}

void write_control(uint8_t v) {
    uint8_t was = board.control;
    board.control = v;
    auto rose = [&](uint8_t bit) { return !(was & bit) && (v & bit); };
    if (rose(0x01)) board.fifo.reset();
    if (rose(0x04)) {
        board.seq.stop(now_ns());
        board.downloading = true;
        board.program_words.clear();
        board.program = -1;
        board.done_reg &= ~0x08;
        board.seq.set_program(-1, now_ns());
    }
    if (rose(0x10)) board.nvram.begin_load();
    if ((was & 0x10) && !(v & 0x10) && board.nvram.loading()) {
        if (board.nvram.end_load()) {
            char text[48];
            std::snprintf(text, sizeof text, "NVRAM %d, address mode %d", board.nvram.value(),
                          board.nvram.address_mode());
            note(text);
        } else {
            note("NVRAM load too short: nothing stored");
        }
    }
}

uint8_t port_value(unsigned r);

uint8_t read_port(uint16_t port) {
    unsigned r = static_cast<unsigned>(port - board.base);
    const bool polled = r == 0x1 || r == 0x9 || r == 0xA;
    if (polled) poll(has_work() ? PollKind::board : PollKind::board_idle);
    catch_up();
    look();
    const uint8_t v = port_value(r);
    if (r == 0x0) touched();
    if (polled) {
        // The same board as at the poll before: nothing can change before
        // the next words are digitised.
        if (!board.news && board.seq.streaming()) skip_until(next_change_us());
        board.news = false;
    }
    return v;
}

uint8_t port_value(unsigned r) {
    switch (r) {
        case 0x0: return static_cast<uint8_t>(board.fifo.pop());
        case 0x1: {
            unsigned n = board.fifo.count();
            return static_cast<uint8_t>((board.fifo.overflowed() ? 0 : 0x80) | (n ? 0x40 : 0) |
                                        (n >= Fifo::HALF ? 0 : 0x20));
        }
        case 0x3: return board.control;
        case 0x8: return board.done_reg;
        case 0x9:
            return static_cast<uint8_t>((board.fault == BoardFault::stuck ? 0x80 : 0) | (board.command & 0x7F));
        case 0xA: {
            bool deaf = board.fault == BoardFault::deaf;
            return static_cast<uint8_t>((board.hold_ready ? 0 : 0x02) | (deaf || board.seq.running() ? 0x08 : 0) |
                                        (deaf ? 0x10 : 0));
        }
        default: return 0xFF;
    }
}

void write_port(uint16_t port, uint8_t v) {
    unsigned r = static_cast<unsigned>(port - board.base);
    if (board.log_fd >= 0) {  // no text made for a log there is not
        char line[16];
        std::snprintf(line, sizeof line, "+%X %02X", r, v);
        log_line(line);
    }
    catch_up();
    touched();
    switch (r) {
        case 0x3: write_control(v); break;
        case 0x6: board.timing = v; break;
        case 0x7:
            if (board.nvram.loading()) board.nvram.bit(v);
            break;
        case 0x8:
            board.done_reg = v;
            if ((v & 0x08) && board.downloading) end_download();
            break;
        case 0x9:
            if (board.fault == BoardFault::stuck || !(v & 0x80)) break;
            board.command = v & 0x7F;
            take_command(board.command);
            break;
        case 0xD: board.byte_d = v; break;
        case 0xE: board.byte_e = v; break;
        case 0xF:
            if (!board.hold_ready)
                take_word(static_cast<uint32_t>(board.byte_d) << 16 | static_cast<uint32_t>(board.byte_e) << 8 | v);
            break;
        default: break;
    }
}

uint16_t read_data_word(uint16_t port) {
    if (port != board.base) return static_cast<uint16_t>(read_port(port) | read_port(static_cast<uint16_t>(port + 1)) << 8);
    catch_up();
    touched();
    return board.fifo.pop();
}

void read_data_block(uint16_t port, uint16_t* dest, unsigned count) {
    if (port != board.base) {
        for (unsigned i = 0; i < count; ++i) dest[i] = read_data_word(port);
        return;
    }
    if (board.log_fd >= 0) {
        char line[32];
        std::snprintf(line, sizeof line, "+0 insw %u", count);
        log_line(line);
    }
    catch_up();
    touched();
    board.fifo.pop(dest, count);
}

void power_down() {
    if (!board.on) return;
    remove_wake_source(next_change_us);
    board.seq.catch_up(now_ns());
    board.seq.finish();
    if (board.log_fd >= 0) host::close_file(board.log_fd);
    board.log_fd = -1;
    release_ports(board.base, 16);
    board.on = false;
}

}  // namespace

bool board_present() { return board.on; }
int board_program() { return board.program; }
const std::vector<Taken>& board_taken() { return board.taken; }
void board_forget_taken() { board.taken.clear(); }
const std::vector<ListWord>& board_list() { return board.list; }
unsigned long board_lists_run() { return board.lists_run; }
unsigned long board_program_words() { return board.program_words.size(); }
const Parameters& board_parameters() { return board.seq.params; }
uint8_t board_timing_value() { return board.timing; }
int board_nvram() { return board.nvram.value(); }
int board_address_mode() { return board.nvram.address_mode(); }
unsigned board_fifo_count() {
    catch_up();
    return board.fifo.count();
}
bool board_fifo_overflowed() { return board.fifo.overflowed(); }
bool board_list_running() {
    catch_up();
    return board.seq.running();
}
void board_hold_ready(bool hold) { board.hold_ready = hold; }
const Sensor& board_sensor() { return board.seq.sensor; }
void board_keep_frame_header() { board.seq.keep_frame_header(); }
std::vector<host::FitsKey> board_frame_header() {
    if (!board.on) return {};
    catch_up();
    return board.seq.frame_header();
}

}  // namespace kv310

void board_power_on(const Settings& s) {
    using namespace kv310;
    board = Board{};
    if (s.board_base < 0) return;
    board.base = static_cast<uint16_t>(s.board_base);
    board.fault = s.board_fault;
    if (!s.board_log.empty()) {
        std::string why;
        board.log_fd = host::open_append(s.board_log.c_str(), why);
        if (board.log_fd < 0) {
            std::fprintf(stderr, "kvpc: KVPC_BOARD_LOG: bad value '%s' (a file that can be written: %s)\n",
                         s.board_log.c_str(), why.c_str());
            std::exit(2);
        }
    }
    Scene scene;
    std::string why;
    const std::string& named = s.ccd.scene;
    // The scene is made at the first exposure; only a file not yet read
    // (settings made in code) is read now, so that a bad one stops the start.
    if (named == "stars" || named == "ramp" || named.rfind("flat:", 0) == 0 || s.ccd.scene_image) {
        scene.deferred = true;
    } else if (!make_scene(s.ccd, scene, why)) {
        std::fprintf(stderr, "kvpc: KVPC_CCD: bad value 'scene=%s' (scene file '%s' %s)\n", s.ccd.scene.c_str(),
                     s.ccd.scene.c_str(), why.c_str());
        std::exit(2);
    }
    if (!s.frames_dir.empty()) host::need_fits_library();
    board.nvram.load(s.state_dir);
    board.seq.setup(s, std::move(scene), &board.fifo, note, now_ns());
    claim_ports(board.base, 16,
                PortHandler{read_port, write_port, read_data_word, nullptr, read_data_block});
    board.on = true;
    board.exit_hook = add_exit_hook(power_down);
    add_wake_source(next_change_us);
}

void board_power_off() {
    kv310::power_down();
    kv310::board = kv310::Board{};
}

}  // namespace pc
