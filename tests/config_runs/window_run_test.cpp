// config in its real window, end to end, on a virtual X server of the
// test's own: xdotool moves the real pointer, clicks and types; a region is
// drawn, added, captured over and saved, and at every step the window shows
// what kvpc's own screenshot of the same step shows, pixel for pixel at the
// zoom. Closing the window ends config with 130 and IMAGE.CFG as it was.
// The steps' screenshots come from a run of the same events from a script;
// the window run waits for the server to show each, never for a fixed time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "tests/config_runs/config_run.h"
#include "tests/svga/x11_probe.h"

namespace kvtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int SCREEN_W = 2100, SCREEN_H = 1600;  // room for the window at zoom 2
// A bound on each wait for the server or the program, never a wait of its own.
constexpr auto GIVE_UP = std::chrono::seconds(60);
// The ramp: a capture shows the same frame whatever the clock.
const char* const CCD = "scene=ramp bias=0 noise=0 dark=0";

// One step of the user: as script lines, as xdotool commands (one
// invocation a line; X and Y are window pixels, scaled), and the screenshot
// of the screen it leaves.
struct Step {
    const char* script;
    std::vector<std::string> xdotool;
    const char* shot;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> s = {
        {"", {}, "start.png"},
        // A press, the pointer's way and a release are each shown before the
        // next comes, as a hand gives them.
        {"move 150 370\npress left", {"mousemove --sync --window W 150 370", "mousedown 1"}, "pressed.png"},
        {"move 400 420", {"mousemove --sync --window W 400 420"}, "dragged.png"},
        {"release left", {"mouseup 1"}, "band.png"},
        {"key 'a'", {"key a"}, "added.png"},
        {"key 'c'", {"key c"}, "exposure.png"},
        {"type 500", {"type 500"}, "typed.png"},
        {"key Enter", {"key Return"}, "exposed.png"},
        {"move 600 200", {"mousemove --sync --window W 600 200"}, "captured.png"},
    };
    return s;
}

