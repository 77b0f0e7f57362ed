// The screen in a real window, on a virtual X server: what the server shows
// is the screenshot's colours, pixel for pixel at the zoom; the window
// follows the mode, hides in text mode, passes the pointer and keys on,
// and closing it ends the program.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "pc/video.h"
#include "tests/svga/svga_test.h"
#include "tests/svga/x11_probe.h"

namespace kvtest {
namespace {

using pc::Video;
using Clock = std::chrono::steady_clock;

constexpr int SCREEN_W = 2100, SCREEN_H = 1600;  // the virtual display
// How long a wait for the server or the machine may take before the test
// gives up: only a bound, never a wait of its own.
constexpr auto GIVE_UP = std::chrono::seconds(30);

class Window : public MachineTest {
protected:
    static void SetUpTestSuite() { started_ = xvfb_start(SCREEN_W, SCREEN_H, display_); }
    static void TearDownTestSuite() {
        xvfb_stop();
        started_ = false;
    }

    void SetUp() override {
        if (!started_) GTEST_SKIP() << "no Xvfb on this machine";
        const char* old = std::getenv("DISPLAY");
        had_display_ = old != nullptr;
        if (old) old_display_ = old;
        setenv("DISPLAY", display_.c_str(), 1);
        x_ = std::make_unique<XProbe>(display_);
        ASSERT_TRUE(x_->connected());
    }

    void TearDown() override {
        MachineTest::TearDown();
        x_.reset();
        if (had_display_) setenv("DISPLAY", old_display_.c_str(), 1);
        else unsetenv("DISPLAY");
    }

    void power_window(Video v, int scale, int start_mode = 0x03, unsigned extra = 0) {
        power(pc::PIECE_VIDEO | extra, [&](pc::Settings& s) {
            s.display = pc::Display::window;
            s.video = v;
            s.scale = scale;
            s.start_mode = start_mode;
        });
    }

    // The program (this test) and the folder it runs in.
    static std::string title() { return "test_window \u2014 " + std::filesystem::current_path().string(); }

    // Pumps the machine until the server shows the window (or, with
    // shown = false, until it shows none); the window or 0.
    unsigned long wait_window(bool shown = true) { return wait_window(*x_, shown); }
    static unsigned long wait_window(XProbe& x, bool shown) {
        auto until = Clock::now() + GIVE_UP;
        unsigned long w = 0;
        do {
            pc::window_pump();
            w = x.find_window(title());
            if ((w != 0) == shown) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (Clock::now() < until);
        return w;
    }

    // Waits until the window shows the screenshot's colours at the zoom;
    // an empty string, or the mismatches found last.
    std::string wait_for_screenshot_colours(unsigned long w, int scale, bool refresh) {
        std::string path = (dir_ / "shot.png").string();
        if (!pc::write_screenshot(path)) return "no screenshot";
        PalettePng png = read_palette_png(path);
        if (!png.ok) return "screenshot unreadable";
        int ww = png.width * scale, wh = png.height * scale;
        std::string why;
        auto until = Clock::now() + GIVE_UP;
        do {
            if (refresh) pc::window_refresh();
            else pc::window_pump();
            std::vector<uint32_t> got;
            if (!x_->grab(w, ww, wh, got)) {
                why = "no pixels from the server";
                continue;
            }
            size_t bad = 0;
            why.clear();
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    const png_color& c = png.palette[png.pixels[static_cast<size_t>(y / scale) * png.width + x / scale]];
                    uint32_t want = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                    uint32_t have = got[static_cast<size_t>(y) * ww + x];
                    if (have != want && ++bad <= 4) {
                        char line[96];
                        std::snprintf(line, sizeof line, " (%d,%d) is %06X, not %06X;", x, y, have, want);
                        why += line;
                    }
                }
            if (!bad) return "";
            why = std::to_string(bad) + " pixels differ:" + why;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < until);
        return why;
    }

