// Input scripts against the capture and the image display of the built
// config: a line goes in only once a drawing is over, even a drawing that
// paints the very pixels that are already there (a Redraw of the same
// frame, a second capture of the same scene), as a person would wait for
// the screen before pressing the next key. Time: an Esc during an exposure
// aborts it as on a PC under either clock, the frames a script makes are
// the same under both, and the longest waits take no wall time.
#include <filesystem>
#include <set>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

using ScriptRun = ConfigRun;

// A scene without noise: every capture gives the very same frame.
const std::map<std::string, std::string> SAME_FRAME = {{"KVPC_CCD", "scene=ramp noise=0 dark=0 bias=0"}};

// Redraw paints the frame that is on the screen again: "D" waits for it
// and deletes region 0, "s" saves.
TEST_F(ScriptRun, KeysWaitForARedrawOfTheSamePicture) {
    const RunResult r = run("key 'C'\nkey Enter\nkey 'R'\nkey 'D'\nkey 's'\n", {}, SAME_FRAME);
    ASSERT_EQ(r.status, 0) << r.err;
    const Record sample_1 = {1, 100, 300, 100, 100, 200, 2, 2};
    Record freed = sample_1;
    freed[0] = 0;
    freed[1] = 0;
    EXPECT_EQ(saved_track(), (std::vector<Record>{sample_1, freed})) << "region 0 deleted and saved";
}

// A second capture of the same scene draws the same picture: the Enter of
// its dialog and the Esc that leaves wait for each drawing in turn.
TEST_F(ScriptRun, KeysWaitForASecondCaptureOfTheSameFrame) {
    const RunResult r = run("key 'C'\nkey Enter\nkey 'C'\nkey Enter\nscreenshot second.png\nkey Esc\n", {}, SAME_FRAME);
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot second = shot("second.png");
    ASSERT_TRUE(second.png.ok);
    EXPECT_EQ(second.at(471, 467), C_FACE) << "Redraw offered: the second frame is there";
}

// The frames KVPC_FRAMES got, by name.
std::set<std::string> frames_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// The sample with another Exposure (milliseconds), the value the capture's
// dialog offers.
std::string cfg_with_exposure(const std::string& ms) {
    std::string text = read_file(source_path("data/IMAGE.CFG.txt"));
    const std::string entry = "entry \"Exposure\"         u32 100";
    const size_t at = text.find(entry);
    if (at == std::string::npos) return "";
    text.replace(at, entry.size(), "entry \"Exposure\"         u32 " + ms);
    return text;
}

class ClockRun : public ConfigRun, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        ConfigRun::SetUp();
        deadline_s = 120;
        std::filesystem::create_directory(folder / "frames");
    }
    RunResult run_clocked(const std::string& script) {
        return run(script, {}, {{"KVPC_CLOCK", GetParam()}, {"KVPC_FRAMES", "frames"}, {"KVPC_BOARD_LOG", "board.log"}});
    }
};

// Esc 300 ms into a 1000 ms exposure: the capture gives up and the shutter
// list takes the board over before a word is read, under either clock: no
// frame.
TEST_P(ClockRun, EscDuringAnExposureLeavesNoFrame) {
    const RunResult r = run_clocked("key 'C'\ntype 1000\nkey Enter\nafter 300 key Esc\nscreenshot aborted.png\nkey Esc\n");
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frames_in(folder / "frames"), std::set<std::string>{});
    EXPECT_NE(read_file(folder / "board.log").find("+9 9E"), std::string::npos) << "the capture list ran";
    EXPECT_TRUE(shot("aborted.png").png.ok);
}

// An untimed Esc waits for the capture (the program polls a board at work):
// the frame is taken whole under either clock, then Esc leaves.
TEST_P(ClockRun, PlainEscWaitsForTheFrame) {
    const RunResult r = run_clocked("key 'C'\ntype 300\nkey Enter\nkey Esc\n");
    ASSERT_FALSE(r.timed_out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frames_in(folder / "frames"), std::set<std::string>{"frame-0001.fits"});
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockRun, ::testing::Values("virtual", "real"),
                         [](const auto& info) { return std::string(info.param); });

// A day's wait, then Esc 300 ms into the longest exposure the file holds
// (49.7 days): in virtual time neither takes wall time, and the Esc
// reaches the exposure.
TEST_F(ScriptRun, LongWaitsTakeNoWallTime) {
    deadline_s = 60;
    const std::string text = cfg_with_exposure("4294967295");
    ASSERT_FALSE(text.empty());
    make_cfg(text);
    std::filesystem::create_directory(folder / "frames");
    const RunResult r = run("wait 86400000\nkey 'C'\nkey Enter\nafter 300 key Esc\nscreenshot aborted.png\nkey Esc\n", {},
                            {{"KVPC_FRAMES", "frames"}, {"KVPC_BOARD_LOG", "board.log"}});
    ASSERT_FALSE(r.timed_out) << "a wait that took wall time";
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frames_in(folder / "frames"), std::set<std::string>{});
    EXPECT_NE(read_file(folder / "board.log").find("+9 9E"), std::string::npos) << "the capture list ran";
}

}  // namespace
}  // namespace kvtest
