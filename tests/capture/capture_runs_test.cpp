// Capture and Redraw in the built config, run as a user runs it: input
// scripts, KVPC_* settings, the board log, emslist after the run and the
// screenshots. The sample IMAGE.CFG's 512 x 512 CCD is shown in
// image_rect (114, 18, 525, 429) of the 640 x 480 screen; its region 0 is
// outlined at (114, 18, 525, 223) (red, current), region 1 at
// (194, 259, 354, 338). The grey-level bar lies in (4, 444, 634, 457): low
// box (5, 445, 74, 456), ramp (80, 445, 558, 456), high box
// (564, 445, 633, 456), markers 7 pixels wide.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

using Word = std::pair<int, int>;  // opcode, operand
using List = std::vector<Word>;

const Rect IMAGE = {114, 18, 525, 429};
const Rect RAMP = {80, 445, 558, 456};
const Rect LOW_BOX = {5, 445, 74, 456}, HIGH_BOX = {564, 445, 633, 456};
const int REDRAW_X = 471, ADD_X = 191, BUTTON_Y = 467;

// The lists the board received, in order, from its begin command (0x1C)
// to the start command (0x1E); capture marks a list opened by the gain
// command (0x0F) of a capture.
struct BoardList {
    List words;
    bool capture = false;
    bool started = false;
    long words_after = 0;  // words read from the FIFO between its start and the next list
};

std::vector<BoardList> board_lists(const fs::path& log) {
    std::ifstream in(log);
    std::vector<BoardList> lists;
    std::string line;
    bool gain = false;
    int high = 0, mid = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string port, value;
        s >> port >> value;
        const bool insw = value == "insw";
        long count = 0;
        if (insw) s >> count;
        const int v = insw ? 0 : std::stoi(value, nullptr, 16);
        if (port == "+9" && v == 0x8F) gain = true;
        else if (port == "+9" && v == 0x9C) {
            lists.push_back({{}, gain, false, 0});
            gain = false;
        } else if (port == "+9" && v == 0x9E && !lists.empty()) lists.back().started = true;
        else if (port == "+D") high = v;
        else if (port == "+E") mid = v;
        else if (port == "+F" && !lists.empty() && !lists.back().started) lists.back().words.push_back({v, high << 8 | mid});
        else if (port == "+0" && insw && !lists.empty()) lists.back().words_after += count;
    }
    return lists;
}

std::vector<BoardList> captures(const std::vector<BoardList>& lists) {
    std::vector<BoardList> out;
    for (const auto& l : lists)
        if (l.capture) out.push_back(l);
    return out;
}

