// Input scripts: the reader's lines and errors, and delivery to a program
// that polls as the programs do (key_peek, key_read, pointer_get).
#include <cstdlib>
#include <string>
#include <vector>

#include "input/input.h"
#include "pc/events.h"
#include "pc/host/script.h"
#include "tests/support/machine_test.h"

namespace {

using pc::host::ScriptOp;

// --- the reader ---------------------------------------------------------------

std::string describe(const pc::host::ScriptLine& l) {
    // A negative after_ms means the line has no time of its own. "now" gives 0, which must stay
    // distinct from that and prints as "after 0:".
    std::string s = l.after_ms >= 0 ? "after " + std::to_string(l.after_ms) + ":" : "";
    char buf[64];
    for (const auto& e : l.events) {
        switch (e.op) {
            case ScriptOp::move: std::snprintf(buf, sizeof buf, " move %d,%d", e.x, e.y); break;
            case ScriptOp::press: std::snprintf(buf, sizeof buf, " press %d", e.button); break;
            case ScriptOp::release: std::snprintf(buf, sizeof buf, " release %d", e.button); break;
            // High byte the scan code, low byte the character: 'a' is 1E61, while Up is 4800 with
            // no character.
            case ScriptOp::key: std::snprintf(buf, sizeof buf, " key %04X", e.word); break;
            case ScriptOp::wait: std::snprintf(buf, sizeof buf, " wait %u", e.ms); break;
            case ScriptOp::screenshot: std::snprintf(buf, sizeof buf, " shot %s", e.file.c_str()); break;
        }
        s += buf;
    }
    return s;
}

// A '#' starts a comment only outside quotes and typed text: "type Hi 2#" ends in key 0423. One
// blank after "type" separates, a second one is typed. Key names may be written in any case, as
// "esc" shows.
TEST(ScriptReader, GoodLines) {
    // events is the text describe makes of the line. A drag becomes the start, the press, three
    // points at the quarters and the end, then the release: from 0,0 to 100,40 the steps are
    // 25,10.
    struct Case {
        const char* line;
        const char* events;
    } cases[] = {
        {"", ""},
        {"   # a comment", ""},
        {"move 10 20", " move 10,20"},
        {"  move 10 20   # trailing comment", " move 10,20"},
        {"press left", " press 0"},
        {"release middle", " release 2"},
        {"click 5 6", " move 5,6 press 0 release 0"},
        {"click 5 6 right", " move 5,6 press 1 release 1"},
        {"drag 0 0 100 40", " move 0,0 press 0 move 25,10 move 50,20 move 75,30 move 100,40 release 0"},
        {"drag 100 40 0 0", " move 100,40 press 0 move 75,30 move 50,20 move 25,10 move 0,0 release 0"},
        {"key 'a'", " key 1E61"},
        {"key 'A'", " key 1E41"},
        {"key '#'", " key 0423"},
        {"key ' '", " key 3920"},
        {"key Enter", " key 1C0D"},
        {"key esc", " key 011B"},
        {"key Backspace", " key 0E08"},
        {"key Delete", " key 5300"},
        {"key Up", " key 4800"},
        {"key GreyUp", " key 48E0"},
        {"key F1", " key 3B00"},
        {"key F10", " key 4400"},
        {"key AltX", " key 2D00"},
        {"key CtrlC", " key 2E03"},
        {"key 0x4800", " key 4800"},
        {"key 0x00e0", " key 00E0"},
        {"type Hi 2#", " key 2348 key 1769 key 3920 key 0332 key 0423"},
        {"type  x", " key 3920 key 2D78"},
        {"wait 250", " wait 250"},
        {"screenshot out/first.png", " shot out/first.png"},
        {"after 300 key Esc", "after 300: key 011B"},
        {"now click 1 2", "after 0: move 1,2 press 0 release 0"},
        {"move 1 2\r", " move 1,2"},
    };
    for (const Case& c : cases) {
        pc::host::ScriptLine l;
        std::string error;
        ASSERT_TRUE(pc::host::parse_script_line(c.line, l, error)) << c.line << ": " << error;
        EXPECT_EQ(describe(l), c.events) << c.line;
    }
}

TEST(ScriptReader, BadLines) {
    // Command words are matched by case, unlike key names, so "Move" is refused. A hexadecimal key
    // needs its four digits and may not be zero, a line takes one time at most, and a time with no
    // command after it, even if only a comment hides the command, is an error.
    const char* cases[] = {
        "jump 1 2",        "move 10",         "move 10 20 30",  "move -1 5",
        "move 1e3 5",      "move 40000 5",    "press",          "press thumb",
        "click 1 2 left x", "click 1 2 tail", "drag 1 2 3",     "key",
        "key 'ab'",        "key Foo",         "key 0x48",       "key 0x0000",
        "key 'a' 'b'",     "type",            "type é",         "wait",
        "wait soon",       "wait -5",         "screenshot",     "after key Esc",
        "after 300",       "now",             "after 1 now key a", "now # key a",
        "Move 1 2",
    };
    for (const char* line : cases) {
        // A fresh error string for each line, so a message left by the line before cannot pass for
        // this one's.
        pc::host::ScriptLine l;
        std::string error;
        EXPECT_FALSE(pc::host::parse_script_line(line, l, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(ScriptReader, ErrorsNameTheLine) {
    kvtest::TempDir dir;
    // The fault is on the fourth line of the file but only the second command: comments and empty
    // lines count towards the number.
    kvtest::write_file(dir / "s.txt", "# demo\nmove 1 2\n\nclick 3 x\nkey Esc\n");
    std::vector<pc::host::ScriptLine> lines;
    std::string error;
    EXPECT_FALSE(pc::host::read_script((dir / "s.txt").string(), lines, error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;

    // The last line has no newline and still has to be read.
    kvtest::write_file(dir / "s.txt", "# demo\nmove 1 2\n\nclick 3 4\nkey Esc");
    ASSERT_TRUE(pc::host::read_script((dir / "s.txt").string(), lines, error)) << error;
    // lines was already handed to the failed read, so a size of 3 also shows that nothing from
    // that read is left in it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].number, 4);
    EXPECT_EQ(lines[2].number, 5);
}

// --- delivery -----------------------------------------------------------------

struct Seen {
    // Whole milliseconds, rounded down, so a difference of two such times can be off by just under
    // one.
    uint64_t at_ms;
    std::string what;
    bool operator==(const Seen&) const = default;
};
// Shared by the mouse handler and the polling loop, so keys and mouse events stand in one list in
// the order the program met them. It is global because the handler is a plain function with no
// pointer to a test.
std::vector<Seen> seen;

uint64_t ms_now() { return pc::now_us() / 1000; }

// Called by the mouse driver once start has installed it. "mouse 2 1 40,30" is mask 2, left
// pressed, with button bits 1 at 40,30; mask 1 is a move and 4 the left release.
void record(uint16_t mask, uint16_t buttons, uint16_t x, uint16_t y) {
    seen.push_back({ms_now(), "mouse " + std::to_string(mask) + " " + std::to_string(buttons) + " " +
                                  std::to_string(x) + "," + std::to_string(y)});
}

// The screen as the script sees it: changing while busy.
bool busy = false;
uint64_t version = 0;
// Only a change of the number matters: while busy each look gets a new one, afterwards the last
// one stays and the screen counts as still. It never goes back between tests.
uint64_t watch() { return busy ? ++version : version; }

class Script : public kvtest::MachineTest {
protected:
    void TearDown() override {
        // A later test that starts with the adapter does not set a watch itself, so one left in
        // place would hide the real screen from it.
        pc::set_screen_watch(nullptr);
        kvtest::MachineTest::TearDown();
    }

    // adapter: the real screen in mode 2Eh (640 x 480) instead of the test's own watch.
    void start(const std::string& text, bool handler = true, bool adapter = false) {
        seen.clear();
        busy = false;
        std::string path = (state / "script.txt").string();
        // The script is read while the machine is powered on, so the file has to be complete
        // before power is called.
        kvtest::write_file(path, text);
        power(pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK | pc::PIECE_SCRIPT |
                  (adapter ? pc::PIECE_VIDEO : 0u),
              [&](pc::Settings& s) { s.input = path; });
        if (adapter) {
            pc::Regs r;
            r.ax = 0x002E;
            pc::int86(0x10, r);
        } else {
            pc::set_screen_watch(watch);
        }
        input_reset();
        if (!handler) return;
        pc::Regs r;
        // Function 8 widens the vertical range to 0..479; after a reset the mouse moves in 640 x
        // 200 and larger y values would be held at the limit.
        r.ax = 0x08, r.cx = 0, r.dx = 479;
        pc::int86(0x33, r);
        r = pc::Regs{};
        // Mask 7F takes in moves (bit 0) as well as the buttons, so each pointer move of a script
        // shows up in seen.
        r.ax = 0x14, r.cx = 0x7F, r.ptr = reinterpret_cast<void*>(&record);
        pc::int86(0x33, r);
    }

    // One turn of a program's input loop.
    static void poll_once(bool read_keys = true) {
        if (key_peek() && read_keys) seen.push_back({ms_now(), "key " + std::to_string(key_read())});
        int16_t x, y;
        pointer_get(&x, &y);
    }
    // The loop for a while, as a program knows time: from the BIOS clock,
    // whose ticks a poll that finds nothing new does not skip.
    static void run_for(uint64_t ms, bool read_keys = true) {
        uint64_t until = pc::now_us() + ms * 1000;
        while (pc::now_us() < until) {
            pc::Regs r;
            pc::int86(0x1A, r);
            poll_once(read_keys);
        }
    }
};

TEST_F(Script, EachEventWaitsForAStillScreen) {
    start("key 'a'\nclick 40 30\n");
    run_for(600);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].what, "key 97");
    EXPECT_EQ(seen[1].what, "mouse 1 0 40,30");
    EXPECT_EQ(seen[2].what, "mouse 2 1 40,30");
    EXPECT_EQ(seen[3].what, "mouse 4 0 40,30");
    EXPECT_GE(seen[0].at_ms, 50u);
    // A click is three events, and each waits for its own 50 ms. Four events thus need 200 ms at
    // least, well inside the 600 run above.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].at_ms - seen[i - 1].at_ms, 50u) << i;
}

TEST_F(Script, NothingGoesInWhileTheScreenChanges) {
    start("key 'a'\n");
    // After start, which clears the flag.
    busy = true;
    run_for(500);
    EXPECT_TRUE(seen.empty());
    busy = false;
    uint64_t still = ms_now();
    run_for(200);
    ASSERT_EQ(seen.size(), 1u);
    // The screen is looked at every 10 ms, and once more right before an event goes in.
    EXPECT_GE(seen[0].at_ms, still + 40);
    // The last change may have been seen up to 10 ms before busy was cleared, so the 50 ms of
    // stillness can be over 40 ms after it. The upper bound leaves 2 ms for the poll steps.
    EXPECT_LE(seen[0].at_ms, still + 52);
}

TEST_F(Script, DrawingOnTheAdapterHoldsEvents) {
    std::string shot = (state / "shot.png").string();
    start("key 'a'\nscreenshot " + shot + "\nkey 'b'\n", true, true);
    uint8_t* video = pc::far_ptr(0xA000, 0);
    uint64_t until = pc::now_us() + 400'000;
    for (uint8_t c = 1; pc::now_us() < until; ++c) {
        // Each write really changes a byte: offset 5 gets 5, 69, 133, 197 and then 5 again, never
        // the value it already holds. It goes straight to video memory, with no call that could
        // announce it.
        video[640 * 10 + c % 64] = c;  // the program keeps drawing
        poll_once();
    }
    EXPECT_TRUE(seen.empty());
    run_for(300);
    // The two keys only; the screenshot between them leaves no entry and is checked by its file.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].what, "key 98");
    std::string png = kvtest::read_file(shot);
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Painting the pixels that are already there is drawing all the same.
TEST_F(Script, RedrawingTheSamePixelsHoldsEvents) {
    start("key 'a'\n", true, true);
    uint8_t* video = pc::far_ptr(0xA000, 0);
    uint64_t until = pc::now_us() + 400'000;
    while (pc::now_us() < until) {
        video[640 * 10] = 0;  // what is there already
        poll_once();
    }
    EXPECT_TRUE(seen.empty());
    const uint64_t stopped = ms_now();
    run_for(300);
    ASSERT_EQ(seen.size(), 1u);
    // The looks at a screen written again and again come further apart, up
    // to the 50 ms of stillness.
    EXPECT_GE(seen[0].at_ms, stopped + 50);
    EXPECT_LE(seen[0].at_ms, stopped + 102);
}

// A screenshot is a line like any other: the next one waits 50 ms more.
TEST_F(Script, AScreenshotStartsTheStillnessAgain) {
    std::string shot = (state / "shot.png").string();
    start("key 'a'\nscreenshot " + shot + "\nkey 'b'\n");
    run_for(400);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GE(seen[1].at_ms, seen[0].at_ms + 100);
    EXPECT_LE(seen[1].at_ms, seen[0].at_ms + 104);
}

TEST_F(Script, NothingGoesInWhileAKeyWaits) {
    start("key 'a'\nkey 'b'\n");
    // Keys are looked at but not taken, so 'a' stays in the buffer and must hold 'b' back for the
    // whole time.
    run_for(500, false);
    EXPECT_EQ(key_read(), 'a');
    uint64_t read_at = ms_now();
    // Nothing behind 'a': 'b' had not been slipped into the buffer while 'a' waited.
    EXPECT_EQ(key_peek(), 0);
    run_for(200);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].what, "key 98");
    EXPECT_GE(seen[0].at_ms, read_at + 50);
}

TEST_F(Script, OnlyReadsOfInputDeliverUntimedLines) {
    start("key 'a'\n");
    // Neither kind of poll is a read of input. The clock polls come second so that the board has
    // been left alone long enough and cannot be what holds the key back afterwards.
    for (int i = 0; i < 500; ++i) pc::poll(pc::PollKind::board);
    for (int i = 0; i < 500; ++i) pc::poll(pc::PollKind::clock);
    EXPECT_EQ(key_ring.write, 0);
    pc::Regs r;
    r.ah = 0x01;
    // The test is itself the read that lets the line in, and it already has to report the key it
    // brought.
    pc::int86(0x16, r);  // the first keyboard test after a still second
    EXPECT_EQ(r.zflag, 0);
    EXPECT_EQ(r.al, 'a');
}

// A program polling the board (a capture that checks the keyboard while it
// waits for data) is busy with the camera: untimed lines wait until it has
// left the board alone for 50 ms, and the script's end is not near.
TEST_F(Script, UntimedLinesWaitWhileTheBoardIsPolled) {
    start("key 'a'\n");
    uint64_t until = pc::now_us() + 3'000'000, quiet = 0;
    while (pc::now_us() < until) {
        pc::poll(pc::PollKind::board);
        // Taken right after the board poll and before the input is read, so at the end it holds
        // the time of the last board poll.
        quiet = ms_now();
        poll_once();
    }
    EXPECT_TRUE(seen.empty());
    run_for(200);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].at_ms, quiet + 50);
}

// Polls of a board with nothing to do (no program, a deaf sequencer) are
// no camera work: the program waits for the user as at any other wait.
TEST_F(Script, AnIdleBoardHoldsNothingBack) {
    start("key 'a'\n");
    const uint64_t from = ms_now();
    // The limit of a second only keeps a failing run from looping on; the size check below then
    // reports it.
    while (seen.empty() && ms_now() < from + 1000) {
        pc::poll(pc::PollKind::board_idle);
        poll_once();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].at_ms, from + 50);
    // 50 ms of stillness, up to 10 more until the next look at the screen, and some room for the
    // poll steps.
    EXPECT_LE(seen[0].at_ms, from + 70);
}

TEST_F(Script, AfterLinesGoInAtTheirTimeAtAnyPoll) {
    // A time counts from when the line before went in: Esc at t + 300, "now" at that same moment,
    // and the last move 100 ms later at t + 400.
    start("move 1 1\nafter 300 key Esc\nnow move 10 20\nafter 100 move 30 40\n");
    while (seen.empty()) poll_once();
    uint64_t t = seen[0].at_ms;
    // The program is busy: only board polls, then a long stretch of its own work.
    for (int i = 0; i < 100; ++i) pc::poll(pc::PollKind::board);
    // One long step with no poll in it. The events must still carry their own times and not the
    // time at which the step ends.
    pc::advance_us(2'000'000);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (Seen{t + 300, "mouse 1 0 10,20"}));
    EXPECT_EQ(seen[2], (Seen{t + 400, "mouse 1 0 30,40"}));
    // Esc lay unread in the buffer while both moves went in, so timed lines, unlike the others, do
    // not wait for a key to be taken.
    EXPECT_EQ(key_read(), KEY_ESC);
}

TEST_F(Script, WaitHoldsTheNextLine) {
    start("key 'a'\nwait 500\nkey 'b'\nwait 200\nnow key 'c'\n");
    run_for(1500);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GE(seen[1].at_ms, seen[0].at_ms + 500);
    EXPECT_LE(seen[1].at_ms, seen[0].at_ms + 560);
    // The wait line itself goes in once the screen is still; the timed line
    // right after it (read at the next turn: three polls).
    EXPECT_GE(seen[2].at_ms, seen[1].at_ms + 250);
    EXPECT_LE(seen[2].at_ms, seen[1].at_ms + 254);
}

// A wait costs no turns of the loop: a poll that finds nothing new skips
// to its end, the line after it goes in 50 ms of polls later, and the
// timed line after that at its time, skipped to as well.
TEST_F(Script, LongWaitsAreSkipped) {
    start("key 'a'\nwait 86400000\nkey 'b'\nafter 3600000 key 'c'\n");
    long turns = 0;
    while (seen.size() < 3 && turns < 100000) poll_once(), ++turns;
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_LT(turns, 1000);
    EXPECT_GE(seen[1].at_ms, seen[0].at_ms + 86400000);
    EXPECT_LE(seen[1].at_ms, seen[0].at_ms + 86400000 + 60);
    // Timed from the delivery of 'b', which the loop read a poll later.
    EXPECT_GE(seen[2].at_ms + 1, seen[1].at_ms + 3600000);
    EXPECT_LE(seen[2].at_ms, seen[1].at_ms + 3600000 + 2);
}

TEST_F(Script, DragRunsExactlyFromStartToEnd) {
    // No handler from start: here the program's own mouse code, set up by pointer_install, has to
    // see the events.
    start("drag 300 200 100 50\n", false);
    EXPECT_EQ(pointer_install(), -1);
    // The panel has no items, but an array needs at least one element; the count of 0 in panel
    // keeps it from being used.
    PanelItem none[1] = {{{0, 0, 0, 0}, 0, ITEM_TITLE}};
    Panel panel = {0, {10, 10, 629, 440}, none};
    set_panel(&panel);
    std::vector<std::pair<int16_t, int16_t>> while_held;
    uint64_t until = pc::now_us() + 1'000'000;
    while (pc::now_us() < until && !mouse_state.drag_done) {
        int16_t x, y;
        pointer_get(&x, &y);
        // The loop polls far more often than the pointer moves, so a position equal to the last
        // one is not stored again.
        if (mouse_state.drag_active && (while_held.empty() || while_held.back() != std::pair{x, y}))
            while_held.push_back({x, y});
    }
    ASSERT_EQ(mouse_state.drag_done, 1);
    // The corners keep the order of the drag, start first and end second, even though the end lies
    // above and to the left.
    EXPECT_EQ(mouse_state.drag_rect.x0, 300);
    EXPECT_EQ(mouse_state.drag_rect.y0, 200);
    EXPECT_EQ(mouse_state.drag_rect.x1, 100);
    EXPECT_EQ(mouse_state.drag_rect.y1, 50);
    ASSERT_GE(while_held.size(), 3u);  // moves along the way are seen while held
    EXPECT_EQ(while_held.front(), (std::pair<int16_t, int16_t>{300, 200}));
    EXPECT_EQ(while_held.back(), (std::pair<int16_t, int16_t>{100, 50}));
    pointer_remove();
}

