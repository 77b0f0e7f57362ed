// config's command line and start-up as a user starts it: the options, the
// usage and version texts, the driver and character cell chosen for each
// adapter kind, the banner, -$ with a caller's screen, the image rectangle
// of several CCDs, and the fatal errors of the start-up.
#include <string>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

const char USAGE[] =
    "USAGE: config [-h] [-v]\n"
    "WHERE:\n"
    "       -h instructs the program to use 768 X 1024 screen resolution\n"
    "       -v reports the version number of this program\n";

using Startup = ConfigRun;

TEST_F(Startup, OptionsThatEndAtOnce) {
    struct Case {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"-v"}, "CONFIG Version 2.0\n"},
        {{"-V"}, "CONFIG Version 2.0\n"},
        {{"-x"}, ""},
        {{"-"}, ""},
        {{"x"}, USAGE},
        {{"-h", "x"}, USAGE},
        {{"-v", "x"}, "CONFIG Version 2.0\n"},  // nothing after it is looked at
        {{"x", "-v"}, USAGE},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        const RunResult r = run("", c.args, {{"KVPC_SCREENSHOT", "end.png"}});
        EXPECT_EQ(r.status, 1) << what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        // The screen was never switched: the end picture is a text screen's.
        EXPECT_LT(shot("end.png").png.width, 640) << what;
    }
}

struct Adapter {
    const char* video;
    std::vector<std::string> args;
    int width, height;
    int cell_h;  // height of the title's label, from the character cell
    int arm;     // the cross cursor's arms, from the mode
};

void PrintTo(const Adapter& a, std::ostream* os) { *os << a.video; }

class Adapters : public ConfigRun, public ::testing::WithParamInterface<Adapter> {};