class CaptureRun : public ConfigRun {
protected:
    // The pointer starts off the image, so the cross is not in the picture.
    RunResult run_logged(const std::string& script, std::map<std::string, std::string> env = {}) {
        env["KVPC_BOARD_LOG"] = "board.log";
        return run("move 600 200\n" + script, {}, env);
    }
    std::vector<BoardList> lists() const { return board_lists(folder / "board.log"); }
    // The handle lines emslist prints for the machine's EMS after the run.
    std::vector<std::string> ems_handles(std::map<std::string, std::string> env = {}) const {
        env["KVPC_STATE"] = (folder / "state").string();
        const RunResult r = run_program("emslist", {}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        std::vector<std::string> handles;
        std::string line;
        bool table = false;
        while (std::getline(in, line)) {
            if (line.rfind("-----", 0) == 0) table = true;
            else if (table && line.empty()) break;
            else if (table) handles.push_back(line);
        }
        const std::string pages = env.count("KVPC_EMS_PAGES") ? env["KVPC_EMS_PAGES"] : "2048";
        EXPECT_NE(r.out.find(" Free EMS:  " + std::to_string(std::stol(pages) * 16384) + " bytes."), std::string::npos)
            << r.out;
        return handles;
    }
};

// Pixels of the image area that are no outline.
template <class F>
void each_image_pixel(const Shot& s, F f) {
    for (int y = IMAGE.y0; y <= IMAGE.y1; ++y)
        for (int x = IMAGE.x0; x <= IMAGE.x1; ++x) {
            const int c = s.at(x, y);
            if (c != C_RED && c != C_BLUE) f(x, y, c);
        }
}

bool same_image(const Shot& a, const Shot& b) {
    for (int y = IMAGE.y0; y <= IMAGE.y1; ++y)
        for (int x = IMAGE.x0; x <= IMAGE.x1; ++x)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

const char CAPTURE_250[] = "key 'C'\ntype 250\nkey Enter\n";

// The capture list of the sample (Prescan 10, Postscan 20, Clear_count 2,
// an exposure with the shutter, gain code 1) with the typed 250 ms.
const List SAMPLE_LIST_250 = {
    {0x0F, 1},    {0x0D, 1},   {0x04, 250},  {0x0A, 1024}, {0x06, 0},  {0x05, 1},
    {0x07, 0},    {0x0C, 1626}, {0x01, 512}, {0x0B, 1},    {0x0C, 10}, {0x0E, 512},
    {0x0C, 10},   {0x02, 0},   {0x03, 0},    {0x00, 0},
};

TEST_F(CaptureRun, FrameWithTheBarAndItsMarkers) {
    const RunResult r = run_logged(std::string(CAPTURE_250) + "screenshot frame.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto caps = captures(lists());
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0].words, SAMPLE_LIST_250);
    EXPECT_TRUE(caps[0].started);
    EXPECT_EQ(caps[0].words_after, 512 * 512);

    const Shot s = shot("frame.png");
    ASSERT_TRUE(s.png.ok);
    int stars = 0, darker = 0;
    each_image_pixel(s, [&](int x, int y, int c) {
        ASSERT_LT(c, 64) << "not a grey level at " << x << ", " << y;
        if (c > 40) ++stars;
        if (c < 20) ++darker;
    });
    EXPECT_GT(stars, 10) << "stars";
    EXPECT_GT(darker, stars * 10) << "a dark sky";
    EXPECT_TRUE(s.row_is(18, 114, 525, C_RED)) << "the outlines drawn again over the frame";
    EXPECT_TRUE(s.row_is(259, 194, 354, C_BLUE));
    EXPECT_EQ(s.at(REDRAW_X, BUTTON_Y), C_FACE) << "Redraw is offered";
    EXPECT_EQ(s.at(ADD_X, BUTTON_Y), C_BLUE) << "Add is off";

    // The ramp: grey levels rising from 0 at the left to 63 at the right,
    // on every row, except where the markers lie (XOR: 128 and above).
    const int y = 446;
    EXPECT_EQ(s.at(RAMP.x0 + 10, y), 1);
    EXPECT_EQ(s.at((RAMP.x0 + RAMP.x1) / 2, y), 31);
    EXPECT_EQ(s.at(RAMP.x1 - 10, y), 61);
    // The low marker at the left end (the minimum), the high one at the
    // right end (the maximum), each a triangle 7 pixels wide with its tip
    // at the end of the ramp.
    const Rect low = s.bounds(s.at(RAMP.x0, 450), {RAMP.x0, RAMP.y0, 90, RAMP.y1});
    EXPECT_GE(s.at(RAMP.x0, 450), 128);
    EXPECT_EQ(low.x0, RAMP.x0);
    EXPECT_GE(s.at(RAMP.x1, 450), 128);
    EXPECT_EQ(s.at(RAMP.x0 + 20, 450) < 128, true) << "nothing between the markers";
    // Both boxes grey with a number in black.
    EXPECT_EQ(s.at(LOW_BOX.x0 + 1, LOW_BOX.y0 + 1), C_FACE);
    EXPECT_GE(s.bounds(C_BLACK, LOW_BOX).x0, LOW_BOX.x0);
    EXPECT_GE(s.bounds(C_BLACK, HIGH_BOX).x0, HIGH_BOX.x0);
    EXPECT_TRUE(ems_handles().empty()) << "the frame went with the exit";
}

// Esc in the exposure dialog: nothing sent to the board, the screen as it
// was, before a first frame and over one.
TEST_F(CaptureRun, CancelledDialogChangesNothing) {
    const RunResult r = run_logged("screenshot s0.png\nkey 'C'\nkey Esc\nscreenshot s1.png\n" +
                                   std::string(CAPTURE_250) +
                                   "screenshot s2.png\nkey 'c'\nkey Esc\nscreenshot s3.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(captures(lists()).size(), 1u);
    const Shot s0 = shot("s0.png"), s1 = shot("s1.png"), s2 = shot("s2.png"), s3 = shot("s3.png");
    ASSERT_TRUE(s0.png.ok && s1.png.ok && s2.png.ok && s3.png.ok);
    EXPECT_EQ(s0.png.pixels, s1.png.pixels);
    EXPECT_EQ(s2.png.pixels, s3.png.pixels) << "the frame stays on show";
    EXPECT_EQ(s1.at(REDRAW_X, BUTTON_Y), C_BLUE) << "Redraw not offered";
}

// The scaling rule: screen position k of d shows source s0 + max(0,
// ceil((k s - 2 half) / d)), half = floor((d + 1) / 2).
int source_of(int k, int s, int d) {
    const long n = static_cast<long>(k) * s - 2L * ((d + 1) / 2);
    return n <= 0 ? 0 : static_cast<int>((n + d - 1) / d);
}

// On a ramp (pixel value serial + line) the capture proposes the sampled
// range 28..976. Dragging the high marker to the middle of the ramp changes
// the range but not the picture; Redraw then shows every value at or above
// the new high as white.
TEST_F(CaptureRun, RedrawAfterDraggingTheHighMarker) {
    const RunResult r = run_logged(std::string(CAPTURE_250) +
                                       "screenshot frame.png\ndrag 556 450 319 450\nscreenshot dragged.png\n"
                                       "key 'R'\nscreenshot redrawn.png\nkey Esc\n",
                                   {{"KVPC_CCD", "scene=ramp bias=0 noise=0 dark=0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot frame = shot("frame.png"), dragged = shot("dragged.png"), redrawn = shot("redrawn.png");
    ASSERT_TRUE(frame.png.ok && dragged.png.ok && redrawn.png.ok);
    EXPECT_TRUE(same_image(frame, dragged)) << "the picture waits for Redraw";
    EXPECT_GE(dragged.at(319, 450), 128) << "the high marker's tip where it was dropped";
    EXPECT_LT(dragged.at(RAMP.x1 - 3, 450), 128) << "and gone from the right end";
    EXPECT_NE(dragged.png.pixels, frame.png.pixels) << "the high box shows the new value";

    // The value at x 319 of the ramp: 28 + trunc((319 - 80) x 948 / 478).
    const int high = 28 + (319 - 80) * 948 / 478;
    int white = 0;
    each_image_pixel(redrawn, [&](int x, int y, int c) {
        const int v = source_of(x - IMAGE.x0, 512, 412) + source_of(y - IMAGE.y0, 512, 412);
        if (v >= high + 1) {
            ++white;
            EXPECT_EQ(c, 63) << x << ", " << y << " value " << v;
        }
        if (v <= 28) {
            EXPECT_EQ(c, 0) << x << ", " << y << " value " << v;
        }
        if (v < high - 1) {
            EXPECT_LT(c, 63) << x << ", " << y << " value " << v;
        }
    });
    EXPECT_GT(white, 10000);
}

// A key pressed while Redraw draws stops the drawing and is used up: here
// "S" arrives at the drawing's first look at the keyboard, so no row is
// drawn, and the program does not save and leave.
TEST_F(CaptureRun, AKeyStopsRedrawAndIsUsedUp) {
    const std::string file = cfg_without_cursor();
    const RunResult r = run_logged(std::string(CAPTURE_250) + "drag 556 450 319 450\nscreenshot dragged.png\n"
                                       "key 'R'\nnow key 'S'\nscreenshot stopped.png\nkey Esc\n",
                                   {{"KVPC_CCD", "scene=ramp bias=0 noise=0 dark=0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot dragged = shot("dragged.png"), stopped = shot("stopped.png");
    ASSERT_TRUE(dragged.png.ok && stopped.png.ok) << "the program went on after the key";
    EXPECT_EQ(stopped.png.pixels, dragged.png.pixels);
    EXPECT_EQ(cfg_without_cursor(), file) << "nothing saved";
}

// A rubber band on the screen stays the band Add would take: Redraw draws
// the frame and the outlines under it and the band over them again, so the
// next band's drag takes it away without a trace; a cancelled Capture
// redraws the outlines under it. The band (150, 240, 300, 400) crosses
// region 1's outline at (300, 259) and (300, 338).
TEST_F(CaptureRun, ABandStaysOverRedrawAndACancelledCapture) {
    const std::string second_band = "drag 400 100 450 150\nmove 600 200\n";
    const RunResult r = run_logged("drag 150 240 300 400\nmove 600 200\nkey 'C'\nkey Esc\n" + second_band +
                                   "screenshot cancelled.png\n" + CAPTURE_250 + "drag 150 240 300 400\nmove 600 200\n"
                                   "key 'R'\nwait 1000\nscreenshot redrawn.png\n" + second_band +
                                   "screenshot second.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot cancelled = shot("cancelled.png"), redrawn = shot("redrawn.png"), second = shot("second.png");
    ASSERT_TRUE(cancelled.png.ok && redrawn.png.ok && second.png.ok);
    for (int y : {259, 338}) {
        EXPECT_EQ(cancelled.at(300, y), C_BLUE) << "the outline where the band crossed it, " << y;
        EXPECT_EQ(redrawn.at(300, y), C_BLUE ^ 128) << "the band over the outline, " << y;
        EXPECT_EQ(second.at(300, y), C_BLUE) << y;
    }
    EXPECT_TRUE(cancelled.row_is(240, 150, 300, C_GREY));
    // An XOR frame leaves its corners as they were.
    for (int x = 151; x <= 299; ++x) {
        EXPECT_GE(redrawn.at(x, 240), 128) << "the band over the frame, " << x;
        EXPECT_LT(second.at(x, 240), 64) << "the frame again, " << x;
    }
    for (int y = 241; y <= 399; ++y) {
        EXPECT_GE(redrawn.at(150, y), 128) << y;
        EXPECT_LT(second.at(150, y), 64) << y;
    }
    EXPECT_EQ(redrawn.at(ADD_X, BUTTON_Y), C_FACE) << "Add offered for it";
}

// Esc during a 5 s exposure: the capture gives up (status 19, silent in
// config), the busy box and the dialog leave the screen as it was, the
// shutter list closes the shutter, and no EMS handle is left.
TEST_F(CaptureRun, EscWhileWaitingForData) {
    const RunResult r = run_logged("screenshot before.png\nkey 'C'\ntype 5000\nkey Enter\nafter 200 screenshot busy.png\n"
                                   "after 100 key Esc\nscreenshot aborted.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = lists();
    ASSERT_GE(all.size(), 2u);
    const BoardList& capture = all[all.size() - 2];
    EXPECT_TRUE(capture.capture && capture.started);
    EXPECT_EQ(capture.words_after, 0) << "no data was read";
    EXPECT_EQ(all.back().words, (List{{0x07, 0}, {0x00, 0}})) << "the shutter closed";

    const Shot before = shot("before.png"), busy = shot("busy.png"), aborted = shot("aborted.png");
    ASSERT_TRUE(before.png.ok && busy.png.ok && aborted.png.ok);
    EXPECT_EQ(aborted.png.pixels, before.png.pixels);
    EXPECT_NE(busy.png.pixels, before.png.pixels) << "the screen says it is busy";
    EXPECT_TRUE(ems_handles().empty());
}

// An overflow leaves no frame, whether it strikes in the first block or
// after several EMS pages (8192 words each) were filled.
TEST_F(CaptureRun, OverflowLeavesNoFrameAndNoHandle) {
    const struct {
        const char* fault;
        long read_at_least, read_at_most;
    } cases[] = {{"overflow", 0, 2048}, {"overflow:40000", 40000 - 4096, 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove(folder / "board.log");
        const RunResult r = run_logged("screenshot before.png\n" + std::string(CAPTURE_250) +
                                           "screenshot after.png\nkey 'R'\nkey Esc\n",
                                       {{"KVPC_BOARD_FAULT", c.fault}});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto caps = captures(lists());
        ASSERT_EQ(caps.size(), 1u);
        EXPECT_TRUE(caps[0].started);
        EXPECT_GE(caps[0].words_after, c.read_at_least);
        EXPECT_LE(caps[0].words_after, c.read_at_most);
        EXPECT_EQ(shot("after.png").png.pixels, shot("before.png").png.pixels) << "no frame, no Redraw";
        EXPECT_TRUE(ems_handles().empty());
    }
}

// Without EMS the capture finds no raw buffer (status 17); the screen and
// the buttons stay as they were.
TEST_F(CaptureRun, NoEmsDriver) {
    const RunResult r = run_logged("screenshot before.png\n" + std::string(CAPTURE_250) + "screenshot after.png\nkey Esc\n",
                                   {{"KVPC_EMS", "off"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shot("after.png").png.pixels, shot("before.png").png.pixels);
    const auto caps = captures(lists());
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_FALSE(caps[0].started);
}

// A second capture lets go of the first frame before it asks for EMS: with
// room for one frame only (40 pages, a frame takes 32) both succeed. A
// third one, aborted, leaves no frame: Redraw then shows the empty area.
TEST_F(CaptureRun, EachCaptureLetsGoOfTheFrameBefore) {
    const RunResult r = run_logged(std::string(CAPTURE_250) + CAPTURE_250 + "screenshot second.png\n" +
                                       "key 'C'\ntype 5000\nkey Enter\nafter 300 key Esc\nkey 'R'\n"
                                       "screenshot redrawn.png\nkey Esc\n",
                                   {{"KVPC_EMS_PAGES", "40"}});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto caps = captures(lists());
    ASSERT_EQ(caps.size(), 3u);
    EXPECT_EQ(caps[0].words_after, 512 * 512);
    EXPECT_EQ(caps[1].words_after, 512 * 512) << "the second frame found its EMS";
    const Shot redrawn = shot("redrawn.png");
    ASSERT_TRUE(redrawn.png.ok);
    each_image_pixel(redrawn, [&](int x, int y, int c) { ASSERT_EQ(c, C_GREY) << x << ", " << y; });
    EXPECT_EQ(redrawn.at(REDRAW_X, BUTTON_Y), C_FACE) << "Redraw stays offered";
    EXPECT_TRUE(ems_handles({{"KVPC_EMS_PAGES", "40"}}).empty());
}

// A frame-transfer CCD: the shutter opens before the capture list and
// closes after it, then the idle list runs again.
TEST_F(CaptureRun, FrameTransferShutterLists) {
    std::string text = read_file(source_path("data/IMAGE.CFG.txt"));
    for (const char* name : {"\"Frame_capable\"    u8  0", "\"Frame\"            u8  0"}) {
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        text[at + std::string(name).size() - 1] = '1';
    }
    make_cfg(text);
    const RunResult r = run_logged(std::string(CAPTURE_250) + "screenshot frame.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto all = lists();
    size_t at = 0;
    while (at < all.size() && !all[at].capture) ++at;
    ASSERT_LE(at + 3, all.size());
    ASSERT_GE(at, 1u);
    EXPECT_EQ(all[at - 1].words, (List{{0x06, 0}, {0x00, 0}})) << "open shutter";
    EXPECT_EQ(all[at + 1].words, (List{{0x07, 0}, {0x00, 0}})) << "close shutter";
    EXPECT_EQ(all[at + 2].words, (List{{0x08, 0}, {0x03, 0}, {0x00, 0}})) << "idle";
    EXPECT_EQ(all[at].words_after, 512 * 512);
    // The image half is shown: 512 x 256 in the image rectangle.
    EXPECT_EQ(shot("frame.png").at(REDRAW_X, BUTTON_Y), C_FACE);
}


// A board that never delivers data: no sequencer program (A/D_bits 10 has
// none for the sample's electronics), a deaf sequencer, or no board at all.
// The capture's wait for data is then a wait for the user: an untimed Esc
// ends it (status 19, silent) and a used-up script ends the run with 124.
struct SilentBoard {
    const char* name;
    const char* ad_bits;  // the A/D_bits value in IMAGE.CFG
    std::map<std::string, std::string> env;
    bool waits;  // the capture gets as far as the wait for data
};

void PrintTo(const SilentBoard& b, std::ostream* os) { *os << b.name; }

const SilentBoard SILENT_BOARDS[] = {
    {"NoProgram", "10", {}, true},
    {"Deaf", "16", {{"KVPC_BOARD_FAULT", "deaf"}}, true},
    {"NoBoard", "16", {{"KVPC_BOARD", "none"}}, false},
};

class SilentBoardRun : public CaptureRun, public ::testing::WithParamInterface<SilentBoard> {
protected:
    void SetUp() override {
        CaptureRun::SetUp();
        deadline_s = 60;  // a run that hangs fails here
        std::string text = read_file(source_path("data/IMAGE.CFG.txt"));
        const std::string bits = "\"A/D_bits\"         u8  16";
        const size_t at = text.find(bits);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, bits.size(), "\"A/D_bits\"         u8  " + std::string(GetParam().ad_bits));
        make_cfg(text);
    }
    RunResult run_silent(const std::string& script) { return run_logged(script, GetParam().env); }
};

TEST_P(SilentBoardRun, EscEndsTheWaitForData) {
    const RunResult r = run_silent("screenshot before.png\n" + std::string(CAPTURE_250) +
                                   "screenshot busy.png\nkey Esc\nscreenshot aborted.png\nkey Esc\n");
    ASSERT_FALSE(r.timed_out) << "the run hung";
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot before = shot("before.png"), busy = shot("busy.png");
    ASSERT_TRUE(before.png.ok && busy.png.ok);
    if (!GetParam().waits) {
        // The capture fails at once (the board takes no command); the
        // first Esc leaves the edit screen.
        EXPECT_EQ(busy.png.pixels, before.png.pixels);
        return;
    }
    const Shot aborted = shot("aborted.png");
    ASSERT_TRUE(aborted.png.ok);
    EXPECT_NE(busy.png.pixels, before.png.pixels) << "the busy box is up while the capture waits";
    EXPECT_EQ(aborted.png.pixels, before.png.pixels);
    const auto all = lists();
    ASSERT_GE(all.size(), 2u);
    const BoardList& capture = all[all.size() - 2];
    EXPECT_TRUE(capture.capture && capture.started);
    EXPECT_EQ(capture.words_after, 0);
    EXPECT_EQ(all.back().words, (List{{0x07, 0}, {0x00, 0}})) << "the abort closes the shutter";
    EXPECT_TRUE(ems_handles().empty());
}

TEST_P(SilentBoardRun, UsedUpScriptEndsTheRun) {
    const RunResult r = run_silent(std::string(CAPTURE_250) + "screenshot busy.png\n");
    ASSERT_FALSE(r.timed_out) << "the run hung";
    EXPECT_EQ(r.status, 124) << r.err;
    EXPECT_NE(r.err.find("kvpc: input script ended"), std::string::npos) << r.err;
    ASSERT_TRUE(shot("busy.png").png.ok);
}

INSTANTIATE_TEST_SUITE_P(Boards, SilentBoardRun, ::testing::ValuesIn(SILENT_BOARDS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvtest
