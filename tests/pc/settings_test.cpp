#include <gtest/gtest.h>

#include <filesystem>

#include "pc/settings.h"
#include "tests/support/machine_test.h"
#include "tests/support/case_name.h"

namespace {

struct BadValue {
    const char* name;
    const char* value;
};

void PrintTo(const BadValue& b, std::ostream* os) { *os << b.name << "='" << b.value << "'"; }

// As a user meets it: the program does not start, standard output stays
// empty, and standard error has one line that names the variable.
void expect_stopped_at_start(const BadValue& bad) {
    kvtest::TempDir dir;
    std::map<std::string, std::string> env = {{"KVPC_STATE", (dir / "state").string()}};
    env[bad.name] = bad.value;
    kvtest::RunResult r = kvtest::run_program("emsinfo", {}, env, dir.str());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string("kvpc: ") + bad.name + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

class BadSetting : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadSetting, IsReportedByName) {
    pc::Settings s;
    std::string error;
    EXPECT_FALSE(pc::parse_settings({{GetParam().name, GetParam().value}}, s, error));
    EXPECT_EQ(error.rfind(GetParam().name, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariable, BadSetting,
    ::testing::Values(BadValue{"KVPC_DISPLAY", "tv"}, BadValue{"KVPC_SCALE", "5"},
                      BadValue{"KVPC_SCALE", "0"}, BadValue{"KVPC_VIDEO", "cga"},
                      BadValue{"KVPC_MOUSE", "yes"}, BadValue{"KVPC_START_MODE", "0x13"},
                      BadValue{"KVPC_START_MODE", "fish"}, BadValue{"KVPC_STATE", ""},
                      BadValue{"KVPC_STATE", "/dev/null"},
                      BadValue{"KVPC_EMS", "4"}, BadValue{"KVPC_EMS_PAGES", "3"},
                      BadValue{"KVPC_EMS_PAGES", "2049"}, BadValue{"KVPC_BOARD", "0x220x"},
                      BadValue{"KVPC_BOARD_FAULT", "fire"}, BadValue{"KVPC_BOARD_FAULT", "overflow:"},
                      BadValue{"KVPC_BOARD_FAULT", "overflow:-1"},
                      BadValue{"KVPC_BOARD_FAULT", "overflow:0"}, BadValue{"KVPC_BOARD_FAULT", "overflow:2k"},
                      BadValue{"KVPC_BOARD_FAULT", "stuck:5"}, BadValue{"KVPC_BOARD_LOG", ""},
                      BadValue{"KVPC_CCD", "size=512"}, BadValue{"KVPC_CCD", "colour=red"},
                      BadValue{"KVPC_CCD", "scene=/no/such/file.png"},
                      BadValue{"KVPC_CCD", "scene=/dev/null"}, BadValue{"KVPC_FRAMES", ""},
                      BadValue{"KVPC_FRAMES", "/dev/null"}, BadValue{"KVPC_FRAMES", "/no/such/frames"},
                      BadValue{"KVPC_CLOCK", "fast"}, BadValue{"KVPC_INPUT", "/no/such/script"},
                      BadValue{"KVPC_SCREENSHOT", ""},
                      // Odd values: numbers are decimal, no sign, blank or 0x;
                      // paths must name what they are for.
                      BadValue{"KVPC_EMS_PAGES", "0x10"}, BadValue{"KVPC_EMS_PAGES", " 16"},
                      BadValue{"KVPC_EMS_PAGES", "+16"}, BadValue{"KVPC_EMS_PAGES", "16 "},
                      BadValue{"KVPC_SCALE", "-1"}, BadValue{"KVPC_CCD", "size=0x200x512"},
                      BadValue{"KVPC_INPUT", "/"}, BadValue{"KVPC_STATE", "/proc/kvpc/state"},
                      BadValue{"KVPC_SCREENSHOT", "/no/such/folder/end.png"},
                      BadValue{"KVPC_SCREENSHOT", "/"},
                      // Values the machine could not use as asked: a bias
                      // beyond any A/D range, a board on the video adapter's
                      // ports, a frames folder nobody may write in.
                      BadValue{"KVPC_CCD", "bias=65536"}, BadValue{"KVPC_BOARD", "0x3C0"},
                      BadValue{"KVPC_BOARD", "0x3B1"}, BadValue{"KVPC_BOARD", "0x3DF"},
                      BadValue{"KVPC_FRAMES", "/proc/self"}, BadValue{"KVPC_FRAMES", "/proc/self/frames"},
                      // A screenshot that would not replace a file: a device,
                      // a file nobody may write.
                      BadValue{"KVPC_SCREENSHOT", "/dev/null"}, BadValue{"KVPC_SCREENSHOT", "/proc/version"}),
    [](const auto& info) {
        const std::string value = info.param.value;
        const std::string words = value.empty() ? "empty" : value == "/" ? "root" : kvtest::spelled(value);
        return kvtest::case_name(std::string(info.param.name).substr(5) + " " + words);
    });

// Values only the machine's start can judge: the program still does not
// start, and says which setting.
class BadAtStart : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadAtStart, StopsTheProgramWithStatus2) { expect_stopped_at_start(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Devices, BadAtStart,
                         // An endless script is read no further than a script can be long.
                         ::testing::Values(BadValue{"KVPC_INPUT", "/dev/zero"},
                                           BadValue{"KVPC_BOARD_LOG", "/no/such/folder/board.log"}),
                         [](const auto& info) {
                             return kvtest::case_name(std::string(info.param.name).substr(5) + " " + info.param.value);
                         });

TEST_P(BadSetting, StopsTheProgramWithStatus2) { expect_stopped_at_start(GetParam()); }

// A misspelt name would leave its setting at the default unseen: the start
// names it on standard error, and the program runs on as it would without it.
TEST(Settings, NamesThatAreNoSettingAreSaidAndIgnored) {
    kvtest::TempDir dir;
    kvtest::RunResult r = kvtest::run_program(
        "emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_SATE", "other"}, {"KVPC_EMS_PAGE", "16"}},
        dir.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "kvpc: KVPC_EMS_PAGE, KVPC_SATE: not a setting of this machine, ignored\n");
    kvtest::RunResult plain =
        kvtest::run_program("emsinfo", {}, {{"KVPC_STATE", (dir / "state").string()}}, dir.str());
    EXPECT_EQ(r.out, plain.out);
    EXPECT_FALSE(std::filesystem::exists(dir / "other"));
}

TEST(Settings, RelativePathsAreTakenFromTheCurrentFolder) {
    kvtest::TempDir dir;
    std::filesystem::create_directory(dir / "shots");
    kvtest::RunResult r = kvtest::run_program(
        "emsinfo", {}, {{"KVPC_STATE", "state"}, {"KVPC_SCREENSHOT", "shots/end.png"}}, dir.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "state"));
    EXPECT_EQ(kvtest::read_file(dir / "shots" / "end.png").substr(1, 3), "PNG");
}

