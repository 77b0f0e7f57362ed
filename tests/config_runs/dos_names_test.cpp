// DOS names know no case: config finds its IMAGE.CFG under any case, as a
// copy tool may have written it, loads it and saves into it; two files
// that differ only in case make the name ambiguous, said on standard
// error, and neither is touched.
#include <cctype>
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

// Our tools find a block file's name as the other programs do: the one
// file of another case is read and replaced where it is (a file made
// beside it would leave the name ambiguous for every program), and of two
// such files neither is touched.
struct ToolCase {
    const char* program;
    std::vector<std::string> args;
    int status;     // with image.cfg alone
    int ambiguous;  // with image.cfg and Image.Cfg
};

const ToolCase TOOL_CASES[] = {
    {"emsfile", {"load", "IMAGE.CFG"}, 0, 1},
    {"emsfile", {"save", "IMAGE.CFG"}, 0, 1},  // of the pseudo-file IMAGE, loaded from elsewhere
    {"blocktool", {"dump", "IMAGE.CFG"}, 0, 1},
    {"blocktool", {"make", "text", "IMAGE.CFG"}, 0, 1},
    {"readplan", {"IMAGE.CFG"}, 0, 22},
};

class DosNamesOfTools : public ConfigRun, public ::testing::WithParamInterface<ToolCase> {
protected:
    RunResult tool(const ToolCase& c) {
        const std::map<std::string, std::string> env = {{"KVPC_STATE", (folder / "state").string()},
                                                        {"KVPC_CLOCK", "virtual"}};
        fs::create_directory(folder / "elsewhere");
        fs::copy_file(folder / "image.cfg", folder / "elsewhere" / "IMAGE.CFG");
        write_file(folder / "text", read_file(source_path("data/IMAGE.CFG.txt")));
        if (c.args[0] == "save") {
            EXPECT_EQ(run_program("emsfile", {"load", "elsewhere/IMAGE.CFG"}, env, folder.str()).status, 0);
        }
        RunResult r = run_program(c.program, c.args, env, folder.str());
        run_program("emsfile", {"free", "IMAGE"}, env, folder.str());
        return r;
    }
};

TEST_P(DosNamesOfTools, TakeTheFileOfAnotherCase) {
    const ToolCase& c = GetParam();
    fs::rename(folder / "IMAGE.CFG", folder / "image.cfg");
    const std::string before = read_file(folder / "image.cfg");
    const RunResult r = tool(c);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(folder / "image.cfg"), before) << "the same bytes read or written back";
    std::vector<std::string> files = entries(folder.path());
    EXPECT_EQ(std::count(files.begin(), files.end(), "IMAGE.CFG"), 0) << "no second file made beside it";
}

TEST_P(DosNamesOfTools, LeaveAnAmbiguousNameAlone) {
    const ToolCase& c = GetParam();
    fs::rename(folder / "IMAGE.CFG", folder / "image.cfg");
    fs::copy_file(folder / "image.cfg", folder / "Image.Cfg");
    const std::string before = read_file(folder / "image.cfg");
    const RunResult r = tool(c);
    EXPECT_EQ(r.status, c.ambiguous) << r.out << r.err;
    EXPECT_NE(r.err.find("ambiguous: 'Image.Cfg' and 'image.cfg' match it ignoring case"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(folder / "image.cfg"), before);
    EXPECT_EQ(read_file(folder / "Image.Cfg"), before);
    std::vector<std::string> files = entries(folder.path());
    EXPECT_EQ(std::count(files.begin(), files.end(), "IMAGE.CFG"), 0) << "nothing made";
}

INSTANTIATE_TEST_SUITE_P(Tools, DosNamesOfTools, ::testing::ValuesIn(TOOL_CASES),
                         [](const ::testing::TestParamInfo<ToolCase>& i) {
                             std::string name = std::string(i.param.program) + "_" + i.param.args[0];
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace kvtest
