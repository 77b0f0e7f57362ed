// emsfile load killed at every step in turn (each write to the store, each
// page mapped, each lock taken; a write cut short where it is killed):
// afterwards a pseudo-file is there whole or not at all, the store is never
// damaged, and the next program to open the store gives back the pages of
// the killed load.
#include <filesystem>
#include <string>

#include "tests/emstools/emstools_test.h"

namespace {

namespace fs = std::filesystem;

class KilledLoad : public emstools::EmsTools {};

TEST_F(KilledLoad, LeavesTheWholeFileOrNothingAndNoPagesLost) {
    constexpr uint32_t PAGE = 16384, FILE_PAGES = 3;
    std::string data(FILE_PAGES * PAGE - 100, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / PAGE + 7);
    kvtest::write_file(work / "DATA.BIN", data);
    std::string saved = data + std::string(100, '\0');  // saved in whole pages
    fs::create_directory(work / "out");
    auto killing = env();
    killing["LD_PRELOAD"] = kill_at_preload();

    int kills = 0;
    bool finished = false;
    for (int step = 1; step <= 400 && !finished; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        killing["KVTEST_KILL_AT"] = std::to_string(step);
        auto load = kvtest::run_program("emsfile", {"load", "DATA.BIN"}, killing, work.str());
        if (load.status == 0) {
            finished = true;
        } else {
            ASSERT_EQ(load.status, 128 + 9) << load.err;
            ++kills;
        }

        // The next program: the store is whole, and only a whole pseudo-file
        // holds pages.
        auto list = run("emslist", {});
        ASSERT_EQ(list.status, 0);
        ASSERT_EQ(list.err, "");
        auto listing = [&](bool loaded) {
            return std::string("Directory of EMS pseudo-files\nInstalled driver supports EMS LIM V4.0\n\n"
                               "EMS handle     Name       Size in bytes\n"
                               "---------------------------------------\n") +
                   (loaded ? list_line(1, "DATA", FILE_PAGES * PAGE) : "") + "\n Free EMS:  " +
                   std::to_string((pages - (loaded ? FILE_PAGES : 0)) * PAGE) + " bytes.\n";
        };
        bool there = list.out == listing(true);
        if (!there) {
            ASSERT_EQ(list.out, listing(false));
        }
        if (finished) {
            EXPECT_TRUE(there) << list.out;
        }

        auto save = run("emsfile", {"save", "out/DATA.BIN"});
        if (there) {
            EXPECT_EQ(save.status, 0) << save.err;
            EXPECT_EQ(kvtest::read_file(work / "out" / "DATA.BIN"), saved);
            EXPECT_EQ(run("emsfile", {"free", "DATA"}).status, 0);
        } else {
            EXPECT_EQ(save.status, 1);
            EXPECT_EQ(save.err, "emsfile: no pseudo-file named DATA\n");
        }
        fs::remove(work / "out" / "DATA.BIN");
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(finished) << "the load never ran to its end";
    EXPECT_GE(kills, 10) << "too few steps to kill at";
}

}  // namespace
