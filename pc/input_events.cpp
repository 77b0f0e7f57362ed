// Host input delivered to the devices as neutral events, from the window or
// from an input script, and the script's delivery rule: an event goes in
// when the program reads the mouse or waits for a keystroke and the screen
// has been still, no keystroke has been waiting, no event has gone in and
// the board has not been polled for 50 ms of machine time, as a person
// would wait for the screen before acting. A program polling the board is
// busy with the camera, not waiting for the user (a capture checks the
// keyboard while it waits for data and drops every key but Esc) - as long
// as the board has work that will change what it shows. Polls of a board
// with nothing to do (no program, an idle or deaf sequencer) are no camera
// work: the program is waiting for the user, so untimed lines go in and a
// used-up script ends the run as at any other wait.
// An `after MS` line goes in at the first poll of any kind MS ms after the
// line before it was done. When the script is used up and the program keeps
// waiting for input for a second, a headless run ends with status 124; with
// a window the user takes over. A program run with no script at all and no
// window ends the same way: nothing could ever answer its wait.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "pc/devices.h"
#include "pc/events.h"
#include "pc/host/script.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc {

bool keyboard_put(uint16_t word);
bool keyboard_waiting();
void mouse_move_to(int x, int y);
void mouse_button(int button, bool down);
void set_deadline(uint64_t at_us, void (*due)());
bool virtual_clock();

namespace {

constexpr uint64_t STILL_US = 50000;       // the screen must be still this long
constexpr uint64_t GIVE_UP_US = 1000000;   // waiting this long with the script used up ends it
constexpr uint64_t POLL_GAP_US = 250000;   // input polls further apart are not one wait
constexpr uint64_t SCREEN_LOOK_US = 10000;  // a look after stores re-arms the write watch: this often, and before delivering
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

struct Script {
    bool active = false;
    std::vector<host::ScriptLine> lines;
    std::size_t line = 0, ev = 0;  // next event: lines[line].events[ev]
    uint64_t line_base = 0;        // when the line before was done
    bool pausing = false;          // a `wait` runs until pause_until
    uint64_t pause_until = 0;
    bool handed_over = false;
    bool none_given = false;       // no script: only a window can give input
};

Script script;
uint64_t last_change = 0;  // the screen changed, a key waited, an event went in or a busy board was polled
uint64_t last_touch = 0;   // the same but for the board: what the program takes in from the user
uint64_t screen_seen = 0;
bool input_waiting = false;  // the program is in a stretch of input polls
uint64_t wait_start = 0, last_input_poll = 0;
uint64_t screen_looked = 0;
// Each look that finds the screen written again doubles the time to the
// next (up to the 50 ms of stillness): a long drawing costs few faults of
// the write watch, and a line goes in at most one gap after it ends.
uint64_t look_gap = SCREEN_LOOK_US;
uint64_t (*screen_watch)() = nullptr;
int hook = 0;
// Per kind of input poll (mouse, keyboard): a busy board was polled since
// the last poll of that kind, and was before the last one - the loop around
// that poll polls the board.
bool board_polled[2] = {}, board_in_loop[2] = {};
bool held_by_board = false;  // as of the last input poll

// True when the screen was written since the last look.
bool screen_changed() {
    screen_looked = now_us();
    uint64_t v = screen_watch ? screen_watch() : screen_version();
    if (v == screen_seen) {
        look_gap = SCREEN_LOOK_US;
        return false;
    }
    // A test's own watch costs nothing to look at.
    if (!screen_watch) look_gap = std::min(2 * look_gap, STILL_US);
    screen_seen = v;
    last_change = last_touch = screen_looked;
    note_activity();
    return true;
}

void touched() {
    last_change = last_touch = now_us();
    input_waiting = false;
    note_activity();
}

bool used_up() { return script.line >= script.lines.size() && !script.pausing; }

// Whether an untimed line waits for a still screen: only then is the
// screen looked at.
bool line_could_be_due() {
    return script.active && !script.handed_over && !script.pausing && script.line < script.lines.size() &&
           script.lines[script.line].after_ms < 0;
}

void run_due();

// Lets machine time stop where the next timed line (or the end of a wait) is due.
void arm() {
    if (!script.active) return;
    uint64_t at = NEVER;
    if (script.pausing) {
        at = script.pause_until;
    } else if (script.line < script.lines.size() && script.ev == 0) {
        const host::ScriptLine& l = script.lines[script.line];
        if (l.after_ms >= 0) at = script.line_base + static_cast<uint64_t>(l.after_ms) * 1000;
    }
    set_deadline(at, at == NEVER ? nullptr : run_due);
}

void deliver(const host::ScriptEvent& e, int line_number) {
    switch (e.op) {
        case host::ScriptOp::move: event_pointer_move(e.x, e.y); break;
        case host::ScriptOp::press:
        case host::ScriptOp::release:
            event_button(static_cast<MouseButton>(e.button), e.op == host::ScriptOp::press);
            break;
        case host::ScriptOp::key: event_key(static_cast<uint8_t>(e.word >> 8), static_cast<uint8_t>(e.word)); break;
        case host::ScriptOp::wait:
            script.pausing = true;
            script.pause_until = now_us() + static_cast<uint64_t>(e.ms) * 1000;
            break;
        case host::ScriptOp::screenshot: {
            std::string why;
            if (!write_screenshot(e.file, why)) {
                std::fprintf(stderr, "kvpc: screenshot %s could not be written (input script line %d): %s\n",
                             e.file.c_str(), line_number, why.c_str());
                note_failure();
            }
            break;
        }
    }
}

// Delivers what is due; input_poll: the program reads the mouse or waits
// for a keystroke, the only moments an untimed event goes in.
void advance(bool input_poll) {
    uint64_t now = now_us();
    for (;;) {
        if (script.pausing) {
            if (now < script.pause_until) break;
            script.pausing = false;
            script.line_base = script.pause_until;
            ++script.line, script.ev = 0;
            continue;
        }
        if (script.line >= script.lines.size()) break;
        const host::ScriptLine& l = script.lines[script.line];
        if (l.after_ms >= 0) {
            if (script.ev == 0 && now < script.line_base + static_cast<uint64_t>(l.after_ms) * 1000) break;
            // A timed line goes in whole.
            while (script.ev < l.events.size() && !script.pausing) deliver(l.events[script.ev++], l.number);
            if (script.pausing) continue;
            script.line_base = now;
            ++script.line, script.ev = 0;
            continue;
        }
        if (!input_poll || now - last_change < STILL_US || screen_changed()) break;
        deliver(l.events[script.ev++], l.number);
        last_change = last_touch = now;  // every event, a screenshot or a wait too, starts the 50 ms again
        if (script.ev == l.events.size() && !script.pausing) {
            script.line_base = now;
            ++script.line, script.ev = 0;
        }
        break;  // one untimed event a poll: the next needs a still screen again
    }
    arm();
}

void run_due() { advance(false); }

// How far a poll that finds nothing new may skip (a wake source). Not at all
// while the program may still be taking in the last event or change (50 ms
// of machine time, polled as always) or while an untimed line waits for a
// still screen - unless a busy board holds it back: the program polls the
// board in its loop and will again. Else the end of the second of waiting
// after a used-up script. Timed lines and waits are the clock's deadline.
uint64_t next_moment() {
    if (!script.active || script.handed_over) return NEVER;
    const uint64_t now = now_us();
    if (now < last_touch + STILL_US) return now;
    if (line_could_be_due()) return held_by_board ? NEVER : now;
    // Only a program that polls input again and again is waiting: a single
    // read (the cursor position stored at exit) is not.
    if (used_up() && input_waiting && last_input_poll > wait_start) return std::max(wait_start, script.line_base) + GIVE_UP_US;
    return NEVER;
}

void on_poll(PollKind kind) {
    bool input_poll = kind == PollKind::mouse || kind == PollKind::keyboard;
    uint64_t now = now_us();
    // Only a board at work holds the script back (PollKind::board_idle does not).
    if (kind == PollKind::board) {
        last_change = now;
        input_waiting = false;
        board_polled[0] = board_polled[1] = true;
    }
    if (input_poll) {
        const int k = kind == PollKind::keyboard;
        board_in_loop[k] = board_polled[k];
        board_polled[k] = false;
        held_by_board = board_in_loop[k];
        // In virtual time the look also tells a poll whether it may skip.
        if ((line_could_be_due() || virtual_clock()) && now - screen_looked >= look_gap) screen_changed();
        if (keyboard_waiting()) {
            last_change = last_touch = now;
            input_waiting = false;
            note_activity();
        } else {
            // Time skipped over is no gap between polls: nothing happened in it.
            const uint64_t before = std::max(last_input_poll, skipped_to());
            if (!input_waiting || now - before > POLL_GAP_US) input_waiting = true, wait_start = now;
            last_input_poll = now;
        }
    }
    if (!script.active) return;
    advance(input_poll);
    // The second runs from the later of the start of this wait and the end
    // of the script (the moment its last line was done).
    if (input_poll && input_waiting && used_up() && !script.handed_over &&
        now - std::max(wait_start, script.line_base) >= GIVE_UP_US) {
        if (window_open()) {
            script.handed_over = true;
            return;
        }
        std::fprintf(stderr, script.none_given ? "kvpc: no input script and no window: nothing can give the program input\n"
                                               : "kvpc: input script ended\n");
        dos_exit(124);
    }
}

}  // namespace

