// The exit routine on kvpc: the mouse position stored in IMAGE.CFG (found
// in the current folder), the message box of a fatal code, the exit status,
// and the mouse, screen and frame put back or released on the way out.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "blockfile/format.h"
#include "config/exit.h"
#include "config/globals.h"
#include "config/status.h"
#include "ems/ems.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/events.h"
#include "pc/machine.h"
#include "tests/support/block_bytes.h"
#include "tests/support/machine_test.h"
#include "ui/colours.h"
#include "ui/text_cell.h"

namespace {

using kvtest::entry;
using kvtest::le16;
using kvtest::le32;

using Block = std::tuple<std::string, uint16_t, std::string>;

// Block file bytes: a directory of `entries` entries, the blocks given in
// the first ones, the rest free.
std::string block_file(int entries, const std::vector<Block>& blocks) {
    std::string dir = entry("Directory", BT_DIRECTORY, 24u * entries), data;
    for (const auto& [name, type, bytes] : blocks) {
        dir += entry(name, type, static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    for (size_t i = blocks.size() + 1; i < static_cast<size_t>(entries); ++i) dir += entry("", BT_FREE, 0);
    return std::string(2, '\0') + dir + data;
}

// The first element of an S16 block found by walking the directory; a
// value outside 16 bits when there is no such block.
long s16_block(const std::string& file, const std::string& name) {
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(static_cast<uint8_t>(file.at(at)) | static_cast<uint8_t>(file.at(at + 1)) << 8);
    };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16; };
    const uint32_t entries = u32(2 + 18) / 24;
    size_t offset = 2;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = 2 + 24 * i;
        const std::string entry_name = file.substr(e, 16).c_str();
        const uint16_t type = u16(e + 16);
        if (type == BT_S16 && entry_name == name) return static_cast<int16_t>(u16(offset));
        offset += u32(e + 18);
    }
    return LONG_MIN;
}

class Exit : public kvtest::MachineTest {
protected:
    void SetUp() override {
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override {
        graphics_reset();
        input_reset();
        ems_layer_reset();
        MachineTest::TearDown();
        std::filesystem::current_path(old_cwd);
    }
    // The machine and screen as config leaves them for its exit, with the
    // given input script as the user.
    void start(const std::string& script_lines = "", bool mouse = true) {
        const auto script = folder / "input.txt";
        kvtest::write_file(script, script_lines);
        power(pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK |
                  pc::PIECE_SCRIPT | pc::PIECE_EMS,
              [&](pc::Settings& s) {
                  s.input = script.string();
                  s.mouse = mouse;
              });
        graphics_reset();
        input_reset();
        ems_layer_reset();
        install_tseng_640();
        set_graphics(1);
        load_ui_palette();
        set_standard_cell(8, 13);
        pointer_reset();
        own_graphics = 0;
        image_handle = 0;
        Cursor_x = Cursor_y = 0;
    }
    void write_cfg(const std::string& bytes) { kvtest::write_file(folder / "IMAGE.CFG", bytes); }
    std::string cfg() { return kvtest::read_file(folder / "IMAGE.CFG"); }
    std::string usual_cfg() {
        return block_file(5, {{"Exposure", BT_U32, le32(20)},
                              {"Cursor_x", BT_S16, le16(7)},
                              {"Cursor_y", BT_S16, le16(8)}});
    }

    kvtest::TempDir folder;
    std::filesystem::path old_cwd;
};

TEST_F(Exit, StoresTheMousePosition) {
    start();
    write_cfg(usual_cfg());
    pointer_set_pos(123, 45);
    save_cursor_position();
    EXPECT_EQ(Cursor_x, 123);
    EXPECT_EQ(Cursor_y, 45);
    EXPECT_EQ(s16_block(cfg(), "Cursor_x"), 123);
    EXPECT_EQ(s16_block(cfg(), "Cursor_y"), 45);
}

// Without a mouse driver the pointer stays where start-up placed it, at
// the position read from IMAGE.CFG, and that is what goes back.
TEST_F(Exit, WithoutAMouseThePositionReadIsStoredBack) {
    start("", false);
    write_cfg(usual_cfg());
    pointer_set_pos(7, 8);
    save_cursor_position();
    EXPECT_EQ(Cursor_x, 7);
    EXPECT_EQ(Cursor_y, 8);
    EXPECT_EQ(cfg(), usual_cfg());
}

TEST_F(Exit, MissingBlocksAreCreated) {
    start();
    write_cfg(block_file(4, {{"Exposure", BT_U32, le32(20)}}));
    pointer_set_pos(10, 20);
    save_cursor_position();
    EXPECT_EQ(s16_block(cfg(), "Cursor_x"), 10);
    EXPECT_EQ(s16_block(cfg(), "Cursor_y"), 20);
}

TEST_F(Exit, NoFileNothingStored) {
    start();
    pointer_set_pos(10, 20);
    save_cursor_position();
    EXPECT_FALSE(std::filesystem::exists(folder / "IMAGE.CFG"));
    EXPECT_EQ(Cursor_x, 0);
}

// A full directory refuses the new blocks: each failure is reported with
// the library's code and waits for a key.
TEST_F(Exit, FailedWriteIsReportedAndWaitsForAKey) {
    start();
    write_cfg(block_file(2, {{"Exposure", BT_U32, le32(20)}}));
    pc::event_key(0x1C, 0x0D);
    pc::event_key(0x1C, 0x0D);
    testing::internal::CaptureStdout();
    save_cursor_position();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Cursor_x return val: -1\n Cursor_y return val: -1\n");
    EXPECT_EQ(key_peek(), 0);  // both keys were taken
    EXPECT_EQ(cfg(), block_file(2, {{"Exposure", BT_U32, le32(20)}}));
}

// Codes 0 and 1 show nothing: a wait for the user would end the scripted
// run with 124 instead. The position is stored at every exit (the child is
// a fork, so it writes this test's IMAGE.CFG).
TEST_F(Exit, NormalAndUsageExitsShowNothing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int16_t code : {0, 1}) {
        start();
        write_cfg(usual_cfg());
        pointer_set_pos(99, 77);
        EXPECT_EXIT(config_exit(code), testing::ExitedWithCode(code), "") << code;
        EXPECT_EQ(s16_block(cfg(), "Cursor_x"), 99);
        EXPECT_EQ(s16_block(cfg(), "Cursor_y"), 77);
        pc::power_off();
    }
}