// The overflow fault strikes after a half-full block, or after the words
// asked for.
TEST(Settings, OverflowFaultTakesTheWordsBeforeIt) {
    const struct {
        const char* value;
        unsigned long after;
    } cases[] = {{"overflow", 2048}, {"overflow:1", 1}, {"overflow:20000", 20000}, {"overflow:2147483647", 2147483647}};
    for (const auto& c : cases) {
        pc::Settings s;
        std::string error;
        ASSERT_TRUE(pc::parse_settings({{"KVPC_BOARD_FAULT", c.value}}, s, error)) << error;
        EXPECT_EQ(s.board_fault, pc::BoardFault::overflow) << c.value;
        EXPECT_EQ(s.board_overflow_after, c.after) << c.value;
    }
}

// A leading zero is not octal; ports and modes may be written in hex.
TEST(Settings, NumbersAreDecimalUnlessWrittenInHex) {
    pc::Settings s;
    std::string error;
    ASSERT_TRUE(pc::parse_settings({{"KVPC_EMS_PAGES", "016"}, {"KVPC_CCD", "size=0512x0100 prescan=010 seed=08"},
                                    {"KVPC_BOARD", "0300"}, {"KVPC_START_MODE", "0x2E"}, {"KVPC_SCALE", "02"}},
                                   s, error))
        << error;
    EXPECT_EQ(s.ems_pages, 16);
    EXPECT_EQ(s.ccd.width, 512);
    EXPECT_EQ(s.ccd.height, 100);
    EXPECT_EQ(s.ccd.prescan, 10);
    EXPECT_EQ(s.ccd.seed, 8u);
    EXPECT_EQ(s.board_base, 300);
    EXPECT_EQ(s.start_mode, 0x2E);
    EXPECT_EQ(s.scale, 2);
    ASSERT_TRUE(pc::parse_settings({{"KVPC_BOARD", "0x220"}, {"KVPC_START_MODE", "46"}}, s, error)) << error;
    EXPECT_EQ(s.board_base, 0x220);
    EXPECT_EQ(s.start_mode, 0x2E);
}