    static bool started_;
    static std::string display_;
    std::unique_ptr<XProbe> x_;
    TempDir dir_;

private:
    bool had_display_ = false;
    std::string old_display_;
};

bool Window::started_ = false;
std::string Window::display_;

struct ShowCase {
    const char* name;
    Video video;
    uint8_t mode;
    int width, height, scale;
};

class WindowShows : public Window, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(WindowShows, TheScreenshotColours) {
    const ShowCase& c = GetParam();
    power_window(c.video, c.scale);
    bios(c.mode);
    paint(c.video, c.width, c.height, test_picture(c.width, c.height));
    bios(0x1010, 3, 0x2A15, 0x0100);    // 3: (1, 42, 21)
    bios(0x1010, 250, 0x3F00, 0x2000);  // 250: (32, 63, 0)
    pc::outp(0x3C8, 128);
    for (uint8_t v : {63, 0, 63}) pc::outp(0x3C9, v);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u);
    int ww = 0, wh = 0;
    ASSERT_TRUE(x_->window_size(w, ww, wh));
    EXPECT_EQ(ww, c.width * c.scale);
    EXPECT_EQ(wh, c.height * c.scale);
    EXPECT_EQ(wait_for_screenshot_colours(w, c.scale, true), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowShows,
                         ::testing::Values(ShowCase{"tseng_640_x2", Video::tseng, 0x2E, 640, 480, 2},
                                           ShowCase{"trident_1024_x1", Video::trident, 0x62, 1024, 768, 1},
                                           ShowCase{"paradise_640_x3", Video::paradise, 0x5F, 640, 480, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a redraw asked for, the pump shows changes of pixels and palette.
TEST_F(Window, RefreshFollowsChanges) {
    power_window(Video::tseng, 1, 0x2E);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u);
    paint(Video::tseng, 640, 480, test_picture(640, 480));
    bios(0x1010, 7, 0x3F3F, 0x0500);
    EXPECT_EQ(wait_for_screenshot_colours(w, 1, false), "");
}

struct FitCase {
    uint8_t mode;
    int width, height;
};

class WindowFits : public Window, public ::testing::WithParamInterface<FitCase> {};

TEST_P(WindowFits, TheLargestZoomThatFits) {
    const FitCase& c = GetParam();
    power_window(Video::tseng, 0, c.mode);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u);
    int ww = 0, wh = 0;
    ASSERT_TRUE(x_->window_size(w, ww, wh));
    EXPECT_EQ(ww, c.width);
    EXPECT_EQ(wh, c.height);
}

// On a 2100 x 1600 display: 640 x 480 at 3, 1024 x 768 at 2.
INSTANTIATE_TEST_SUITE_P(Modes, WindowFits,
                         ::testing::Values(FitCase{0x2E, 1920, 1440}, FitCase{0x38, 2048, 1536}),
                         [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

TEST_F(Window, HiddenInTextMode) {
    power_window(Video::tseng, 1);
    EXPECT_EQ(wait_window(false), 0u) << "text mode at power-on";
    bios(0x0038);
    EXPECT_NE(wait_window(true), 0u);
    bios(0x0003);
    EXPECT_EQ(wait_window(false), 0u);
    bios(0x002E);
    unsigned long w = wait_window(true);
    ASSERT_NE(w, 0u);
    int ww = 0, wh = 0;
    ASSERT_TRUE(x_->window_size(w, ww, wh));
    EXPECT_EQ(ww, 640) << "the window follows the mode";
}

// A click at once after the window appears (and takes the focus) reaches
// the machine as well as later input; every step waits for the machine to
// report what xdotool sent.
TEST_F(Window, PointerAndKeysReachTheMachine) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    power_window(Video::tseng, 2, 0x2E, pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_SCRIPT);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u);
    pc::Regs m;
    m.ax = 0x0000;
    pc::int86(0x33, m);
    m = pc::Regs{};
    m.ax = 0x0008, m.cx = 0, m.dx = 479;
    pc::int86(0x33, m);

    auto xdotool = [&](const std::string& args) {
        std::string cmd = "timeout 60 xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    // Pumps until the mouse driver reports what is wanted.
    auto mouse_until = [&](int x, int y, int buttons) {
        pc::Regs r;
        for (auto until = Clock::now() + GIVE_UP; Clock::now() < until;) {
            pc::window_pump();
            r = pc::Regs{};
            r.ax = 0x0003;
            pc::int86(0x33, r);
            if (r.cx == x && r.dx == y && r.bx == buttons) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "mouse at " << r.cx << "," << r.dx << " buttons " << r.bx << ", not " << x << "," << y
                      << " buttons " << buttons;
        return false;
    };
    // --sync: xdotool returns once the server has the pointer there.
    std::string window = std::to_string(w);
    xdotool("mousemove --sync --window " + window + " 301 161 mousedown 3");
    mouse_until(150, 80, 2);  // window pixels halved at zoom 2
    xdotool("mouseup 3");
    mouse_until(150, 80, 0);
    xdotool("mousemove --sync --window " + window + " 41 21");
    mouse_until(20, 10, 0);

    xdotool("key Up a Escape");
    std::vector<uint16_t> keys;
    for (auto until = Clock::now() + GIVE_UP; keys.size() < 3 && Clock::now() < until;) {
        pc::window_pump();
        const uint8_t* bda = pc::far_ptr(0x40, 0);
        if ((bda[0x1A] | bda[0x1B] << 8) != (bda[0x1C] | bda[0x1D] << 8)) {
            pc::Regs k;
            k.ah = 0x10;
            pc::int86(0x16, k);
            keys.push_back(k.ax);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x48E0, 0x1E61, 0x011B}));
}

// The title tells the runs of several programs and folders apart.
TEST_F(Window, TitleNamesTheProgramAndItsFolder) {
    power_window(Video::tseng, 1, 0x2E);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u) << "no window titled " << title();
    EXPECT_EQ(x_->title_of(w), title());
}

// What a mouse handler was called with: the event and the position.
struct Click {
    int event, x, y;
    bool operator==(const Click&) const = default;
};
void PrintTo(const Click& c, std::ostream* os) { *os << c.event << " at " << c.x << "," << c.y; }
std::vector<Click> clicks;
void record_click(uint16_t mask, uint16_t, uint16_t x, uint16_t y) { clicks.push_back({mask, x, y}); }

// Resized (by the user, a tiling window manager, maximised), the window
// shows the screen stretched with its aspect kept, bars beside it, and a
// pointer position or a click lands on the pixel shown under it.
TEST_F(Window, ResizedThePointerLandsOnThePixelShown) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    power_window(Video::tseng, 1, 0x2E, pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_SCRIPT);
    unsigned long w = wait_window();
    ASSERT_NE(w, 0u);
    pc::Regs m;
    m.ax = 0x0000;
    pc::int86(0x33, m);
    m = pc::Regs{};
    m.ax = 0x0008, m.cx = 0, m.dx = 479;
    pc::int86(0x33, m);
    m = pc::Regs{};
    m.ax = 0x0014, m.cx = 0x06;  // left press and release
    m.ptr = reinterpret_cast<void*>(&record_click);
    pc::int86(0x33, m);
    const std::string window = std::to_string(w);
    auto xdotool = [&](const std::string& args) {
        std::string cmd = "timeout 60 xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    // At the display's corner, so that the pointer reaches every part of it.
    xdotool("windowmove --sync " + window + " 0 0");
    struct Case {
        int width, height;  // the window
        int wx, wy;         // the pointer in it
        int x, y;           // the screen pixel under it
    } cases[] = {
        {1280, 960, 641, 481, 320, 240},   // zoom 2
        {1280, 960, 1279, 959, 639, 479},  // the last pixel
        {1280, 1200, 641, 121, 320, 0},    // bars of 120 above and below
        {1280, 1200, 641, 1199, 320, 479}, // in the lower bar: held at the edge
        {1920, 960, 521, 101, 100, 50},    // bars of 320 left and right
        {700, 480, 35, 0, 5, 0},           // zoom 1 again, a bar of 30 at the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.wx) +
                     "," + std::to_string(c.wy));
        xdotool("windowsize --sync " + window + " " + std::to_string(c.width) + " " + std::to_string(c.height));
        int ww = 0, wh = 0;
        ASSERT_TRUE(x_->window_size(w, ww, wh));
        ASSERT_EQ(ww, c.width);
        ASSERT_EQ(wh, c.height);
        // Until the machine reports the pixel: SDL may learn the new size
        // after the pointer's first move, so it is moved again meanwhile.
        pc::Regs r;
        bool there = false;
        for (auto until = Clock::now() + GIVE_UP; !there && Clock::now() < until;) {
            xdotool("mousemove --sync --window " + window + " " + std::to_string(c.wx) + " " + std::to_string(c.wy));
            for (int i = 0; i < 50 && !there; ++i) {
                pc::window_pump();
                r = pc::Regs{};
                r.ax = 0x0003;
                pc::int86(0x33, r);
                there = r.cx == c.x && r.dx == c.y;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!there) xdotool("mousemove --sync --window " + window + " 0 0");
        }
        EXPECT_TRUE(there) << "mouse at " << r.cx << "," << r.dx << ", not " << c.x << "," << c.y;
        // A click there: the handler sees the press and the release on it.
        clicks.clear();
        xdotool("click 1");
        for (auto until = Clock::now() + GIVE_UP; clicks.size() < 2 && Clock::now() < until;) {
            pc::window_pump();
            r = pc::Regs{};
            r.ax = 0x0003;
            pc::int86(0x33, r);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(clicks, (std::vector<Click>{{0x02, c.x, c.y}, {0x04, c.x, c.y}}));
    }
}

// With a window open the end of the input script hands the machine to the
// user: a program that goes on waiting is not ended.
TEST_F(Window, TheUserTakesOverWhenTheScriptEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string script = (dir_ / "script.txt").string();
    write_file(script, "key 'a'\n");
    EXPECT_EXIT(
        {
            // The child has its own connection, as a program has.
            power(pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK | pc::PIECE_SCRIPT,
                  [&](pc::Settings& s) {
                      s.display = pc::Display::window;
                      s.start_mode = 0x2E;
                      s.input = script;
                  });
            if (!pc::window_open()) std::_Exit(98);
            uint64_t until = pc::now_us() + 5'000'000;  // machine time: five times the give-up wait
            while (pc::now_us() < until) {
                pc::Regs r;
                r.ah = 0x01;
                pc::int86(0x16, r);
                if (!r.zflag) {
                    r.ah = 0x00;
                    pc::int86(0x16, r);
                }
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Window, ClosingItEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            // The child has its own connection: the parent's is not to be shared.
            XProbe x(display_);
            power_window(Video::tseng, 1, 0x2E);
            x.request_close(wait_window(x, true));
            for (auto until = Clock::now() + GIVE_UP; Clock::now() < until;) {
                pc::window_pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(130), "kvpc: window closed");
}

}  // namespace
}  // namespace kvtest