// The child compares the box it showed with the expected text drawn the
// same way, and reports on standard error before it ends.
void exit_and_check_box(int16_t code, const std::string& text) {
    const Rect around = {0, 190, 639, 240};
    static std::vector<uint8_t> shown;
    static bool taken;
    shown.assign(640 * 51, 0);
    taken = false;
    pc::add_poll_hook([around](pc::PollKind kind) {
        if (taken || (kind != pc::PollKind::mouse && kind != pc::PollKind::keyboard)) return;
        taken = true;
        for (int y = around.y0; y <= around.y1; ++y)
            read_row(0, static_cast<int16_t>(y), 640, &shown[(y - around.y0) * 640]);
    });
    pc::add_exit_hook([text] {
        auto at = [](int x, int y) { return shown[(y - 190) * 640 + x]; };
        const int right = 20 + 12 + static_cast<int>(text.size()) * 8;
        bool ok = taken && at(20, 200) == 64 && at(right, 226) == 64 && at(right + 1, 200) != 64;
        // The expected text on the box's fill, where the box was.
        fill_rect_in({20, 200, static_cast<int16_t>(right), 226}, 96);
        set_write_mode(WRITE_REPLACE);
        set_color(70);
        move_to(28, 219);
        draw_text(text.c_str());
        for (int y = 201; y < 226; ++y) {
            std::vector<uint8_t> row(640);
            read_row(0, static_cast<int16_t>(y), 640, row.data());
            for (int x = 21; x < right; ++x) ok = ok && ((row[x] == 70) == (at(x, y) == 70));
        }
        std::fprintf(stderr, ok ? "box shown\n" : "box wrong\n");
    });
    config_exit(code);
}

TEST_F(Exit, FatalCodeShowsItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        int16_t code;
        const char* text;
    } cases[] = {{23, "Can't find field pointer."},
                 {30, "Unknown Fatal Error 30."},
                 {9, "Data was not read out fast enough, data was lost."},
                 {2, "Data bit count doesn't match analog electronics selected."}};
    for (const auto& c : cases) {
        start("key Enter\n");
        EXPECT_EXIT(exit_and_check_box(c.code, c.text), testing::ExitedWithCode(c.code), "box shown")
            << c.code;
        pc::power_off();
    }
}

// What the exit leaves: the text mode only when config set the graphics
// mode itself, the mouse handler from before (none here), no frame in EMS.
void exit_and_report(int16_t own) {
    own_graphics = own;
    pointer_install();
    image_handle = ems_alloc(40000);
    const uint16_t frame = image_handle;
    pc::add_exit_hook([frame] {
        pc::Regs r;
        r.ax = 0x14;  // swap in nothing: gives back the handler installed now
        pc::int86(0x33, r);
        std::fprintf(stderr, "mode %02X handler %s frame %d held %d\n", current_video_mode(),
                     r.ptr ? "ours" : "none", frame != 0 ? ems_handle_pages(frame) : -2,
                     image_handle);
    });
    config_exit(0);
}

TEST_F(Exit, PutsScreenAndMouseBackAndFreesTheFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    EXPECT_EXIT(exit_and_report(1), testing::ExitedWithCode(0),
                "mode 03 handler none frame -1 held 0");
    EXPECT_EXIT(exit_and_report(0), testing::ExitedWithCode(0),
                "mode 2E handler none frame -1 held 0");
}

}  // namespace
