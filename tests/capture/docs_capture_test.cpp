// The pictures of the image commands in docs/, at 640 x 480 with the
// sample IMAGE.CFG and the emulated star field: a captured frame behind the
// two regions with the grey-level bar under it, and the field editor open
// over that frame on the second region. With KVCAM_UPDATE_DOCS=1 they are
// written into docs/, else into the build tree.
#include <cstdlib>
#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

std::string picture_path(const std::string& name) {
    const char* update = std::getenv("KVCAM_UPDATE_DOCS");
    return update && *update == '1' ? source_path("docs/" + name) : build_path("tests/" + name);
}

using DocsPicture = ConfigRun;

TEST_F(DocsPicture, CapturedStarFieldAndTheFieldEditorOverIt) {
    const std::string frame = picture_path("capture_star_field_640.png");
    const std::string editor = picture_path("field_editor_over_frame_640.png");
    fs::remove(frame);
    fs::remove(editor);
    const RunResult r = run("key 'C'\ntype 500\nkey Enter\nmove 600 300\nscreenshot " + frame +
                            "\nkey Down\nkey 'E'\nscreenshot " + editor + "\nkey 'C'\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot f{read_palette_png(frame)}, e{read_palette_png(editor)};
    ASSERT_TRUE(f.png.ok) << frame;
    ASSERT_TRUE(e.png.ok) << editor;
    EXPECT_TRUE(f.row_is(18, 114, 525, C_RED)) << "region 0, current";
    EXPECT_TRUE(f.row_is(259, 194, 354, C_BLUE)) << "region 1";
    EXPECT_LT(f.at(300, 240), 64) << "the frame behind them";
    EXPECT_EQ(f.at(300, 446), 28) << "the bar's ramp: trunc(220 x 63 / 478)";
    EXPECT_TRUE(e.row_is(18, 114, 525, C_BLUE));
    EXPECT_TRUE(e.row_is(259, 194, 354, C_RED)) << "region 1, current";
    EXPECT_EQ(e.at(194, 400), C_BLACK) << "the editor's frame";
    EXPECT_LT(e.at(300, 240), 64) << "over the frame";
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// The capture's box in docs/, at 640 x 480 with the sample IMAGE.CFG: a
// minute and a half into an exposure of ten minutes ("9 min left"), and part-way
// through the readout of the 512 x 512 frame (per cent of its words). The
// box lies where the exposure dialog was, in its colours; it differs
// between the two, and the frame comes on the screen once it has gone.
TEST_F(DocsPicture, TheCaptureBoxWhileItExposesAndReadsOut) {
    const std::string exposing = picture_path("capture_exposing_640.png");
    const std::string reading = picture_path("capture_reading_out_640.png");
    fs::remove(exposing);
    fs::remove(reading);
    const RunResult r = run("key 'C'\ntype 600000\nkey Enter\nafter 90000 screenshot " + exposing +
                            "\nafter 510300 screenshot " + reading + "\nscreenshot after.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot e{read_palette_png(exposing)}, o{read_palette_png(reading)}, after = shot("after.png");
    ASSERT_TRUE(e.png.ok) << exposing;
    ASSERT_TRUE(o.png.ok) << reading;
    ASSERT_TRUE(after.png.ok);
    // The box: x from 0.17 and y from 0.55 of the screen, as wide as its
    // longest text and two cells high.
    const Rect box = {109, 263, 109 + 40 * 8 - 1, 263 + 2 * 13 - 1};
    std::vector<uint8_t> texts[2];
    int k = 0;
    for (const Shot* s : {&e, &o}) {
        int frame = 0, face = 0, text = 0, other = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const int c = s->at(x, y);
                frame += c == C_BLUE, face += c == C_FACE, text += c == C_BLACK;
                other += c != C_BLUE && c != C_FACE && c != C_BLACK;
                texts[k].push_back(static_cast<uint8_t>(c));
            }
        EXPECT_EQ(other, 0) << "box " << k << ": pixels not of the box";
        EXPECT_GT(frame, 0);
        EXPECT_GT(text, 0);
        EXPECT_GT(face, frame + text);
        ++k;
    }
    EXPECT_NE(texts[0], texts[1]) << "the readout says how far it is";
    EXPECT_LT(after.at(300, 270), 64) << "the frame where the box was";
}

}  // namespace
}  // namespace kvtest