TEST_F(Script, ClickOnAButtonThroughTheScript) {
    start("type ab\nclick 50 460\n", false);
    EXPECT_EQ(pointer_install(), -1);
    // The click at 50,460 falls inside this button and below the panel's own area, which ends at y
    // 440.
    PanelItem items[1] = {{{10, 450, 100, 470}, KEY_F10, ITEM_UP}};
    Panel panel = {1, {0, 0, 639, 440}, items};
    set_panel(&panel);
    run_for(1000);
    std::vector<std::string> keys;
    for (const Seen& s : seen) keys.push_back(s.what);
    // 17408 is 0x4400, the word for F10: the click comes back as the button's key. The letters
    // arrive as plain character codes.
    EXPECT_EQ(keys, (std::vector<std::string>{"key 97", "key 98", "key 17408"}));
    pointer_remove();
}

TEST_F(Script, VirtualRunsAreReproducible) {
    const char* text = "move 5 5\nkey 'x'\nafter 70 click 20 20\ndrag 1 1 9 9\ntype ok\nwait 30\nkey Enter\nwait 600000\n";
    std::vector<Seen> first;
    for (int run = 0; run < 2; ++run) {
        start(text);
        for (int i = 0; i < 3000; ++i) {
            pc::Regs clock;
            pc::int86(0x1A, clock);  // a loop that counts time
            poll_once();
            if (i % 600 < 60 && i % 7 == 0) pc::poll(pc::PollKind::board);
            if (i % 50 == 0) pc::advance_us(3300);
        }
        ASSERT_GE(seen.size(), 15u);
        if (run == 0) first = seen;
        pc::power_off();
    }
    EXPECT_EQ(seen, first);
}

