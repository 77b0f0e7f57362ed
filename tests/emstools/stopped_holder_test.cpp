// A program stopped (Ctrl-Z) while it holds the EMS store's lock: another
// program that has waited a second says which program holds the store and
// that it is stopped, and goes on waiting; Ctrl-C still ends the waiting
// one, and once the holder goes on, so does it. A large load holds the
// lock only for its table work, not while it clears its pages.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/emstools/emstools_test.h"

namespace {

// A program of the suite running beside the test, its standard error in a
// file.
struct Started {
    pid_t pid = 0;
    int status = -1;
    std::string err_path;

    void start(const std::string& name, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::string& cwd, const std::string& err) {
        err_path = err;
        std::string program = kvtest::bin_path(name);
        pid = fork();
        if (pid == 0) {
            kvtest::clean_environment(env);
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int out = open("/dev/null", O_WRONLY);
            if (fd < 0 || out < 0 || dup2(fd, 2) < 0 || dup2(out, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
            std::vector<char*> argv{program.data()};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    std::string err() const { return kvtest::read_file(err_path); }
    void ended(int st) {
        pid = 0;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    // Until it stops (true) or ends (false).
    bool stops() {
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, WUNTRACED), pid);
        if (WIFSTOPPED(st)) return true;
        ended(st);
        return false;
    }
    // Until it has said text on standard error (true) or ended without it.
    bool says(const std::string& text) {
        for (;;) {
            if (err().find(text) != std::string::npos) return true;
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                ended(st);
                return err().find(text) != std::string::npos;
            }
            usleep(10000);
        }
    }
    int wait() {
        int st = 0;
        if (pid > 0 && waitpid(pid, &st, 0) == pid) ended(st);
        return status;
    }
    ~Started() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            kill(pid, SIGCONT);
            waitpid(pid, nullptr, 0);
        }
    }
};

class StoppedHolder : public emstools::EmsTools {
protected:
    std::map<std::string, std::string> stopping(const char* setting, int n) {
        auto vars = env();
        vars["LD_PRELOAD"] = kill_at_preload();
        vars[setting] = std::to_string(n);
        return vars;
    }
    std::string err_file(const std::string& name) { return (work / name).string(); }
};

TEST_F(StoppedHolder, OthersSayWhoHoldsTheStoreAndWait) {
    kvtest::write_file(work / "IMAGE.CFG", std::string(100, 'i'));
    Started holder;
    // Its first lock is the store's, taken at the machine's power-on.
    holder.start("emsfile", {"load", "IMAGE.CFG"}, stopping("KVTEST_STOP_HOLDING", 1), work.str(),
                 err_file("holder.err"));
    ASSERT_TRUE(holder.stops()) << holder.status << ": " << holder.err();
    const std::string said = "kvpc: waiting for the EMS store " + state.str() + "/ems.store: program " +
                             std::to_string(holder.pid) +
                             " (emsfile) holds it and is stopped; it goes on once that program is continued (fg, "
                             "or kill -CONT " + std::to_string(holder.pid) + ")\n";
    {
        SCOPED_TRACE("Ctrl-C ends the wait");
        Started waiter;
        waiter.start("emslist", {}, env(), work.str(), err_file("ended.err"));
        ASSERT_TRUE(waiter.says(said)) << waiter.status << ": " << waiter.err();
        kill(waiter.pid, SIGINT);
        EXPECT_EQ(waiter.wait(), 128 + SIGINT) << waiter.err();
    }
    Started waiter;
    waiter.start("emslist", {}, env(), work.str(), err_file("waiter.err"));
    ASSERT_TRUE(waiter.says(said)) << waiter.status << ": " << waiter.err();
    kill(holder.pid, SIGCONT);
    EXPECT_EQ(holder.wait(), 0) << holder.err();
    EXPECT_EQ(waiter.wait(), 0) << waiter.err();
    // Said once while it stayed so (the holder, once continued, may be
    // seen holding the store a moment longer and be named again).
    EXPECT_EQ(waiter.err().substr(0, said.size()), said);
    EXPECT_EQ(waiter.err().find(said, 1), std::string::npos) << waiter.err();
    EXPECT_NE(run("emslist", {}).out.find(list_line(1, "IMAGE", 16384)), std::string::npos);
}

// emsfile load of 20 MB stopped while it clears its new pages: another
// program meanwhile uses the store without waiting.
TEST_F(StoppedHolder, ALargeLoadClearsItsPagesOutsideTheLock) {
    pages = 2048;
    const uint32_t load_pages = 1280;
    kvtest::write_file(work / "BIG.DAT", std::string(load_pages * 16384, 'b'));
    Started loader;
    loader.start("emsfile", {"load", "BIG.DAT"}, stopping("KVTEST_STOP_PWRITE", load_pages / 2), work.str(),
                 err_file("loader.err"));
    ASSERT_TRUE(loader.stops()) << loader.status << ": " << loader.err();
    auto r = kvtest::run_program("emslist", {}, env(), work.str(), "", 120);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" Free EMS:  " + std::to_string((2048 - load_pages) * 16384L) + " bytes."), std::string::npos)
        << r.out;
    kill(loader.pid, SIGCONT);
    EXPECT_EQ(loader.wait(), 0) << loader.err();
    EXPECT_NE(run("emslist", {}).out.find(list_line(1, "BIG", load_pages * 16384L)), std::string::npos);
}

}  // namespace
