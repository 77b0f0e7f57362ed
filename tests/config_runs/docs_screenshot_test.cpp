// The pictures of the edit screen in docs/: at 640 x 480 with the sample
// IMAGE.CFG (serial register at the top), and at 1024 x 768 (-h) with the
// CCD turned (CCD_orient 5: serial axis drawn vertically, register on the
// left edge, amplifier bottom left), two regions each, the second current.
// With KVCAM_UPDATE_DOCS=1 they are written into docs/, else into the build
// tree.
#include <cstdlib>
#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

struct DocShot {
    const char* name;
    std::vector<std::string> args;
    int orient;
    const char* mouse;  // where the cross is left, off the image
    Rect image;         // image_rect
    Rect bar;           // the orientation indicator
};

void PrintTo(const DocShot& d, std::ostream* os) { *os << d.name; }

class DocsPicture : public ConfigRun, public ::testing::WithParamInterface<DocShot> {};

TEST_P(DocsPicture, EditScreenWithTwoRegions) {
    const DocShot& d = GetParam();
    const char* update = std::getenv("KVCAM_UPDATE_DOCS");
    const std::string path = update && *update == '1' ? source_path(std::string("docs/") + d.name)
                                                       : build_path(std::string("tests/") + d.name);
    fs::remove(path);
    make_cfg(cfg(camera_blocks(512, 512, d.orient) + track({{1, 256, 0, 256, 0, 512, 1, 1},
                                                            {1, 100, 300, 100, 100, 200, 2, 2}})));
    const RunResult r =
        run(std::string("key Down\nmove ") + d.mouse + "\nscreenshot " + path + "\nkey Esc\n", d.args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot s{read_palette_png(path)};
    ASSERT_TRUE(s.png.ok) << path;
    EXPECT_EQ(s.bounds(C_RED, d.image).x0 >= 0, true) << "the current region";
    EXPECT_EQ(s.bounds(C_BLUE, d.image).x0 >= 0, true) << "the other one";
    EXPECT_EQ(s.at((d.bar.x0 + d.bar.x1) / 2, (d.bar.y0 + d.bar.y1) / 2), C_FACE) << "the indicator bar";
    EXPECT_EQ(s.bounds(C_BLACK, d.bar).x0 >= 0, true) << "its arrow head";
}

const DocShot DOC_SHOTS[] = {
    {"config_edit_640.png", {}, 0, "600 300", {114, 18, 525, 429}, {114, 0, 525, 12}},
    {"config_edit_1024.png", {"-h"}, 5, "980 400", {276, 102, 766, 592}, {246, 102, 266, 592}},
};

INSTANTIATE_TEST_SUITE_P(Docs, DocsPicture, ::testing::ValuesIn(DOC_SHOTS), [](const auto& info) {
    return std::string(info.param.args.empty() ? "at640" : "at1024");
});

}  // namespace
}  // namespace kvtest