class ConfigWindow : public ConfigRun, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ConfigRun::SetUp();
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
        if (!xvfb_start(SCREEN_W, SCREEN_H, display_)) GTEST_SKIP() << "no Xvfb on this machine";
        x_ = std::make_unique<XProbe>(display_);
        ASSERT_TRUE(x_->connected());
        original_ = cfg_bytes();
        make_reference();
        // The pointer starts outside where the window appears, so that the
        // window sees it only where the steps put it.
        xdotool("mousemove --sync " + std::to_string(SCREEN_W - 1) + " " + std::to_string(SCREEN_H - 1));
    }

    void TearDown() override {
        // A test that failed half-way closes the window, so config ends.
        if (program_.valid() && program_.wait_for(std::chrono::seconds(0)) != std::future_status::ready && x_)
            x_->request_close(window_);
        if (program_.valid()) program_.wait();
        x_.reset();
        xvfb_stop();
    }

    // The steps from a script, headless, each with its screenshot, ending
    // with a save.
    void make_reference() {
        std::string script;
        for (const Step& s : steps()) script += std::string(s.script) + "\nscreenshot " + s.shot + "\n";
        script += "key 's'\n";
        std::filesystem::copy_file(folder / "IMAGE.CFG", reference_ / "IMAGE.CFG");
        write_file(reference_ / "input.txt", script);
        RunResult r = run_program("config", {},
                                  {{"KVPC_INPUT", "input.txt"}, {"KVPC_STATE", (reference_ / "state").string()},
                                   {"KVPC_CCD", CCD}},
                                  reference_.str(), "", 120);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // config in its window in the test's folder, its exit screenshot end.png.
    void start() {
        int scale = GetParam();
        std::map<std::string, std::string> env = {
            {"DISPLAY", display_},           {"KVPC_DISPLAY", "window"},
            {"KVPC_SCALE", std::to_string(scale)}, {"KVPC_STATE", (folder / "state").string()},
            {"KVPC_CCD", CCD},               {"KVPC_SCREENSHOT", "end.png"}};
        std::string cwd = folder.str();
        // The window's title: the program and the folder it works in.
        const std::string title = "config \u2014 " + std::filesystem::canonical(folder.path()).string();
        program_ = std::async(std::launch::async, [env, cwd] { return run_program("config", {}, env, cwd, "", 300); });
        for (auto until = Clock::now() + GIVE_UP; !window_ && Clock::now() < until;) {
            window_ = x_->find_window(title);
            if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(window_, 0u) << "no window";
    }

    void xdotool(std::string args) {
        // Window pixels: each screen pixel is scale x scale of them; aim at
        // the middle of one.
        if (auto at = args.find(" W "); at != std::string::npos) {
            int x = 0, y = 0;
            std::sscanf(args.c_str() + at + 3, "%d %d", &x, &y);
            int k = GetParam();
            args = args.substr(0, at) + " " + std::to_string(window_) + " " + std::to_string(x * k + k / 2) + " " +
                   std::to_string(y * k + k / 2);
        }
        std::string cmd = "DISPLAY=" + display_ + " timeout 60 xdotool " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Waits until the window shows the screenshot at the zoom: an empty
    // string, or the mismatches found last.
    std::string wait_for(const std::string& shot_path) {
        PalettePng png = read_palette_png(shot_path);
        if (!png.ok) return shot_path + " unreadable";
        const int k = GetParam(), ww = png.width * k, wh = png.height * k;
        std::string why;
        for (auto until = Clock::now() + GIVE_UP; Clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            std::vector<uint32_t> got;
            int w = 0, h = 0;
            if (!x_->window_size(window_, w, h) || w != ww || h != wh) {
                why = "the window is " + std::to_string(w) + " x " + std::to_string(h) + ", not " +
                      std::to_string(ww) + " x " + std::to_string(wh);
                continue;
            }
            if (!x_->grab(window_, ww, wh, got)) {
                why = "no pixels from the server";
                continue;
            }
            std::size_t bad = 0;
            why.clear();
            for (int y = 0; y < wh; ++y)
                for (int x = 0; x < ww; ++x) {
                    const png_color& c = png.palette[png.pixels[static_cast<std::size_t>(y / k) * png.width + x / k]];
                    uint32_t want = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
                    uint32_t have = got[static_cast<std::size_t>(y) * ww + x];
                    if (have != want && ++bad <= 4) {
                        char line[96];
                        std::snprintf(line, sizeof line, " (%d,%d) is %06X, not %06X;", x, y, have, want);
                        why += line;
                    }
                }
            if (!bad) return "";
            why = std::to_string(bad) + " pixels differ:" + why;
        }
        return why;
    }

    // The steps through the window, each shown as its screenshot shows it.
    void do_steps() {
        for (const Step& s : steps()) {
            for (const std::string& command : s.xdotool) xdotool(command);
            ASSERT_EQ(wait_for((reference_ / s.shot).string()), "") << "after the step to " << s.shot;
        }
    }

    RunResult finish() {
        EXPECT_EQ(program_.wait_for(GIVE_UP), std::future_status::ready) << "config did not end";
        return program_.valid() ? program_.get() : RunResult{};
    }

    std::string display_;
    std::unique_ptr<XProbe> x_;
    unsigned long window_ = 0;
    TempDir reference_;
    std::string original_;
    std::future<RunResult> program_;
};

TEST_P(ConfigWindow, DrawAddCaptureAndSave) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(do_steps());
    xdotool("key s");
    RunResult r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
    // The same file as the scripted run saved: the region, the capture's
    // settings and the pointer where the user left it.
    EXPECT_EQ(cfg_bytes(), read_file(reference_ / "IMAGE.CFG"));
    EXPECT_NE(cfg_bytes(), original_);
}

TEST_P(ConfigWindow, ClosingTheWindowEndsWithNothingSaved) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(do_steps());
    x_->request_close(window_);
    RunResult r = finish();
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("kvpc: window closed"), std::string::npos) << r.err;
    EXPECT_EQ(cfg_bytes(), original_);
    // kvpc's own screenshot at the end is the screen the window showed.
    PalettePng end = read_palette_png((folder / "end.png").string());
    PalettePng last = read_palette_png((reference_ / "captured.png").string());
    ASSERT_TRUE(end.ok && last.ok);
    EXPECT_EQ(end.pixels, last.pixels);
}

INSTANTIATE_TEST_SUITE_P(Zoom, ConfigWindow, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Scale" + std::to_string(info.param); });

}  // namespace
}  // namespace kvtest
