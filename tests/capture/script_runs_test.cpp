// Input scripts against the capture and the image display of the built
// config: a line goes in only once a drawing is over, even a drawing that
// paints the very pixels that are already there (a Redraw of the same
// frame, a second capture of the same scene), as a person would wait for
// the screen before pressing the next key.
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

}  // namespace
}  // namespace kvtest
