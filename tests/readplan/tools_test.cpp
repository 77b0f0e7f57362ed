// Our own tools speak alike: -h and --help give the usage on standard
// output with status 0, a mistake on the command line the usage on
// standard error with status 2, and an error names the file and the reason.
#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"

namespace kvtest {
namespace {

// Runs the command-line tools as separate programs and checks their exit status and both output
// streams. Two tables feed two parameterized tests: one for help and usage mistakes, one for runs
// that fail on a file. Each test starts the tool through run_program with its state kept in a
// temporary folder, then compares what comes back with the row. The failure test first puts the
// input files in that folder, since the rows name them by relative paths.
struct UsageCase {
    std::string program;
    std::vector<std::string> args;
    int status;  // 0: help on standard output; 2: a mistake, usage on standard error
};

// GoogleTest finds this by argument-dependent lookup and prints the program instead of the
// struct's raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.program; }

class ToolUsage : public ::testing::TestWithParam<UsageCase> {
protected:
    // The fixture is built anew for each row, so no state carries over from one run to the next.
    TempDir folder;
};

TEST_P(ToolUsage, HelpOnStandardOutputMistakesOnStandardError) {
    const UsageCase& c = GetParam();
    const RunResult r = run_program(c.program, c.args, {{"KVPC_STATE", (folder / "state").string()}}, folder.str());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // The expected status picks the stream: with 0 the usage must be in r.out and r.err must be
    // empty, with 2 the other way round.
    const std::string& usage = c.status == 0 ? r.out : r.err;
    const std::string& quiet = c.status == 0 ? r.err : r.out;
    EXPECT_NE(usage.find("usage: " + c.program + " "), std::string::npos) << usage;
    EXPECT_EQ(quiet, "");
}

// The mistakes include an option without its value, an empty value and one file too many. In the
// last row -h still wins after a file name, though no IMAGE.CFG exists in the folder.
const UsageCase USAGE[] = {
    {"emsfile", {"-h"}, 0},          {"emsfile", {"--help"}, 0},         {"emsfile", {}, 2},
    {"emsfile", {"frob", "x"}, 2},   {"blocktool", {"-h"}, 0},           {"blocktool", {"--help"}, 0},
    {"blocktool", {}, 2},            {"blocktool", {"make", "a"}, 2},    {"readplan", {"-h"}, 0},
    {"readplan", {"--help"}, 0},     {"readplan", {"-x"}, 2},            {"readplan", {"-c"}, 2},
    {"readplan", {"-p", ""}, 2},     {"readplan", {"a.cfg", "b.cfg"}, 2}, {"readplan", {"IMAGE.CFG", "-h"}, 0},
};

// Programs repeat, so the index keeps the test names unique: the first blocktool row becomes
// blocktool_4.
INSTANTIATE_TEST_SUITE_P(Tools, ToolUsage, ::testing::ValuesIn(USAGE), [](const auto& info) {
    return info.param.program + "_" + std::to_string(info.index);
});

// Errors name the file and why, with a status that is not 0.
struct ErrorCase {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    // When empty, no IMAGE.CFG is written and the check that it is unchanged is skipped.
    std::string file_text;  // IMAGE.CFG as text; "junk" for bytes that are no block file
    int status;
    // Each is looked for as a substring, in no particular order.
    std::vector<std::string> said;  // on standard error
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ToolError : public ::testing::TestWithParam<ErrorCase> {
protected:
    TempDir folder;
};

// Has no Track table; rows append their own, wrapped in std::string because two character arrays
// cannot be added.
const char SMALL[] =
    "entry \"Serial_size\" u16 64\nentry \"Parallel_size\" u16 64\nentry \"A/D_rate\" u8 2\n"
    "entry \"A/D_bits\" u8 16\n";

TEST_P(ToolError, NamesTheFileAndTheReason) {
    const ErrorCase& c = GetParam();
    if (c.file_text == "junk") {
        write_file(folder / "IMAGE.CFG", "this is no block file\n");
    } else if (!c.file_text.empty()) {
        ASSERT_TRUE(write_cfg(folder / "IMAGE.CFG", c.file_text));
    }
    write_file(folder / "a-file", "x");
    // Read back after writing, so the later comparison is between bytes on disk, not with
    // file_text.
    const std::string before = c.file_text.empty() ? "" : read_file(folder / "IMAGE.CFG");
    const RunResult r = run_program(c.program, c.args,
                                    {{"KVPC_STATE", (folder / "state").string()}, {"KVPC_CLOCK", "virtual"},
                                     {"KVPC_CCD", "size=64x64"}},
                                    folder.str());
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\nin\n" << r.err;
    if (!c.file_text.empty()) {
        // This matters most for the row whose -p names IMAGE.CFG itself as the picture.
        EXPECT_EQ(read_file(folder / "IMAGE.CFG"), before) << "the configuration is left alone";
    }
}

// readplan's status tells the stage: 22 for a configuration it cannot read, 23 for a Track table
// lacking a field, 24 for output it cannot write. The 24 rows carry a full Track record, so the
// run gets as far as the output.
const ErrorCase ERRORS[] = {
    {"emsfile_missing_file", "emsfile", {"load", "nope.cfg"}, "", 1, {"nope.cfg", "No such file"}},
    {"blocktool_missing_file", "blocktool", {"dump", "nope.cfg"}, "", 1, {"nope.cfg", "No such file"}},
    {"readplan_missing_file", "readplan", {"nope.cfg"}, "", 22,
     {"readplan: nope.cfg: cannot read it: No such file", "status 22: Unable to open config file."}},
    {"readplan_no_block_file", "readplan", {}, "junk", 22, {"readplan: IMAGE.CFG: it is no block file"}},
    {"readplan_a_folder", "readplan", {"state"}, "", 22, {"readplan: state: cannot read it: it is a folder"}},
    {"readplan_track_without_a_field", "readplan", {},
     cfg(std::string(SMALL) + "entry \"Track\" table\n  field \"Active\" u8 1\n  record 1\n"), 23,
     {"readplan: IMAGE.CFG: its Track table lacks one of the fields", "status 23: Can't find field pointer."}},
    {"readplan_capture_into_a_file", "readplan", {"-c", "a-file"},
     cfg(std::string(SMALL) + track({{1, 8, 0, 8, 0, 8, 1, 1}})), 24, {"readplan: cannot write a-file: it is not a folder"}},
    {"readplan_picture_over_the_configuration", "readplan", {"-p", "IMAGE.CFG"},
     cfg(std::string(SMALL) + track({{1, 8, 0, 8, 0, 8, 1, 1}})), 24, {"readplan: cannot write IMAGE.CFG: "}},
    {"readplan_picture_into_a_missing_folder", "readplan", {"-p", "no/plan.png"},
     cfg(std::string(SMALL) + track({{1, 8, 0, 8, 0, 8, 1, 1}})), 24, {"readplan: cannot write no/plan.png: "}},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolError, ::testing::ValuesIn(ERRORS),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kvtest
