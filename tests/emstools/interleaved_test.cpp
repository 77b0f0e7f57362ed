// A program of the suite stopped between two steps of its work on the EMS
// store (before each lock it takes, in turn) while other programs change
// the store, then let go on: it never frees or names what another program
// made, and nothing is lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/emstools/emstools_test.h"
#include "tests/support/block_bytes.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t PAGE = 16384;

class Interleaved : public emstools::EmsTools {
protected:
    // Starts emsfile (or another program) with args, to stop before its
    // stop_at-th lock (or where the setting stop names says). True when it
    // stopped there; false when it ended first (status set).
    bool start_stopped(const std::vector<std::string>& args, int stop_at, const std::string& name = "emsfile",
                       const std::string& stop = "KVTEST_STOP_AT") {
        auto vars = env();
        vars["LD_PRELOAD"] = kill_at_preload();
        vars[stop] = std::to_string(stop_at);
        std::string program = kvtest::bin_path(name), err = (work / "stopped.err").string();
        pid = fork();
        if (pid == 0) {
            kvtest::clean_environment(vars);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int quiet = open("/dev/null", O_WRONLY);
            if (fd < 0 || quiet < 0 || dup2(fd, 2) < 0 || dup2(quiet, 1) < 0 || chdir(work.str().c_str()) != 0)
                _exit(126);
            std::vector<char*> argv{program.data()};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, WUNTRACED), pid);
        if (WIFSTOPPED(st)) return true;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    // Lets the stopped program go on to its end.
    void go_on() {
        kill(pid, SIGCONT);
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, 0), pid);
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    std::string stopped_err() { return kvtest::read_file(work / "stopped.err"); }
    // The listing shows only these lines (without the handle numbers, when
    // numbered is false) and the free pages left.
    void expect_listing(const std::string& lines, int used, bool numbered = true) {
        std::string list = run("emslist", {}).out, table;
        std::size_t from = list.find("-\n") + 2, to = list.find("\n Free EMS:");
        ASSERT_LE(from, to) << list;
        for (std::size_t at = from; at < to; at = list.find('\n', at) + 1)
            table += list.substr(at + (numbered ? 0 : 6), list.find('\n', at) + 1 - at - (numbered ? 0 : 6));
        EXPECT_EQ(table, lines) << list;
        EXPECT_EQ(list.substr(to), "\n Free EMS:  " + std::to_string((pages - used) * long{PAGE}) + " bytes.\n");
    }

    pid_t pid = 0;
    int status = -1;
};