// --- the end of the script --------------------------------------------------------

using ScriptEnd = Script;

TEST_F(ScriptEnd, HeadlessRunEndsWithStatus124) {
    // The statement runs in a child process, so the endless loop is left only by the exit under
    // test. The anchored pattern allows no other output on stderr.
    EXPECT_EXIT(
        {
            start("key 'a'\n");
            for (;;) poll_once();
        },
        testing::ExitedWithCode(124), "^kvpc: input script ended\n$");
}

TEST_F(ScriptEnd, EndsWhileAnIdleBoardIsPolled) {
    EXPECT_EXIT(
        {
            start("key 'a'\n");
            for (;;) {
                // Unlike polls of a busy board, these do not put off the end.
                pc::poll(pc::PollKind::board_idle);
                poll_once();
            }
        },
        testing::ExitedWithCode(124), "^kvpc: input script ended\n$");
}

// Five seconds pass between two reads, far more than the second allowed, but time counts as
// waiting only while the program keeps reading. The line printed must therefore come before the
// end message.
TEST_F(ScriptEnd, ASingleReadIsNotAWait) {
    EXPECT_EXIT(
        {
            start("key 'a'\n");
            while (seen.empty()) poll_once();
            pc::advance_us(5'000'000);  // the program works for a while
            int16_t x = 0;
            int16_t y = 0;
            pointer_get(&x, &y);  // and stores the cursor position once
            std::fprintf(stderr, "still running\n");
            for (;;) poll_once();
        },
        testing::ExitedWithCode(124), "still running\nkvpc: input script ended");
}

