// Ends held while a file is written in place or replaced: a signal sent to
// the program waits for the file, also when another thread of the program
// (the window's) could take it, and is delivered once the file is let go.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "pc/host/posix.h"

namespace {

void end_while_held(int sig) {
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (!stop) usleep(1000);
    });
    pc::host::hold_ends();
    kill(getpid(), sig);  // to the process: any thread may take it
    usleep(100000);
    std::fprintf(stderr, "still running while held\n");
    stop = true;
    other.join();
    pc::host::let_go_ends();
    std::fprintf(stderr, "not ended when let go\n");
    std::_Exit(0);
}

TEST(HeldEnds, WaitForTheLetGoInEveryThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(end_while_held(sig), ::testing::KilledBySignal(sig), "still running while held\n$");
    }
}

}  // namespace
