// DOS names know no case: config finds its IMAGE.CFG under any case, as a
// copy tool may have written it, loads it and saves into it; two files
// that differ only in case make the name ambiguous, said on standard
// error, and neither is touched.
#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

const Record SAMPLE_0 = {1, 256, 0, 256, 0, 512, 1, 1};
const Record SAMPLE_1 = {1, 100, 300, 100, 100, 200, 2, 2};
const Record BAND_REGION = {1, 63, 437, 63, 44, 312, 1, 1};  // drag 150 370 400 420

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using DosNames = ConfigRun;

TEST_F(DosNames, ConfigLoadsAndSavesImageCfgInAnyCase) {
    fs::rename(folder / "IMAGE.CFG", folder / "image.cfg");
    const RunResult r = run("screenshot loaded.png\ndrag 150 370 400 420\nkey 'a'\nkey 's'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Shot loaded = shot("loaded.png");
    ASSERT_TRUE(loaded.png.ok);
    EXPECT_TRUE(loaded.row_is(259, 194, 354, C_BLUE)) << "the sample's region 1 is shown";
    EXPECT_EQ(read_track(folder / "image.cfg"), (std::vector<Record>{SAMPLE_0, SAMPLE_1, BAND_REGION}));
    EXPECT_FALSE(fs::exists(folder / "IMAGE.CFG")) << "saved into the file it loaded";
}

TEST_F(DosNames, TwoNamesDifferingInCaseAreAmbiguous) {
    fs::rename(folder / "IMAGE.CFG", folder / "image.cfg");
    fs::copy_file(folder / "image.cfg", folder / "Image.Cfg");
    const std::string before = read_file(folder / "image.cfg");
    const RunResult r = run("key 's'\nkey Enter\n");
    EXPECT_NE(r.err.find("kvpc: IMAGE.CFG is ambiguous: 'Image.Cfg' and 'image.cfg' match it ignoring case"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 22) << "Save finds no file to open";
    EXPECT_EQ(read_file(folder / "image.cfg"), before);
    EXPECT_EQ(read_file(folder / "Image.Cfg"), before);
    std::vector<std::string> files = entries(folder.path());
    EXPECT_EQ(std::count(files.begin(), files.end(), "IMAGE.CFG"), 0) << "nothing made";
}

}  // namespace
}  // namespace kvtest