// -h picks the 1024 x 768 driver where there is one; the cell is 12 x 16
// with -h whatever the mode, the cursor's arms follow the mode. -hv acts as
// -h.
TEST_P(Adapters, DriverAndCell) {
    const Adapter& a = GetParam();
    const RunResult r = run("screenshot edit.png\nkey Esc\n", a.args, {{"KVPC_VIDEO", a.video}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot s = shot("edit.png");
    ASSERT_TRUE(s.png.ok);
    EXPECT_EQ(s.png.width, a.width);
    EXPECT_EQ(s.png.height, a.height);
    // The title box "Region Edit Screen" (item 1): its label's black strokes.
    const Rect title = {int16_t(31 * (a.width - 1) / 3999), int16_t(2875 * (a.height - 1) / 2999),
                        int16_t(1031 * (a.width - 1) / 3999), int16_t(2975 * (a.height - 1) / 2999)};
    const Rect label = s.bounds(C_BLACK, title);
    ASSERT_GE(label.x0, 0);
    EXPECT_NEAR(label.y1 - label.y0 + 1, a.cell_h, 2) << "label height";
    // The cross at the sample's cursor position (320, 240), XOR over grey.
    EXPECT_EQ(s.bounds(C_BAND), (Rect{int16_t(320 - a.arm), int16_t(240 - a.arm), int16_t(320 + a.arm),
                                      int16_t(240 + a.arm)}));
}

const Adapter ADAPTERS[] = {
    {"tseng", {"-h"}, 1024, 768, 16, 10},
    {"tseng", {}, 640, 480, 13, 6},
    {"paradise", {"-h"}, 640, 480, 16, 6},
    {"trident", {"-h"}, 1024, 768, 16, 10},
    {"trident512", {"-h"}, 640, 480, 16, 6},
    {"tseng", {"-hv"}, 1024, 768, 16, 10},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Adapters, ::testing::ValuesIn(ADAPTERS), [](const auto& info) {
    std::string name = info.param.video;
    for (const std::string& a : info.param.args) {
        name += '_';
        name += a.substr(1);
    }
    return name;
});

TEST_F(Startup, NoSupportedAdapterEndsWith255) {
    for (const char* video : {"vga", "none"}) {
        const RunResult r = run("key Esc\n", {}, {{"KVPC_VIDEO", video}});
        EXPECT_EQ(r.status, 255) << video << ": " << r.err;
    }
}

// Headless with no input script nothing can ever answer config: its first
// wait for input ends the run as a used-up script does, in either clock.
// (timeout kills a run that waits on: status 137.)
TEST_F(Startup, HeadlessWithoutAScriptEndsWith124) {
    for (const char* clock : {"virtual", "real"}) {
        const RunResult r = run_program("/usr/bin/timeout", {"--signal=KILL", "60", bin_path("config")},
                                        {{"KVPC_STATE", (folder / "state").string()}, {"KVPC_CLOCK", clock}},
                                        folder.str());
        EXPECT_EQ(r.status, 124) << clock << ": " << r.err;
        EXPECT_EQ(r.err, "kvpc: no input script and no window: nothing can give the program input\n") << clock;
    }
}

// The banner stands alone on the screen before the edit screen; with -$ it
// is never drawn. The first poll of the program comes while it shows.
TEST_F(Startup, BannerOnlyWhenStandalone) {
    RunResult r = run("now screenshot banner.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot banner = shot("banner.png");
    ASSERT_TRUE(banner.png.ok);
    const Rect yellow = banner.bounds(C_YELLOW);
    EXPECT_LE(std::abs((yellow.x0 + yellow.x1) / 2 - 320), 8) << "centred";
    EXPECT_LT(yellow.y0, 240);
    EXPECT_GT(yellow.y1, 240);

    r = run("now screenshot banner.png\nkey Esc\n", {"-$"}, {{"KVPC_SCREENSHOT", "end.png"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shot("banner.png").bounds(C_YELLOW).x0, -1);
    EXPECT_LT(shot("end.png").png.width, 640) << "text mode restored on a text screen";
}

// -$ on a screen already in the driver's mode: the mode is not set again
// and the screen is left in graphics mode for the caller.
TEST_F(Startup, CallersGraphicsScreenIsKept) {
    const RunResult r = run("key Esc\n", {"-$"}, {{"KVPC_START_MODE", "0x2E"}, {"KVPC_SCREENSHOT", "end.png"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot end = shot("end.png");
    ASSERT_EQ(end.png.width, 640);
    EXPECT_TRUE(end.row_is(18, 114, 525, C_RED)) << "the edit screen stays up";
    EXPECT_EQ(end.at(300, 400), C_GREY);
}

struct LayoutRun {
    const char* name;
    std::string blocks;
    std::vector<std::string> args;
    Rect image;
};

void PrintTo(const LayoutRun& l, std::ostream* os) { *os << l.name; }

class Layouts : public ConfigRun, public ::testing::WithParamInterface<LayoutRun> {};

// The empty image area, grey, is image_rect.
TEST_P(Layouts, ImageRect) {
    const LayoutRun& l = GetParam();
    make_cfg(cfg(l.blocks));
    const RunResult r = run("screenshot edit.png\nkey Esc\n", l.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot s = shot("edit.png");
    ASSERT_TRUE(s.png.ok);
    EXPECT_EQ(s.bounds(C_GREY), l.image);
}

const LayoutRun LAYOUT_RUNS[] = {
    {"ccd512", camera_blocks(512, 512, 0), {}, {114, 18, 525, 429}},
    {"ccd1024x256", camera_blocks(1024, 256, 0), {}, {28, 151, 611, 296}},
    {"ccd384x576_orient1", camera_blocks(384, 576, 1), {}, {44, 30, 606, 404}},
    {"ccd100x80", camera_blocks(100, 80, 0), {}, {62, 18, 577, 429}},
    {"frame_transfer_512x1024", camera_blocks(512, 1024, 0) + "entry \"Frame\" u8 1\n", {}, {114, 18, 525, 429}},
    {"ccd512_hi_res", camera_blocks(512, 512, 0), {"-h"}, {266, 112, 756, 602}},
};

INSTANTIATE_TEST_SUITE_P(Ccds, Layouts, ::testing::ValuesIn(LAYOUT_RUNS),
                         [](const auto& info) { return std::string(info.param.name); });

// The cursor position read from IMAGE.CFG is where the pointer starts, and
// with the mouse left alone every exit stores it back: kept when it lies
// within the pointer's limits on the screen (for the sample's CCD x 6..633,
// y 18..473 at 640 x 480; x 10..1013, y 112..757 at 1024 x 768), else held
// at them. A run reads the position once more as it ends, so it is looked
// at after a second run too.
struct CursorRun {
    const char* name;
    std::vector<std::string> args;
    int x, y;               // stored before the run
    int kept_x, kept_y;     // stored by it
};

void PrintTo(const CursorRun& c, std::ostream* os) { *os << c.name; }

class CursorPositions : public ConfigRun, public ::testing::WithParamInterface<CursorRun> {};

TEST_P(CursorPositions, StoredBackAtTheExit) {
    const CursorRun& c = GetParam();
    std::string blocks = camera_blocks();
    blocks.replace(blocks.find("Cursor_x\" s16 320"), 17, "Cursor_x\" s16 " + std::to_string(c.x));
    blocks.replace(blocks.find("Cursor_y\" s16 240"), 17, "Cursor_y\" s16 " + std::to_string(c.y));
    make_cfg(cfg(blocks + track({})));
    const std::string want = "entry \"Cursor_x\" s16 " + std::to_string(c.kept_x) + "\nentry \"Cursor_y\" s16 " +
                             std::to_string(c.kept_y) + "\n";
    for (int run_no = 1; run_no <= 2; ++run_no) {
        const RunResult r = run("key Esc\n", c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = dump_cfg(folder / "IMAGE.CFG");
        const size_t at = text.find("entry \"Cursor_x\"");
        ASSERT_NE(at, std::string::npos) << text;
        std::string stored = text.substr(at, text.find("\n", text.find("\n", at) + 1) + 1 - at);
        for (size_t hash; (hash = stored.find('#')) != std::string::npos;)
            stored.erase(hash, stored.find('\n', hash) - hash);
        for (size_t sp; (sp = stored.find(" \n")) != std::string::npos;) stored.erase(sp, 1);
        for (size_t sp; (sp = stored.find("  ")) != std::string::npos;) stored.erase(sp, 1);
        EXPECT_EQ(stored, want) << "run " << run_no;
    }
}

const CursorRun CURSOR_RUNS[] = {
    {"on_the_640_screen", {}, 320, 240, 320, 240},
    {"held_at_the_640_limits", {}, 900, 5, 633, 18},
    {"on_the_1024_screen", {"-h"}, 900, 600, 900, 600},
    {"at_the_1024_limits", {"-h"}, 1013, 757, 1013, 757},
    {"held_at_the_1024_limits", {"-h"}, 2000, 30, 1013, 112},
};

INSTANTIATE_TEST_SUITE_P(Runs, CursorPositions, ::testing::ValuesIn(CURSOR_RUNS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, TrackTableLackingAFieldEndsWith23) {
    std::string fields = TRACK_FIELDS;
    fields.erase(fields.find("  field \"Groups\" u16 2\n"), 23);
    make_cfg(cfg(camera_blocks() + fields + "record 1, 0 0, 1 0, 0 0, 1 0, 1 0, 1 0\n"));
    const std::string before = cfg_without_cursor();
    const RunResult r = run("screenshot fatal.png\nkey Enter\n");
    EXPECT_EQ(r.status, 23) << r.err;
    // "Can't find field pointer." at (20, 200): 25 cells of 8.
    EXPECT_EQ(shot("fatal.png").bounds(C_BOX, {0, 190, 639, 240}), (Rect{21, 201, 231, 225}));
    // Only the cursor position is stored on the way out.
    EXPECT_EQ(cfg_without_cursor(), before);
}

}  // namespace
}  // namespace kvtest
