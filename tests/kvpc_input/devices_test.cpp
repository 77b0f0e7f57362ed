// kvpc's input devices as a DOS program sees them: interrupt 33h, the
// keyboard BIOS and its buffer in the BIOS data area, the BIOS clock, and
// machine time with its deadline.
#include <vector>

#include "pc/events.h"
#include "tests/support/machine_test.h"

namespace pc {
void set_deadline(uint64_t at_us, void (*due)());
}

namespace {

constexpr unsigned PIECES = pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK;

pc::Regs mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.cx = cx, r.dx = dx;
    pc::int86(0x33, r);
    return r;
}

uint16_t bda_word(unsigned off) {
    const uint8_t* p = pc::far_ptr(0x40, static_cast<uint16_t>(off));
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct Call {
    uint16_t mask, buttons, x, y;
    bool flag;
};
std::vector<Call> calls;
void record(uint16_t m, uint16_t b, uint16_t x, uint16_t y) {
    calls.push_back({m, b, x, y, pc::interrupts_enabled()});
}

class Devices : public kvtest::MachineTest {
protected:
    void SetUp() override {
        power(PIECES);
        calls.clear();
    }
};

TEST_F(Devices, MouseResetAndSoftwareReset) {
    for (uint16_t f : {0x00, 0x21}) {
        mouse(0x07, 10, 20);
        pc::Regs r = mouse(f);
        EXPECT_EQ(r.ax, 0xFFFF);
        EXPECT_EQ(r.bx, 3);
        r = mouse(0x03);
        EXPECT_EQ(r.cx, 320);  // centred in 640 x 200
        EXPECT_EQ(r.dx, 100);
    }
}

TEST_F(Devices, NoMouseDriverNoVector) {
    pc::power_off();
    power(PIECES, [](pc::Settings& s) { s.mouse = false; });
    uint16_t seg = 1, off = 1;
    pc::get_vector(0x33, seg, off);
    EXPECT_EQ(seg, 0);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(mouse(0x00).ax, 0);
}

TEST_F(Devices, LimitsHoldThePosition) {
    mouse(0x07, 600, 100);  // reversed: exchanged
    mouse(0x08, 0, 479);
    mouse(0x04, 700, 500);
    pc::Regs r = mouse(0x03);
    EXPECT_EQ(r.cx, 600);
    EXPECT_EQ(r.dx, 479);
    pc::event_pointer_move(-5, 30);
    r = mouse(0x03);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 30);
}

TEST_F(Devices, SwapHandlerReturnsThePreviousOne) {
    pc::Regs r;
    r.ax = 0x14, r.cx = 0x7E, r.ptr = reinterpret_cast<void*>(&record);
    pc::int86(0x33, r);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.ptr, nullptr);
    r = pc::Regs{};
    r.ax = 0x14, r.cx = 0x02, r.ptr = nullptr;
    pc::int86(0x33, r);
    EXPECT_EQ(r.cx, 0x7E);
    EXPECT_EQ(r.ptr, reinterpret_cast<void*>(&record));
}

TEST_F(Devices, HandlerGetsEventsInOrderWithInterruptsOff) {
    mouse(0x08, 0, 479);
    pc::Regs r;
    r.ax = 0x14, r.cx = 0x7E, r.ptr = reinterpret_cast<void*>(&record);
    pc::int86(0x33, r);

    pc::disable();
    pc::event_pointer_move(100, 200);  // moves are not in the mask
    pc::event_button(pc::MouseButton::left, true);
    pc::event_button(pc::MouseButton::right, true);
    pc::event_pointer_move(110, 210);
    pc::event_button(pc::MouseButton::left, false);
    pc::event_button(pc::MouseButton::left, false);  // already up: no event
    EXPECT_TRUE(calls.empty());
    pc::enable();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].mask, 0x02);
    EXPECT_EQ(calls[0].buttons, 1);
    EXPECT_EQ(calls[0].x, 100);
    EXPECT_EQ(calls[1].mask, 0x08);
    EXPECT_EQ(calls[1].buttons, 3);
    EXPECT_EQ(calls[2].mask, 0x04);
    EXPECT_EQ(calls[2].buttons, 2);
    EXPECT_EQ(calls[2].x, 110);
    EXPECT_EQ(calls[2].y, 210);
    for (const Call& c : calls) EXPECT_FALSE(c.flag);

    // Events that arrive inside a machine call wait for it to return.
    calls.clear();
    int hook = pc::add_poll_hook([](pc::PollKind) {
        pc::event_button(pc::MouseButton::middle, true);
        EXPECT_TRUE(calls.empty());
    });
    r = mouse(0x03);
    pc::remove_poll_hook(hook);
    EXPECT_EQ(r.bx, 2 | 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].mask, 0x20);
}

