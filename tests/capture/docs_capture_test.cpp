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