void script_power_on(const Settings& s) {
    script = Script{};
    last_change = last_touch = 0;
    screen_looked = 0;
    look_gap = SCREEN_LOOK_US;
    screen_seen = screen_watch ? screen_watch() : screen_version();
    input_waiting = false;
    if (!s.input.empty()) {
        std::string error;
        if (!host::read_script(s.input, script.lines, error)) {
            std::fprintf(stderr, "kvpc: KVPC_INPUT: %s\n", error.c_str());
            std::exit(2);
        }
        script.active = true;
    }
    hook = add_poll_hook(on_poll);
    add_wake_source(next_moment);
    board_polled[0] = board_polled[1] = board_in_loop[0] = board_in_loop[1] = held_by_board = false;
    arm();
}

void script_none_given() {
    script = Script{};
    script.active = true;
    script.none_given = true;
    add_wake_source(next_moment);
}

void script_power_off() {
    remove_wake_source(next_moment);
    remove_poll_hook(hook);
    hook = 0;
    script = Script{};
    set_deadline(NEVER, nullptr);
}

void event_pointer_move(int x, int y) {
    touched();
    mouse_move_to(x, y);
}

void event_button(MouseButton b, bool down) {
    touched();
    mouse_button(static_cast<int>(b), down);
}

void event_key(uint8_t scan, uint8_t ch) {
    touched();
    keyboard_put(static_cast<uint16_t>(scan << 8 | ch));
}

void set_screen_watch(uint64_t (*version)()) {
    screen_watch = version;
    screen_seen = version ? version() : screen_version();
}

}  // namespace pc
