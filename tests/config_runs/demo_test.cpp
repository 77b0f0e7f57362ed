// make demo without a display: scripts/demo runs config headless from
// data/demo_config.txt on a copy of the sample, which ends with a third
// region saved (its serial binning set to 2 in the field editor after a
// frame was captured and redrawn) and the screenshots and IMAGE.CFG where
// it says.
#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

TEST(Demo, HeadlessRunSavesTheBandAsARegion) {
    TempDir build;
    fs::create_directory_symlink(fs::path(bin_path("config")).parent_path(), build / "bin");
    fs::copy_file(build_path("IMAGE.CFG"), build / "IMAGE.CFG");
    const RunResult r = run_program(source_path("scripts/demo"), {build.str()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const fs::path demo = build / "demo";
    for (const char* name : {"demo-band.png", "demo-capture.png", "demo-redraw.png", "demo-field-editor.png"}) {
        EXPECT_TRUE(read_palette_png((demo / name).string()).ok) << name;
        EXPECT_NE(r.out.find((demo / name).string()), std::string::npos) << name << " named\n" << r.out;
    }
    EXPECT_NE(r.out.find((demo / "IMAGE.CFG").string()), std::string::npos) << r.out;
    const auto saved = read_track(demo / "IMAGE.CFG");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2], (Record{1, 63, 437, 63, 44, 312, 2, 1}));
    // The captured frame, then brighter after the high marker came down.
    const PalettePng capture = read_palette_png((demo / "demo-capture.png").string());
    const PalettePng redraw = read_palette_png((demo / "demo-redraw.png").string());
    ASSERT_TRUE(capture.ok && redraw.ok);
    long lighter = 0, darker = 0;
    for (int y = 30; y < 420; ++y)
        for (int x = 120; x < 520; ++x) {
            const size_t at = static_cast<size_t>(y) * capture.width + x;
            if (capture.pixels[at] >= 64 || redraw.pixels[at] >= 64) continue;
            lighter += redraw.pixels[at] > capture.pixels[at];
            darker += redraw.pixels[at] < capture.pixels[at];
        }
    EXPECT_GT(lighter, 10000);
    EXPECT_EQ(darker, 0);
    EXPECT_EQ(read_track(build / "IMAGE.CFG").size(), 2u) << "the sample is left as it was";
}

}  // namespace
}  // namespace kvtest
