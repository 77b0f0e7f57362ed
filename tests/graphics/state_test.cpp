// The graphics state: the table before installation, colour and write mode,
// display_state after installation, mode switching and palette writes.
#include "graphics/draw.h"
#include "tests/graphics/graphics_test.h"

namespace kvtest {
namespace {

// Checks the state the graphics layer keeps between calls: limits, colour, write mode, display
// state and palette output. The fixtures differ in how far they set things up: NoDriver leaves
// powering the adapter to each test, State has the 640 Tseng driver installed, and the
// parameterised ones power and install per case. The adapter has to be powered first, because
// installing derives the display state from the current video mode.
class NoDriver : public GraphicsTest {};

TEST_F(NoDriver, StateBeforeInstallation) {
    power_video(pc::Video::tseng);
    EXPECT_EQ(max_x(), 0);
    EXPECT_EQ(max_y(), 0);
    EXPECT_EQ(mode_info.max_color, 0);
    EXPECT_EQ(mode_info.max_level, 0);
    // 2 stands for neither text (0) nor the driver's own graphics mode (1).
    EXPECT_EQ(display_state(), 2);
    EXPECT_EQ(get_color(), 0);
    EXPECT_EQ(get_write_mode(), WRITE_REPLACE);
}

// Every call that reaches the table ends the program, silently, with 255.
TEST_F(NoDriver, FirstGraphicsCallExits255) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, so the lines up to the call are repeated for each death test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    power_video(pc::Video::none);
    // With no adapter the selection returns 0, and the table keeps the entries that end the
    // program.
    ASSERT_EQ(install_selected_driver(detect_adapter(), 0), 0);
    uint8_t buffer[4] = {};
    const std::function<void()> calls[] = {
        [] { set_graphics(1); },
        [] { set_graphics(0); },
        [] { set_palette_entry(0, 1, 2, 3); },
        [] { draw_pixel(0, 0, 0); },
        [] { draw_line(0, 0, 5, 5); },
        [] { fill_rect(Rect{0, 0, 3, 3}); },
        [&] { write_row(0, 0, 4, buffer); },
        [&] { read_row(0, 0, 4, buffer); },
        [&] { write_column(0, 0, 4, buffer); },
    };
    // The pattern ^$ demands that nothing was written to stderr. Each call runs in a child
    // process, so the loop survives the exit.
    for (const auto& call : calls) EXPECT_EXIT(call(), ::testing::ExitedWithCode(255), "^$");
}

// A call that did reach the table would end the whole test program with 255, so getting to the end
// is part of the check.
TEST_F(NoDriver, CallsThatStopBeforeTheTableDoNothing) {
    power_video(pc::Video::none);
    uint8_t buffer[4] = {};
    draw_pixel(0, 0, 5);             // above max_color 0
    set_palette_entry(1, 0, 0, 0);   // above max_color 0
    EXPECT_EQ(read_row(0, 0, 0, buffer), 0);
    set_color(1);
    EXPECT_EQ(get_color(), 0);
}

class State : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        power_video(pc::Video::tseng);
        install_tseng_640();
    }
};

TEST_F(State, ColourBounds) {
    struct {
        int16_t colour, result;
    } cases[] = {{255, 255}, {256, 255}, {-1, 255}, {0, 0}, {300, 0}, {128, 128}, {-32768, 128}};
    // The cases build on one another: a refused colour must leave the previous one, so 256 and -1
    // still read 255, and 300 reads the 0 set before it.
    for (const auto& c : cases) {
        set_color(c.colour);
        EXPECT_EQ(get_color(), c.result) << "set_color(" << c.colour << ")";
    }
}

TEST_F(State, WriteModes) {
    // The list ends with WRITE_OR because the refused modes below must leave exactly that in
    // force.
    for (int16_t m : {WRITE_AND, WRITE_OR, WRITE_XOR, WRITE_REPLACE, WRITE_OR}) {
        set_write_mode(m);
        EXPECT_EQ(get_write_mode(), m);
    }
    for (int16_t bad : {4, -1, 100}) {
        set_write_mode(bad);
        EXPECT_EQ(get_write_mode(), WRITE_OR) << bad;
    }
    set_write_mode(WRITE_XOR);
    // Installing a driver puts the write mode back to replace, and plot has to follow, or lines
    // would go on using the xor slot.
    install_trident_640();
    EXPECT_EQ(get_write_mode(), WRITE_REPLACE);
    EXPECT_EQ(video_driver.plot, video_driver.put_pixel);
}