// The second of waiting runs from the end of the script: a last `wait` (or
// screenshot) is part of the script, not of the waiting after it.
TEST_F(ScriptEnd, TheSecondCountsFromTheEndOfTheScript) {
    struct Case {
        std::string tail;
        uint64_t lasts_ms;  // machine time the tail lasts after the key, at least
    } cases[] = {{"wait 2000\n", 2000}, {"wait 300\nscreenshot " + (state / "end.png").string() + "\n", 300}};
    // With the second counted from the key, the run would end after about 1000 ms, before "still
    // running" is printed at 2900 and 1200 ms. The 900 stays just short of the second that follows
    // the tail.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                start("key 'a'\n" + c.tail);
                while (seen.empty()) poll_once();
                run_for(c.lasts_ms + 900);
                std::fprintf(stderr, "still running\n");
                for (;;) poll_once();
            },
            testing::ExitedWithCode(124), "^still running\nkvpc: input script ended\n$")
            << c.tail;
    }
}

TEST_F(ScriptEnd, EndsAfterASecondOfWaiting) {
    // Done before the child is started, so the child goes on from a machine whose script has just
    // ended.
    start("key 'a'\n");
    while (seen.empty()) poll_once();
    uint64_t t = pc::now_us();
    EXPECT_EXIT(
        {
            for (;;) {
                poll_once();
                // Status 0 is not the one expected, so an end that comes later than 1.1 s fails
                // the test instead of hanging it.
                if (pc::now_us() - t > 1'100'000) std::_Exit(0);
            }
        },
        testing::ExitedWithCode(124), "");
    // Short of a second, nothing happens.
    run_for(900);
}

