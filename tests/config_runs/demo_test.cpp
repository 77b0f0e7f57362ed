// make demo without a display: scripts/demo runs config headless from
// data/demo_config.txt on a copy of the sample, which ends with a third
// region saved and the screenshots and IMAGE.CFG where it says.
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
    for (const char* name : {"demo-band.png", "demo-select.png", "demo-config.png"}) {
        EXPECT_TRUE(read_palette_png((demo / name).string()).ok) << name;
        EXPECT_NE(r.out.find((demo / name).string()), std::string::npos) << name << " named\n" << r.out;
    }
    EXPECT_NE(r.out.find((demo / "IMAGE.CFG").string()), std::string::npos) << r.out;
    const auto saved = read_track(demo / "IMAGE.CFG");
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2], (Record{1, 63, 437, 63, 44, 312, 1, 1}));
    EXPECT_EQ(read_track(build / "IMAGE.CFG").size(), 2u) << "the sample is left as it was";
}

}  // namespace
}  // namespace kvtest