TEST_F(State, InstallingCopiesTheModeRecord) {
    const ModeInfo m640 = mode_info;
    EXPECT_EQ(m640.max_x, 639);
    EXPECT_EQ(m640.max_y, 479);
    EXPECT_EQ(m640.max_color, 255);
    EXPECT_EQ(m640.max_level, 63);
    // A second install replaces the first driver's limits without a reset in between.
    install_tseng_1024();
    EXPECT_EQ(max_x(), 1023);
    EXPECT_EQ(max_y(), 767);
    EXPECT_EQ(mode_info.max_color, 255);
    EXPECT_EQ(mode_info.max_level, 63);
}

struct StartCase {
    pc::Video video;
    int start_mode;
    void (*install)();
    int16_t state;
};

class DisplayStateAtInstall : public GraphicsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DisplayStateAtInstall, FollowsTheCurrentMode) {
    const StartCase& c = GetParam();
    power_video(c.video, c.start_mode);
    c.install();
    EXPECT_EQ(display_state(), c.state);
}

// The state is relative to the driver: start mode 0x38 gives 2 under install_tseng_640 but 1 under
// install_tseng_1024, whose own mode it is. Text mode 0x03 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, DisplayStateAtInstall,
    ::testing::Values(StartCase{pc::Video::tseng, 0x03, install_tseng_640, 0},
                      StartCase{pc::Video::tseng, 0x2E, install_tseng_640, 1},
                      StartCase{pc::Video::tseng, 0x38, install_tseng_640, 2},
                      StartCase{pc::Video::tseng, 0x38, install_tseng_1024, 1},
                      StartCase{pc::Video::paradise, 0x5F, install_paradise_640, 1},
                      StartCase{pc::Video::trident, 0x5D, install_trident_640, 1},
                      StartCase{pc::Video::trident, 0x62, install_trident_1024, 1},
                      StartCase{pc::Video::trident, 0x5D, install_trident_1024, 2}),
    Numbered());

class Switching : public GraphicsTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(Switching, GraphicsOnAndOff) {
    const DriverCase& d = GetParam();
    power_video(d.video);
    d.install();
    // power_video starts in mode 0x03 by default, so the driver finds text mode when it is
    // installed.
    EXPECT_EQ(display_state(), 0);
    set_graphics(1);
    EXPECT_EQ(display_state(), 1);
    EXPECT_EQ(current_video_mode(), d.mode);
    set_graphics(0);
    EXPECT_EQ(display_state(), 0);
    EXPECT_EQ(current_video_mode(), 0x03);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Switching, ::testing::ValuesIn(DRIVERS), driver_name);

TEST_F(State, PaletteEntryGoesToTheDacUnchanged) {
    PortSpy dac;
    // Claimed after SetUp has powered the adapter, since the spy takes the two ports over from it.
    dac.claim(0x3C8, 2);
    set_palette_entry(5, 70, 0, 0);
    set_palette_entry(256, 1, 1, 1);
    set_palette_entry(-1, 1, 1, 1);
    set_palette_entry(255, 0, 63, 1);
    // Each accepted entry makes four writes: the index to 0x3C8, then red, green and blue to
    // 0x3C9. Entries 256 and -1 write nothing, while the level 70 goes out uncut although
    // max_level is 63.
    std::vector<PortSpy::Write> expected = {{0x3C8, 5},   {0x3C9, 70}, {0x3C9, 0}, {0x3C9, 0},
                                            {0x3C8, 255}, {0x3C9, 0},  {0x3C9, 63}, {0x3C9, 1}};
    EXPECT_EQ(dac.writes, expected);
}

TEST_F(State, PaletteReadsBackThroughTheBios) {
    set_graphics(1);
    set_palette_entry(7, 10, 20, 30);
    set_palette_entry(200, 63, 0, 63);
    // -1 is no palette level, so a component that read_dac failed to fill in would show.
    int16_t r = -1, g = -1, b = -1;
    video_driver.read_dac(7, &r, &g, &b);
    EXPECT_EQ((std::vector<int16_t>{r, g, b}), (std::vector<int16_t>{10, 20, 30}));
    video_driver.read_dac(200, &r, &g, &b);
    EXPECT_EQ((std::vector<int16_t>{r, g, b}), (std::vector<int16_t>{63, 0, 63}));
}

}  // namespace
}  // namespace kvtest
