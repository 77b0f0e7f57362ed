// kvpc's inside: power-on and power-off, the pieces a machine is built of,
// and the services devices use to hook themselves in (interrupt vectors,
// ports, windows into real-mode memory, machine time, polls, exit hooks).
// Programs start with power_on(); tests power on only the pieces they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "pc/pc.h"
#include "pc/settings.h"

namespace pc {

enum Piece : unsigned {
    PIECE_EMS = 1u << 0,
    PIECE_VIDEO = 1u << 1,   // the adapter, its BIOS and the host screen
    PIECE_MOUSE = 1u << 2,
    PIECE_KEYBOARD = 1u << 3,
    PIECE_CLOCK = 1u << 4,   // BIOS clock
    PIECE_TEXT = 1u << 5,    // BIOS text services on the terminal
    PIECE_BOARD = 1u << 6,
    PIECE_SCRIPT = 1u << 7,  // input script and window input
    PIECE_ALL = 0xFFu,
};

// Reads the KVPC_* settings from the environment (a bad value: message on
// standard error naming the variable, status 2) and powers on every piece.
void power_on();
// Powers on the given pieces with the given settings (tests).
void power_on(const Settings& s, unsigned pieces);
// Powers everything off again; real-mode memory is cleared but stays at the
// same host address for the life of the process.
void power_off();
bool powered();
const Settings& settings();

// --- interrupts ---------------------------------------------------------
using Service = std::function<void(Regs&)>;
// The handler of interrupt n, with its vector set to seg:off.
void set_service(int n, uint16_t seg, uint16_t off, Service s);
// The handler of interrupt n (benchmarks wrap it to count calls).
Service service_of(int n);
void set_vector(int n, uint16_t seg, uint16_t off);
void get_vector(int n, uint16_t& seg, uint16_t& off);

// Hardware interrupt requests (the mouse): take runs at the next machine
// call made with the interrupt flag set (int86 returning, enable(), or at
// once when the flag is set now), with the flag off, never nested. A
// request already waiting is not queued twice.
void request_interrupt(void (*take)());
bool in_interrupt();

// --- ports --------------------------------------------------------------
struct PortHandler {
    std::function<uint8_t(uint16_t port)> in;
    std::function<void(uint16_t port, uint8_t value)> out;
    // Optional word access; when absent a word is two byte accesses.
    std::function<uint16_t(uint16_t port)> inw;
    std::function<void(uint16_t port, uint16_t value)> outw;
    // Optional block input of words; when absent, one word access each.
    std::function<void(uint16_t port, uint16_t* dest, unsigned count)> ins = nullptr;
};
void claim_ports(uint16_t first, unsigned count, PortHandler h);
void release_ports(uint16_t first, unsigned count);

// --- windows into real-mode memory ----------------------------------------
// Maps len bytes of a host file (fd at offset) at a linear address, so that
// stores there reach the file at once. Both must be 4 KiB aligned. Mapping
// the same place again does nothing. populate false: each page is mapped on
// its first use (a disk file, see host::map_file).
bool map_window(uint32_t linear, uint32_t len, int fd, int64_t offset, bool populate = true);
// Puts plain (zeroed) memory back at a linear range.
void unmap_window(uint32_t linear, uint32_t len);
// Number of real remaps done so far (benchmarks count them).
uint64_t remap_count();
// A page brought into a window by copying counts as a remap too.
void note_remap(uint32_t linear);
// Those of the 64 KiB of real-mode memory that hold linear (0xA0000 the
// video window, 0xD0000 the EMS page frame).
uint64_t remap_count_at(uint32_t linear);

// --- machine time and polls -----------------------------------------------
// board: a poll of the board while it has work that will change what it
// shows (a list running, data in the FIFO); board_idle: a poll of a board
// that sits with nothing to do (no program, an idle or deaf sequencer, a
// stuck command register) and so will show the same for ever.
enum class PollKind { mouse, keyboard, clock, board, board_idle };
// Machine time in microseconds since power-on.
uint64_t now_us();
// Moves virtual time on (the board's own work); in real time it waits.
void advance_us(uint64_t us);
// Each device query of input or the clock calls this: virtual time moves by
// a fixed step, hooks (script delivery, window events) run.
void poll(PollKind kind);
using PollHook = std::function<void(PollKind)>;
int add_poll_hook(PollHook h);
void remove_poll_hook(int id);
// What a poll of input or the clock that finds nothing new may skip ahead
// to in virtual time: each source gives the next moment (machine time, us)
// at which it can change what the program sees, UINT64_MAX when it knows
// none. Up to four sources.
using WakeSource = uint64_t (*)();
void add_wake_source(WakeSource w);
void remove_wake_source(WakeSource w);
// The clock's own: its next tick, seen only by polls of the clock.
void set_tick_wake(WakeSource w);
// Virtual time only: moves machine time on to at_us at once (never past the
// script's next timed line); a device whose state cannot change before then
// uses it. Nothing in real time.
void skip_until(uint64_t at_us);
// Where the last skip of a poll of input ended (0: none yet): time the
// program spent waiting for input, not doing something else.
uint64_t skipped_to();
// Input arrived, the screen or a device changed: the next poll neither
// rests (real time) nor skips (virtual time).
void note_activity();

// --- exit ---------------------------------------------------------------
// Hooks run once, last added first, before the process ends or at power-off.
using ExitHook = std::function<void()>;
int add_exit_hook(ExitHook h);
void remove_exit_hook(int id);
// A failure the program itself never learns of (a screenshot that could not
// be written, output that was lost) is said on standard error where it
// happens and noted here; a program that then ends with status 0 ends with
// status 1 instead, so that no failure ends with 0 (docs/BEHAVIOUR.md, Mends).
void note_failure();
bool failure_noted();

// --- far heap fault injection (tests) ----------------------------------------
// The nth far_alloc from now (1 = the next one) fails; 0 turns it off.
// Gives the count that was left: above 0, the failure set before never came.
int far_fail_nth(int n);
// Blocks handed out and not yet freed.
long far_outstanding();

// --- EMS fault injection (tests) --------------------------------------------
// The nth EMS allocation from now (function 43h, or a 51h that grows a
// handle; 1 = the next one) fails as with too few free pages (88h); 0 turns
// it off. Gives the count that was left, as far_fail_nth does.
int ems_fail_nth(int n);

}  // namespace pc