// A state folder that is not there yet is made, with the folders above it,
// each private to the user, and EMS is on.
TEST(Settings, StateFolderIsMadePrivate) {
    kvtest::TempDir dir;
    kvtest::RunResult r = kvtest::run_program("emsinfo", {}, {{"KVPC_STATE", "a/b/state"}}, dir.str());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("LIM/EMS version"), std::string::npos) << r.out;
    for (const char* folder : {"a", "a/b", "a/b/state"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::is_directory(dir / folder));
        EXPECT_EQ(std::filesystem::status(dir / folder).permissions(), std::filesystem::perms::owner_all);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "a/b/state/ems.store"));
}

TEST(Settings, DefaultsAndValues) {
    pc::Settings s;
    std::string error;
    ASSERT_TRUE(pc::parse_settings({{"KVPC_DISPLAY", "none"}}, s, error)) << error;
    EXPECT_EQ(s.video, pc::Video::tseng);
    EXPECT_EQ(s.ems_version, 0x40);
    EXPECT_EQ(s.ems_pages, 2048);
    EXPECT_EQ(s.board_base, 0x220);
    EXPECT_EQ(s.start_mode, 3);
    EXPECT_EQ(s.clock, pc::ClockKind::real);
    EXPECT_EQ(s.ccd.width, 512);
    EXPECT_EQ(s.ccd.prescan, 10);

    ASSERT_TRUE(pc::parse_settings({{"KVPC_VIDEO", "trident"}, {"KVPC_START_MODE", "0x62"},
                                    {"KVPC_EMS", "3.2"}, {"KVPC_BOARD", "none"},
                                    {"KVPC_CCD", "size=1024x256 scene=flat:300 gain=1.5"}},
                                   s, error))
        << error;
    EXPECT_EQ(s.start_mode, 0x62);
    EXPECT_EQ(s.ems_version, 0x32);
    EXPECT_EQ(s.board_base, -1);
    EXPECT_EQ(s.ccd.width, 1024);
    EXPECT_EQ(s.ccd.height, 256);
    EXPECT_EQ(s.ccd.scene, "flat:300");
    EXPECT_DOUBLE_EQ(s.ccd.gain, 1.5);

    // The edges: a board right beside the adapter's ports, or on them with no
    // adapter; the largest bias.
    for (auto [video, board] : {std::pair{"tseng", "0x3B0"}, {"tseng", "0x3E0"}, {"none", "0x3C0"}}) {
        ASSERT_TRUE(pc::parse_settings({{"KVPC_VIDEO", video}, {"KVPC_BOARD", board}, {"KVPC_CCD", "bias=65535"}},
                                       s, error))
            << error;
        EXPECT_EQ(s.board_base, std::stoi(board, nullptr, 16));
        EXPECT_EQ(s.ccd.bias, 65535);
    }
}

}  // namespace