// A window was asked for but none opened (no display to be reached, or no
// adapter to show): the run is headless all the same and ends.
class ScriptEndNoWindow : public ScriptEnd, public ::testing::WithParamInterface<pc::Video> {};

TEST_P(ScriptEndNoWindow, EndsWithStatus124) {
    // The variables are removed in the child only, which leaves the environment of the other tests
    // as it was.
    EXPECT_EXIT(
        {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "KVPC_DISPLAY"})
                unsetenv(name);
            std::string path = (state / "script.txt").string();
            kvtest::write_file(path, "key 'a'\n");
            power(pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK | pc::PIECE_VIDEO | pc::PIECE_SCRIPT,
                  [&](pc::Settings& s) {
                      s.input = path;
                      s.display = pc::Display::window;
                      // The parameter picks the reason for having no window: with tseng there is
                      // an adapter but no display to reach, with none there is nothing to show.
                      s.video = GetParam();
                  });
            input_reset();
            uint64_t until = pc::now_us() + 10'000'000;
            while (pc::now_us() < until) poll_once();
            std::_Exit(0);  // the user would have been left to take over
        },
        testing::ExitedWithCode(124), "kvpc: input script ended\n$");
}

INSTANTIATE_TEST_SUITE_P(WindowWanted, ScriptEndNoWindow, ::testing::Values(pc::Video::tseng, pc::Video::none),
                         [](const auto& info) { return info.param == pc::Video::none ? "NoVga" : "NoDisplay"; });

// No fixture, because power_on has to take its settings from the environment itself. The good
// first line does not help: the script is refused as a whole before the program runs.
TEST(ScriptErrors, ReportedAtPowerOnWithTheLine) {
    kvtest::TempDir dir;
    std::string path = (dir / "bad.txt").string();
    kvtest::write_file(path, "move 1 2\nkey Nothing\n");
    EXPECT_EXIT(
        {
            setenv("KVPC_INPUT", path.c_str(), 1);
            setenv("KVPC_STATE", dir.str().c_str(), 1);
            setenv("KVPC_DISPLAY", "none", 1);
            pc::power_on();
        },
        testing::ExitedWithCode(2), "^kvpc: KVPC_INPUT: .*bad.txt line 2: unknown key 'Nothing'\n$");
}

}  // namespace
