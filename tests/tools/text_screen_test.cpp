// kvpc's BIOS text services: the page in memory, the BIOS data area, the
// terminal form (ANSI codes) and the line form used when output is not a
// terminal, and sharing interrupt 10h with an adapter.
#include <cstdio>
#include <string>

#include "pc/text_screen.h"
#include "tests/support/machine_test.h"

namespace {

class TextScreen : public kvtest::MachineTest {
protected:
    void SetUp() override {
        power(pc::PIECE_TEXT);
        file = std::tmpfile();
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        pc::power_off();
        if (file) std::fclose(file);
    }
    // Output so far (after power-off, everything pending).
    std::string output() {
        std::fflush(file);
        std::string s;
        std::rewind(file);
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
        return s;
    }
    static pc::Regs call(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0,
                         uint16_t dx = 0) {
        pc::Regs r;
        r.ah = ah, r.al = al, r.bx = bx, r.cx = cx, r.dx = dx;
        pc::int86(0x10, r);
        return r;
    }
    // A message as storeval shows one: clear in yellow, position, then each
    // character written with its attribute and moved past by teletype.
    static void message(int col, int row, const std::string& text) {
        call(0x06, 0, 14 << 8, 0x0000, 0x184F);
        call(0x02, 0, 0, 0, 0);
        call(0x02, 0, 0, 0, static_cast<uint16_t>(row << 8 | col));
        for (char ch : text) {
            if (ch == '\n') {
                call(0x0E, 13, 15);
                call(0x0E, 10, 15);
                continue;
            }
            call(0x09, static_cast<uint8_t>(ch), 14, 1);
            call(0x0E, static_cast<uint8_t>(ch), 15);
        }
    }
    static const uint8_t* text_cell(int row, int col) { return pc::far_ptr(0xB800, static_cast<uint16_t>((row * 80 + col) * 2)); }
    static int cursor_col() { return *pc::far_ptr(0x40, 0x50); }
    static int cursor_row() { return *pc::far_ptr(0x40, 0x51); }

    std::FILE* file = nullptr;
};

TEST_F(TextScreen, EachMessageIsALineWhenNotATerminal) {
    pc::text_screen_attach(file, false);
    message(11, 12, "First message");
    message(24, 12, "Second one");
    message(0, 3, "two\nlines");
    pc::power_off();
    EXPECT_EQ(output(), "First message\nSecond one\ntwo\nlines\n");
}

TEST_F(TextScreen, LineFormIsNotPositionedAndKeepsOneRowTogether) {
    pc::text_screen_attach(file, false);
    call(0x02, 0, 0, 0, 0x0500);
    call(0x09, 'A', 7, 1);
    call(0x02, 0, 0, 0, 0x0504);  // same row: the same message
    call(0x09, 'B', 7, 3);         // a count writes that many cells
    call(0x02, 0, 0, 0, 0x0600);  // a new row ends it
    call(0x0E, 'C');
    pc::power_off();
    EXPECT_EQ(output(), "A   BBB\nC\n");
}

TEST_F(TextScreen, PageAndBiosDataAreaFollowTheCalls) {
    pc::text_screen_attach(file, false);
    message(24, 12, "Hi");
    EXPECT_EQ(text_cell(12, 24)[0], 'H');
    EXPECT_EQ(text_cell(12, 24)[1], 14);
    EXPECT_EQ(text_cell(12, 25)[0], 'i');
    EXPECT_EQ(text_cell(0, 0)[0], ' ');
    EXPECT_EQ(text_cell(0, 0)[1], 14);  // cleared with the attribute given
    EXPECT_EQ(cursor_row(), 12);
    EXPECT_EQ(cursor_col(), 26);  // just after the text

    pc::Regs r = call(0x03);
    EXPECT_EQ(r.dh, 12);
    EXPECT_EQ(r.dl, 26);
    r = call(0x0F);
    EXPECT_EQ(r.al, 0x03);
    EXPECT_EQ(r.ah, 80);
    EXPECT_EQ(r.bh, 0);
    *pc::far_ptr(0x40, 0x49) = 0x2E;  // a mode the adapter set
    EXPECT_EQ(call(0x0F).al, 0x2E);
}

TEST_F(TextScreen, TeletypeControlsWrapAndScroll) {
    pc::text_screen_attach(file, false);
    call(0x02, 0, 0, 0, 0x0A05);
    call(0x0E, 8);  // backspace
    EXPECT_EQ(cursor_col(), 4);
    call(0x0E, 13);
    EXPECT_EQ(cursor_col(), 0);
    call(0x0E, 7);  // bell: nothing moves
    EXPECT_EQ(cursor_col(), 0);
    EXPECT_EQ(cursor_row(), 10);

    call(0x02, 0, 0, 0, 0x184F);  // last cell of the screen
    call(0x0E, 'Z');
    EXPECT_EQ(cursor_row(), 24);
    EXPECT_EQ(cursor_col(), 0);
    EXPECT_EQ(text_cell(23, 79)[0], 'Z');  // scrolled up one row
    EXPECT_EQ(text_cell(24, 79)[0], ' ');
}

TEST_F(TextScreen, ScrollMovesOnlyTheWindow) {
    pc::text_screen_attach(file, false);
    call(0x02, 0, 0, 0, 0x0202);
    call(0x09, 'x', 7, 1);
    call(0x02, 0, 0, 0, 0x0302);
    call(0x09, 'y', 7, 1);
    call(0x06, 1, 0x1E << 8, 0x0202, 0x0303);  // rows 2-3, columns 2-3
    EXPECT_EQ(text_cell(2, 2)[0], 'y');
    EXPECT_EQ(text_cell(3, 2)[0], ' ');
    EXPECT_EQ(text_cell(3, 2)[1], 0x1E);
    EXPECT_EQ(text_cell(3, 4)[1], 0);  // outside the window
}

TEST_F(TextScreen, TerminalIsClearedPositionedAndYellow) {
    pc::text_screen_attach(file, true);
    message(11, 12, "Hi");
    pc::power_off();
    std::string out = output();
    EXPECT_EQ(out.find("\x1b[0;93;40m\x1b[2J"), 0u) << out;
    EXPECT_NE(out.find("\x1b[13;12HH"), std::string::npos) << out;
    EXPECT_NE(out.find("i"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[0m\r\n");  // colours reset at the end
    EXPECT_EQ(out.find('\n'), out.size() - 1);            // no lines of its own
}

TEST_F(TextScreen, AdapterChainsItsOtherFunctionsOnToText) {
    pc::text_screen_attach(file, false);
    int adapter_calls = 0;
    pc::set_service(0x10, 0xC000, 0x0100, [&](pc::Regs& r) {
        if (r.ah == 0x00) {
            ++adapter_calls;
            return;
        }
        pc::text_screen_service(r);
    });
    call(0x00, 0x13);
    EXPECT_EQ(adapter_calls, 1);
    call(0x02, 0, 0, 0, 0x0407);
    EXPECT_EQ(cursor_row(), 4);
    pc::Regs r;
    r.ah = 0x00;
    EXPECT_FALSE(pc::text_screen_service(r));  // not a text function
    pc::power_off();
    power(0);  // text piece off: nothing answered
    r.ah = 0x0F;
    EXPECT_FALSE(pc::text_screen_service(r));
}

}  // namespace
