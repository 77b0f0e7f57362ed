// cardinit: the echo lines, the usage and exit statuses as a user sees them,
// and the writes themselves as a board at the given base receives them.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pc/kv310/board.h"
#include "tests/support/fake_board.h"
#include "tests/support/machine_test.h"
#include "tools/cardinit/nvram_load.h"

namespace {

const char* const USAGE =
    "USAGE: cardinit -a NVRAM ADDR\n    Where:\n\t-a\tSelects Auto Address Mode\n"
    "\tNVRAM\tis the value to load into Non-volatile RAM (5 bits)\n"
    "\tADDR\tis the base address of the KV310 board\n";

struct EchoCase {
    const char* name;
    std::vector<std::string> args;
    std::string out;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// The ten lines for a base, the five NVRAM bits and the address mode value.
std::string lines(const char* control, const char* data, const char* bits, int mode) {
    std::string s = std::string("outp(") + control + ",10h);\n";
    for (int i = 0; i < 5; ++i) s += std::string("outp(") + data + "," + bits[i] + "h);\n";
    s += std::string("outp(") + data + "," + std::to_string(mode) + "h);\n";
    s += std::string("outp(") + data + ",0h);\n";
    s += std::string("outp(") + data + ",0h);\n";
    return s + "outp(" + control + ",0h);\n";
}

const EchoCase ECHO_CASES[] = {
    {"Nvram5At768", {"5", "768"},
     "outp(303h,10h);\noutp(307h,1h);\noutp(307h,0h);\noutp(307h,1h);\noutp(307h,0h);\noutp(307h,0h);\n"
     "outp(307h,1h);\noutp(307h,0h);\noutp(307h,0h);\noutp(303h,0h);\n"},
    {"Auto31At768", {"-a", "31", "768"}, lines("303h", "307h", "11111", 0)},
    {"AutoAlone", {"-a"}, lines("223h", "227h", "00000", 0)},
    {"UpperCaseAuto", {"5", "-A", "768"}, lines("303h", "307h", "10100", 0)},
    {"OnlyLow5Bits", {"37", "768"}, lines("303h", "307h", "10100", 1)},
    {"NvramAlone", {"5"}, lines("223h", "227h", "10100", 1)},
    {"ZeroNvramStillTakesFirst", {"0", "768"}, lines("303h", "307h", "00000", 1)},
    {"MinusFiveIsANumber", {"-5", "768"}, lines("303h", "307h", "11011", 1)},
    {"LaterNumbersAreAddr", {"5", "768", "800"}, lines("323h", "327h", "10100", 1)},
    {"DecimalOnly", {" \t6x", "0x300"}, lines("3h", "7h", "01100", 1)},
    {"BaseWrapsAt16Bits", {"1", "65534"}, lines("1h", "5h", "10000", 1)},
};

class Echo : public ::testing::TestWithParam<EchoCase> {
protected:
    kvtest::TempDir state;
};

TEST_P(Echo, LinesAndStatus) {
    const auto r = kvtest::run_program("cardinit", GetParam().args, {{"KVPC_STATE", state.str()}});
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Echo, ::testing::ValuesIn(ECHO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cardinit, UsageWithoutArguments) {
    kvtest::TempDir state;
    const auto r = kvtest::run_program("cardinit", {}, {{"KVPC_STATE", state.str()}});
    EXPECT_EQ(r.out, USAGE);
    EXPECT_EQ(r.status, 1);
}

class Writes : public kvtest::MachineTest {};

// The board at the given base gets the ten writes in order, each value as
// echoed; control first and last.
TEST_F(Writes, ReachTheBoardInOrder) {
    power(0);
    kvtest::FakeBoard board(0x300);
    const char* argv[] = {"cardinit", "-a", "13", "768"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(cardinit_run(4, const_cast<char**>(argv)), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(board.writes, (std::vector<std::pair<int, int>>{
                                {3, 0x10}, {7, 1}, {7, 0}, {7, 1}, {7, 1}, {7, 0}, {7, 0}, {7, 0}, {7, 0}, {3, 0}}));
}

TEST_F(Writes, NothingWithoutArguments) {
    power(0);
    kvtest::FakeBoard board(0x220);
    const char* argv[] = {"cardinit"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(cardinit_run(1, const_cast<char**>(argv)), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), USAGE);
    EXPECT_TRUE(board.writes.empty());
}

// cardinit against kvpc's KV310: the board log of its writes, and the
// NVRAM and address mode the board holds for the programs after it.
class OnTheBoard : public kvtest::MachineTest {
protected:
    kvtest::RunResult run(const std::vector<std::string>& args, const std::string& base = "0x300") {
        return kvtest::run_program("cardinit", args,
                                   {{"KVPC_STATE", state.str()}, {"KVPC_BOARD", base},
                                    {"KVPC_BOARD_LOG", (dir / "board.log").string()}});
    }
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        std::istringstream in(kvtest::read_file(dir / "board.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // What a later program finds on the board at 0x300: NVRAM, address mode.
    std::pair<int, int> held() {
        power(pc::PIECE_BOARD, [](pc::Settings& s) { s.board_base = 0x300; });
        std::pair<int, int> got = {pc::kv310::board_nvram(), pc::kv310::board_address_mode()};
        pc::power_off();
        return got;
    }
    kvtest::TempDir dir;
};

TEST_F(OnTheBoard, WritesInTheBoardLog) {
    ASSERT_EQ(run({"5", "768"}).status, 0);
    EXPECT_EQ(log(), (std::vector<std::string>{"+3 10", "+7 01", "+7 00", "+7 01", "+7 00", "+7 00", "+7 01",
                                               "+7 00", "+7 00", "+3 00", "# NVRAM 5, address mode 1"}));
}

TEST_F(OnTheBoard, LaterProgramsSeeTheNvram) {
    EXPECT_EQ(held(), std::make_pair(0, 1));
    ASSERT_EQ(run({"5", "768"}).status, 0);
    EXPECT_EQ(held(), std::make_pair(5, 1));
    ASSERT_EQ(run({"-a", "31", "768"}).status, 0);
    EXPECT_EQ(held(), std::make_pair(31, 0));
    ASSERT_EQ(run({"37", "768"}).status, 0);
    EXPECT_EQ(held(), std::make_pair(5, 1));
}

// Writes to a base where no board answers change nothing on the board.
TEST_F(OnTheBoard, NoBoardAtTheAddress) {
    ASSERT_EQ(run({"5", "768"}).status, 0);
    const auto r = run({"9"}, "0x300");  // ADDR 0x220, the board at 0x300
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 16), "outp(223h,10h);\n");
    EXPECT_EQ(log().size(), 11u);
    EXPECT_EQ(held(), std::make_pair(5, 1));
}

}  // namespace
