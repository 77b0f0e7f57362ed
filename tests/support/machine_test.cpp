#include "tests/support/machine_test.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "pc/host/posix.h"

namespace kvtest {

namespace fs = std::filesystem;

namespace {

// The folders not yet removed, with the process that made each. A test
// process may end through exit(), as the programs do, without the
// destructors of its fixtures: a death test's child that GoogleTest runs
// again from the start makes folders of its own and ends so. The exit
// handler removes them; a forked child leaves its parent's folders alone.
// A process ended by a signal it can catch removes them too; one that
// cannot (SIGKILL, a crash) leaves them to the next test process and to
// the sweep at the end of the run (kvtest_sweep), which remove the folders
// of every test process that has ended.
struct LiveFolder {
    pid_t owner;
    fs::path path;
};

std::mutex live_lock;

std::vector<LiveFolder>& live_folders() {
    static std::vector<LiveFolder> live;
    return live;
}

void remove_live_folders() {
    std::lock_guard<std::mutex> hold(live_lock);
    for (const LiveFolder& f : live_folders()) {
        std::error_code ec;
        if (f.owner == getpid()) fs::remove_all(f.path, ec);
    }
    live_folders().clear();
}

void remove_and_end(int sig) {
    // The lock may be held by the code interrupted: the folders then stay
    // for the sweep.
    if (live_lock.try_lock()) {
        for (const LiveFolder& f : live_folders()) {
            std::error_code ec;
            if (f.owner == getpid()) fs::remove_all(f.path, ec);
        }
        live_lock.unlock();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// kvtest-PID-START-RANDOM: the process that made the folder, told apart
// from a later one of the same pid by its start time.
const char PREFIX[] = "kvtest-";

std::string own_prefix() {
    uint32_t pid = 0;
    uint64_t start = 0;
    pc::host::process_identity(pid, start);
    return PREFIX + std::to_string(pid) + "-" + std::to_string(start) + "-";
}

bool made_by_ended_process(const std::string& name) {
    if (name.rfind(PREFIX, 0) != 0) return false;
    const char* p = name.c_str() + sizeof PREFIX - 1;
    char* end = nullptr;
    unsigned long long pid = std::strtoull(p, &end, 10);
    if (end == p || *end != '-') return false;
    p = end + 1;
    unsigned long long start = std::strtoull(p, &end, 10);
    if (end == p || *end != '-' || pid == 0 || pid > 0x7FFFFFFF) return false;
    return !pc::host::process_running(static_cast<uint32_t>(pid), start);
}

}  // namespace

int sweep_ended_folders() { return sweep_ended_folders(fs::temp_directory_path()); }

int sweep_ended_folders(const fs::path& where) {
    int removed = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(where, ec)) {
        if (!made_by_ended_process(e.path().filename().string())) continue;
        std::error_code rm;
        if (fs::remove_all(e.path(), rm) > 0) ++removed;
    }
    return removed;
}

TempDir::TempDir() {
    // The list exists before the handlers are set, so it outlives them.
    static const bool handler = [] {
        live_folders();
        std::atexit(remove_live_folders);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (signal(sig, remove_and_end) == SIG_IGN) signal(sig, SIG_IGN);
        sweep_ended_folders();
        return true;
    }();
    (void)handler;
    // A forked child names its folders after itself.
    static pid_t named_for = 0;
    static std::string prefix;
    if (named_for != getpid()) named_for = getpid(), prefix = own_prefix();
    std::random_device rd;
    for (;;) {
        // In the form a shell's pwd gives it (no "//" or "/./" from TMPDIR), so
        // a path a program prints compares equal to it.
        path_ = (fs::temp_directory_path() / (prefix + std::to_string(rd()))).lexically_normal();
        std::error_code ec;
        if (fs::create_directory(path_, ec)) break;
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
    std::lock_guard<std::mutex> hold(live_lock);
    live_folders().push_back({getpid(), path_});
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    std::lock_guard<std::mutex> hold(live_lock);
    auto& live = live_folders();
    for (auto i = live.begin(); i != live.end(); ++i)
        if (i->path == path_) {
            live.erase(i);
            break;
        }
}

void MachineTest::power(unsigned pieces, const std::function<void(pc::Settings&)>& tweak) {
    pc::Settings s = pc::test_settings();
    s.state_dir = state.str();
    if (tweak) tweak(s);
    pc::power_on(s, pieces);
}

void MachineTest::TearDown() { pc::power_off(); }

static std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string bin_path(const std::string& program) {
    return env_or("KVCAM_BIN", KVCAM_DEFAULT_BIN) + "/" + program;
}
std::string source_path(const std::string& rel) { return env_or("KVCAM_SOURCE", KVCAM_DEFAULT_SOURCE) + "/" + rel; }
std::string build_path(const std::string& rel) { return env_or("KVCAM_BUILD", KVCAM_DEFAULT_BUILD) + "/" + rel; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_part(const fs::path& p, uint64_t offset, std::size_t count) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

void patch_file(const fs::path& p, uint64_t offset, const std::string& bytes) {
    std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void clean_environment(const std::map<std::string, std::string>& env) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (char** e = environ; e && *e;) {
        std::string kv = *e;
        if (kv.rfind("KVPC_", 0) == 0) {
            unsetenv(kv.substr(0, kv.find('=')).c_str());
            e = environ;
        } else {
            ++e;
        }
    }
    for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
}

ToolRun tool(const std::string& command) {
    ToolRun r;
    FILE* p = popen(("env -u LD_PRELOAD -u ASAN_OPTIONS -u UBSAN_OPTIONS -u LSAN_OPTIONS " + command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, const std::string& cwd,
                      const std::string& input, int deadline_s) {
    RunResult res;
    int out_pipe[2], err_pipe[2], in_pipe[2];
    if (pipe(out_pipe) || pipe(err_pipe) || pipe(in_pipe)) return res;
    std::string path = program.find('/') == std::string::npos ? bin_path(program) : program;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
            close(fd);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        clean_environment(env);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);
    if (!input.empty()) {
        ssize_t w = write(in_pipe[1], input.data(), input.size());
        (void)w;
    }
    close(in_pipe[1]);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_count = 2;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_s);
    while (open_count > 0) {
        int wait_ms = -1;
        if (deadline_s > 0 && !res.timed_out) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                res.timed_out = true;
            } else {
                wait_ms = static_cast<int>(left.count());
            }
        }
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0) break;
        if (ready == 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else {
                (i == 0 ? res.out : res.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int st = 0;
    waitpid(pid, &st, 0);
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // In the sanitizer build a program's finding fails the test that ran
    // it, whatever the test looks at.
    if (res.err.find("Sanitizer: ") != std::string::npos || res.err.find("runtime error: ") != std::string::npos)
        ADD_FAILURE() << program << " reported a sanitizer finding:\n" << res.err;
    return res;
}

}  // namespace kvtest
