// Several programs of one machine changing the EMS store at once: each runs
// ems_worker, which checks its own handles as it goes; afterwards the store
// must be whole and hold nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

using emstest::ems_call;

struct Crowd {
    int workers;
    int pages;
};

class Concurrency : public emstest::EmsTest, public ::testing::WithParamInterface<Crowd> {
protected:
    // Empty on purpose: the inherited SetUp would power on a machine in this process before the
    // workers run. The test calls start() itself once they have all ended.
    void SetUp() override {}
};

TEST_P(Concurrency, ProgramsAtOnceLeaveAConsistentStore) {
    const Crowd& c = GetParam();
    const std::map<std::string, std::string> env = {
        {"KVPC_STATE", state.str()}, {"KVPC_EMS_PAGES", std::to_string(c.pages)}, {"KVPC_DISPLAY", "none"}};
    std::string worker = kvtest::build_path("tests/ems_worker");

    std::vector<pid_t> pids;
    for (int i = 0; i < c.workers; ++i) {
        std::string id = std::to_string(i + 1), log = (state / ("worker" + id + ".err")).string();
        pid_t pid = fork();
        if (pid == 0) {
            // Each worker's stderr goes to its own log, which the failure message below quotes.
            FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            char* argv[] = {worker.data(), id.data(), const_cast<char*>("200"), nullptr};
            // Done in the child, after the fork, so the test process keeps its own environment.
            kvtest::clean_environment(env);
            execv(worker.c_str(), argv);
            // Reached only when execv fails. Without it the child would carry on as a second copy
            // of the test; 127 makes the exit check below fail instead.
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    // One deadline shared by all workers, not 60 seconds for each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t i = 0; i < pids.size(); ++i) {
        int st = 0;
        pid_t done = 0;
        // With WNOHANG, waitpid gives 0 while the worker still runs, so a hung worker cannot block
        // the test.
        while ((done = waitpid(pids[i], &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            kill(pids[i], SIGKILL);
            // Reaps the killed worker, so no zombie is left behind.
            waitpid(pids[i], &st, 0);
            ADD_FAILURE() << "worker " << i + 1 << " did not finish";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
            << "worker " << i + 1 << ": " << kvtest::read_file(state / ("worker" + std::to_string(i + 1) + ".err"));
    }

    ::testing::internal::CaptureStderr();
    start([&](pc::Settings& s) { s.ems_pages = c.pages; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(ems_driver_present(), 1);
    // One open handle is the system's handle 0, so every worker's handle is gone.
    EXPECT_EQ(ems_call(0x4B).bx, 1);
    pc::Regs counts = ems_call(0x42);
    EXPECT_EQ(counts.dx, c.pages);
    // Free pages (BX) equal to the total (DX) mean that no page leaked.
    EXPECT_EQ(counts.bx, c.pages);
}

// A worker holds at most two handles of up to 4 pages each, so 8 workers can want 64 pages: far
// below 2048, but more than 24.
INSTANTIATE_TEST_SUITE_P(Crowds, Concurrency,
                         ::testing::Values(Crowd{2, 2048}, Crowd{8, 2048},
                                           // too few pages for all: some must wait their turn
                                           Crowd{8, 24}),
                         [](const ::testing::TestParamInfo<Crowd>& info) {
                             return std::to_string(info.param.workers) + "Programs" +
                                    std::to_string(info.param.pages) + "Pages";
                         });

}  // namespace