// emsfile free BIG stopped at each step: meanwhile another program frees
// BIG and loads P, which is given BIG's number.
TEST_F(Interleaved, FreeNeverFreesTheHandleGivenOutAgain) {
    kvtest::write_file(work / "BIG.DAT", std::string(20000, 'b'));
    kvtest::write_file(work / "P.CFG", std::string(PAGE, 'p'));
    fs::create_directory(work / "out");
    bool ran_through = false;
    int stops = 0;
    for (int step = 1; step <= 50 && !ran_through; ++step) {
        SCOPED_TRACE("stopped before lock " + std::to_string(step));
        ASSERT_EQ(run("emsfile", {"load", "BIG.DAT"}).status, 0);
        if (!start_stopped({"free", "BIG"}, step)) {
            ran_through = true;
            EXPECT_EQ(status, 0) << stopped_err();
            expect_listing("", 0);
            break;
        }
        ++stops;
        EXPECT_EQ(run("emsfile", {"free", "BIG"}).status, 0);
        EXPECT_EQ(run("emsfile", {"load", "P.CFG"}).status, 0);
        go_on();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(stopped_err(), "emsfile: no EMS handle named BIG\n");
        expect_listing(list_line(1, "P", PAGE), 1);
        EXPECT_EQ(run("emsfile", {"save", "out/P.CFG"}).status, 0);
        EXPECT_EQ(kvtest::read_file(work / "out" / "P.CFG"), std::string(PAGE, 'p'));
        ASSERT_EQ(run("emsfile", {"free", "P"}).status, 0);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(ran_through);
    EXPECT_GE(stops, 2) << "too few steps to stop at";
}

// emsfile load BIG.DAT stopped at each step: meanwhile another program
// loads a BIG of its own. Exactly one of them makes BIG, whole, and the
// other's pages come back.
TEST_F(Interleaved, LoadRefusesANameThatAppearedMeanwhile) {
    const std::string mine(20000, 'm'), theirs(30000, 't');
    kvtest::write_file(work / "BIG.DAT", mine);
    fs::create_directories(work / "other");
    kvtest::write_file(work / "other" / "BIG.DAT", theirs);
    fs::create_directory(work / "out");
    bool ran_through = false;
    int stops = 0;
    for (int step = 1; step <= 50 && !ran_through; ++step) {
        SCOPED_TRACE("stopped before lock " + std::to_string(step));
        if (!start_stopped({"load", "BIG.DAT"}, step)) {
            ran_through = true;
            EXPECT_EQ(status, 0) << stopped_err();
        } else {
            ++stops;
            auto other = run("emsfile", {"load", "other/BIG.DAT"});
            go_on();
            EXPECT_NE(status == 0, other.status == 0) << stopped_err() << other.err;
            for (const std::string& err : {stopped_err(), other.err})
                if (!err.empty()) {
                    EXPECT_EQ(err, "emsfile: a pseudo-file named BIG exists already\n");
                }
        }
        bool mine_won = status == 0;
        expect_listing(list_line(0, "BIG", 2 * PAGE).substr(6), 2, false);
        EXPECT_EQ(run("emsfile", {"save", "out/BIG.DAT"}).status, 0);
        std::string want = mine_won ? mine : theirs;
        want.resize(2 * PAGE, '\0');
        EXPECT_EQ(kvtest::read_file(work / "out" / "BIG.DAT"), want);
        ASSERT_EQ(run("emsfile", {"free", "BIG"}).status, 0);
        expect_listing("", 0);
        if (HasFailure()) break;
    }
    EXPECT_TRUE(ran_through);
    EXPECT_GE(stops, 2) << "too few steps to stop at";
}

// storeval stopped at each step of its change of IMAGE (after each file
// mapping, before each lock: also between being given IMAGE's page and
// writing the value there) while IMAGE is freed and OTHER loaded into the
// same store pages: whatever storeval then writes, OTHER stays as loaded.
TEST_F(Interleaved, AStoppedWriteNeverReachesThePseudoFileGivenThePagesSince) {
    auto exposure_file = [](uint32_t value) {
        std::string dir = kvtest::entry("Directory", 1, 48) + kvtest::entry("Exposure", 8, 4);
        return std::string("\xAB\xCD") + dir + kvtest::le32(value);
    };
    const std::string image = exposure_file(100), other = exposure_file(777);
    kvtest::write_file(work / "OTHER.CFG", other);
    fs::create_directory(work / "out");
    int stops = 0;
    for (const char* stop : {"KVTEST_STOP_AFTER_MAP", "KVTEST_STOP_AT"}) {
        bool ran_through = false;
        for (int step = 1; step <= 50 && !ran_through; ++step) {
            SCOPED_TRACE(std::string(stop) + "=" + std::to_string(step));
            kvtest::write_file(work / "IMAGE.CFG", image);
            ASSERT_EQ(run("emsfile", {"load", "IMAGE.CFG"}).status, 0);
            if (!start_stopped({"IMAGE.CFG", "Exposure", "123456"}, step, "storeval", stop)) {
                ran_through = true;
                EXPECT_EQ(status, 0) << stopped_err();
                EXPECT_EQ(run("emsfile", {"save", "out/IMAGE.CFG"}).status, 0);
                EXPECT_EQ(kvtest::read_file(work / "out" / "IMAGE.CFG"), exposure_file(123456));
                ASSERT_EQ(run("emsfile", {"free", "IMAGE"}).status, 0);
                break;
            }
            ++stops;
            ASSERT_EQ(run("emsfile", {"free", "IMAGE"}).status, 0);
            ASSERT_EQ(run("emsfile", {"load", "OTHER.CFG"}).status, 0);
            go_on();
            EXPECT_EQ(run("emsfile", {"save", "out/OTHER.CFG"}).status, 0);
            EXPECT_EQ(kvtest::read_file(work / "out" / "OTHER.CFG"), other) << stopped_err();
            ASSERT_EQ(run("emsfile", {"free", "OTHER"}).status, 0);
            expect_listing("", 0);
            if (HasFailure()) return;
        }
        EXPECT_TRUE(ran_through);
    }
    EXPECT_GE(stops, 2) << "too few steps to stop at";
}

}  // namespace
