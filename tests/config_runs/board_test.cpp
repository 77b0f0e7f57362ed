// config's start-up at the board, as the board log of kvpc's KV310 shows
// it: the set-up from the sample IMAGE.CFG's camera description (program D
// for electronics type 2 at 16 bits, timing value 20h, the parameters),
// then the idle list.
#include <sstream>
#include <string>
#include <vector>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

using Lines = std::vector<std::string>;

class BoardAtStartup : public ConfigRun {
protected:
    Lines run_log(const std::map<std::string, std::string>& env = {}) {
        std::map<std::string, std::string> e = {{"KVPC_BOARD_LOG", "board.log"}};
        for (const auto& [k, v] : env) e[k] = v;
        const RunResult r = run("key Esc\n", {}, e);
        EXPECT_EQ(r.status, 0) << r.err;
        Lines out;
        std::istringstream in(read_file(folder / "board.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(BoardAtStartup, SetUpThenIdleList) {
    const Lines log = run_log();
    ASSERT_GT(log.size(), 2u + 1440u);
    EXPECT_EQ(Lines(log.begin(), log.begin() + 5), (Lines{"+3 00", "+3 04", "+D 0A", "+E F0", "+F 80"}));
    EXPECT_EQ(Lines(log.begin() + 2 + 12, log.begin() + 2 + 15), (Lines{"+D 4B", "+E 56", "+F 44"}));  // "KVD"
    EXPECT_EQ(Lines(log.begin() + 2 + 1440, log.end()),
              (Lines{"+8 08", "+3 04", "+3 04", "+6 20",
                     "+9 9A", "+D 00", "+E 00", "+F 0A",   // Parallel_delay 10
                     "+9 9B", "+D 00", "+E 00", "+F 03",   // Parallel_states 3
                     "+9 95", "+9 99",
                     "+9 94", "+D 00", "+E 00", "+F 0F",   // Shutter_c_delay 15
                     "+9 93", "+D 00", "+E 00", "+F 0A",   // Shutter_o_delay 10
                     "+9 92", "+D 00", "+E 00", "+F 64",   // Preamp_delay 100
                     "+3 04", "+9 9C", "+D 00", "+E 00", "+F 03", "+D 00", "+E 00", "+F 00", "+9 9E"}));
}

// A board whose command register stays pending: the program is loaded, the
// set-up stops at its first command and the idle list (after its clear of
// control bit 3) is not sent; config goes on all the same.
TEST_F(BoardAtStartup, StuckBoardStopsAtTheFirstCommand) {
    const Lines log = run_log({{"KVPC_BOARD_FAULT", "stuck"}});
    ASSERT_EQ(log.size(), 2u + 1440u + 5u);
    EXPECT_EQ(Lines(log.end() - 5, log.end()), (Lines{"+8 08", "+3 04", "+3 04", "+6 20", "+3 04"}));
}

// The board base comes from KV310_base: a board at 0x300 gets the set-up
// when IMAGE.CFG says 0x100 (code 16).
TEST_F(BoardAtStartup, BaseFromKv310Base) {
    std::string text = dump_cfg(folder / "IMAGE.CFG");
    const std::string from = "\"KV310_base\" u16 544", to = "\"KV310_base\" u16 256";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), to);
    make_cfg(text);
    const Lines log = run_log({{"KVPC_BOARD", "0x300"}});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "+9 9E");
}

}  // namespace
}  // namespace kvtest