TEST_F(Devices, KeyboardBufferInTheBiosDataArea) {
    EXPECT_EQ(bda_word(0x1A), 0x1E);
    EXPECT_EQ(bda_word(0x1C), 0x1E);
    for (int i = 0; i < 20; ++i) pc::event_key(0x1E, static_cast<uint8_t>('a' + i));
    EXPECT_EQ(bda_word(0x1C), 0x3C);  // the 15th in the last slot but one word behind the head
    EXPECT_EQ(bda_word(0x1E), 0x1E61);  // the first keystroke in the first slot

    pc::Regs r;
    r.ah = 0x01;
    pc::int86(0x16, r);
    EXPECT_EQ(r.zflag, 0);
    EXPECT_EQ(r.ax, 0x1E61);
    std::vector<uint16_t> got;
    for (;;) {
        r = pc::Regs{};
        r.ah = 0x11;
        pc::int86(0x16, r);
        if (r.zflag) break;
        r.ah = 0x00;
        pc::int86(0x16, r);
        got.push_back(r.ax);
    }
    ASSERT_EQ(got.size(), 15u);  // the 16th to 20th were lost
    EXPECT_EQ(got.back(), 0x1E00 | ('a' + 14));
    EXPECT_EQ(bda_word(0x1A), bda_word(0x1C));

    // Round the end of the buffer and on.
    for (int i = 0; i < 40; ++i) {
        pc::event_key(0x48, 0xE0);
        r = pc::Regs{};
        r.ah = 0x10;
        pc::int86(0x16, r);
        EXPECT_EQ(r.ax, 0x48E0);
    }
}

TEST_F(Devices, ClockTicksFromMachineTime) {
    auto read = [] {
        pc::Regs r;
        r.ah = 0x00;
        pc::int86(0x1A, r);
        return r;
    };
    pc::Regs r = read();
    EXPECT_EQ(r.cx, 0);
    EXPECT_LE(r.dx, 1);
    pc::advance_us(10'000'000);  // 10 s: 182 ticks
    r = read();
    uint32_t ticks = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    EXPECT_EQ(ticks, 182u);
    EXPECT_EQ(bda_word(0x6C), 182);
    EXPECT_EQ(r.al, 0);

    // Set to just before midnight: the flag is reported once.
    r = pc::Regs{};
    r.ah = 0x01, r.cx = 0x0018, r.dx = 0x00AF;
    pc::int86(0x1A, r);
    pc::advance_us(100'000);
    r = read();
    EXPECT_EQ(r.al, 1);
    EXPECT_LE(r.dx, 2);
    EXPECT_EQ(read().al, 0);
}

uint64_t due_at = 0;
void note_due() { due_at = pc::now_us(); }

TEST_F(Devices, MachineTimeStopsAtTheDeadline) {
    uint64_t t0 = pc::now_us();
    pc::set_deadline(t0 + 300'000, note_due);
    pc::advance_us(1'000'000);
    EXPECT_EQ(due_at, t0 + 300'000);
    EXPECT_EQ(pc::now_us(), t0 + 1'000'000);

    // A poll step does not jump over it either.
    pc::set_deadline(pc::now_us() + 500, note_due);
    uint64_t t1 = pc::now_us();
    pc::poll(pc::PollKind::mouse);
    EXPECT_EQ(due_at, t1 + 500);
}

}  // namespace
