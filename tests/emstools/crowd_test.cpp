// Many programs at once on one EMS store, as users run them side by side:
// loops that load and free one name (racing each other for it), a loop
// that loads, saves and frees its own pseudo-file, storeval changing a
// pseudo-file, saves of another, and ems_worker programs allocating,
// naming, resizing and freeing. Every loop checks what it sees; afterwards
// every pseudo-file no program freed must be there byte for byte, and no
// page may be lost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/emstools/emstools_test.h"
#include "tests/support/block_bytes.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t PAGE = 16384;

std::string bytes_of(std::size_t n, unsigned seed) {
    std::string b(n, '\0');
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + seed * 17 + i / 509) & 0xFF);
    return b;
}

// A block file holding one U32 block "Exposure" of the value given.
std::string exposure_file(uint32_t value) {
    std::string dir = kvtest::entry("Directory", 1, 48) + kvtest::entry("Exposure", 8, 4);
    return std::string("\xAB\xCD") + dir + kvtest::le32(value);
}

class Crowd : public emstools::EmsTools {
protected:
    // Runs body as a program of its own; what it finds wrong goes to its
    // log and makes its status 1.
    void start_loop(const std::string& name, const std::function<std::string()>& body) {
        std::string log = (work / (name + ".log")).string();
        pid_t pid = fork();
        if (pid == 0) {
            std::string wrong = body();
            kvtest::write_file(log, wrong);
            _exit(wrong.empty() ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        loops.push_back({name, pid});
    }
    // A program of the suite; a status or message outside those allowed is
    // written into wrong.
    kvtest::RunResult program(const std::string& name, const std::vector<std::string>& args,
                              std::string& wrong, const std::string& refusal = "") {
        auto r = run(name, args);
        bool refused = !refusal.empty() && r.status == 1 && r.err.find(refusal) != std::string::npos;
        if (r.status != 0 && !refused)
            wrong += name + " " + args[0] + " " + args[1] + ": status " + std::to_string(r.status) + ": " + r.err;
        return r;
    }
    void wait_for_loops() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (auto& [name, pid] : loops) {
            int st = 0;
            pid_t done = 0;
            while ((done = waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (done == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, &st, 0);
                ADD_FAILURE() << name << " did not finish";
                continue;
            }
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
                << name << ": " << kvtest::read_file(work / (name + ".log"));
        }
    }
    std::string saved(const std::string& path) {
        auto r = run("emsfile", {"save", path});
        EXPECT_EQ(r.status, 0) << path << ": " << r.err;
        return kvtest::read_file(work / path);
    }

    std::vector<std::pair<std::string, pid_t>> loops;
};

TEST_F(Crowd, EveryPseudoFileNoProgramFreedStaysWhole) {
    constexpr int ROUNDS = 40;
    pages = 256;
    // Residents: loaded first, never freed by anyone.
    const std::string r1 = bytes_of(2 * PAGE, 1), r2 = bytes_of(PAGE + 999, 2);
    const std::string keep = exposure_file(100);
    kvtest::write_file(work / "R1.DAT", r1);
    kvtest::write_file(work / "R2.DAT", r2);
    kvtest::write_file(work / "KEEP.CFG", keep);
    for (const char* f : {"R1.DAT", "R2.DAT", "KEEP.CFG"}) ASSERT_EQ(run("emsfile", {"load", f}).status, 0) << f;
    kvtest::write_file(work / "BIG.DAT", bytes_of(20000, 3));
    const std::string p = bytes_of(5000, 4), p_saved = p + std::string(PAGE - p.size(), '\0');
    kvtest::write_file(work / "P.CFG", p);
    for (const char* d : {"p", "r1"}) fs::create_directory(work / d);

    for (int i = 0; i < 6; ++i)
        start_loop("big" + std::to_string(i), [&] {
            std::string wrong;
            for (int round = 0; round < ROUNDS; ++round) {
                program("emsfile", {"load", "BIG.DAT"}, wrong, "named BIG exists already");
                program("emsfile", {"free", "BIG"}, wrong, "no EMS handle named BIG");
            }
            return wrong;
        });
    start_loop("p", [&] {
        std::string wrong;
        for (int round = 0; round < ROUNDS && wrong.empty(); ++round) {
            program("emsfile", {"load", "P.CFG"}, wrong);
            program("emsfile", {"save", "p/P.CFG"}, wrong);
            if (kvtest::read_file(work / "p" / "P.CFG") != p_saved) wrong += "P saved other bytes\n";
            program("emsfile", {"free", "P"}, wrong);
        }
        return wrong;
    });
    start_loop("storeval", [&] {
        std::string wrong;
        for (int value = 1; value <= 2 * ROUNDS; ++value)
            program("storeval", {"KEEP.CFG", "Exposure", std::to_string(value)}, wrong);
        return wrong;
    });
    start_loop("save", [&] {
        std::string wrong;
        for (int round = 0; round < ROUNDS && wrong.empty(); ++round) {
            program("emsfile", {"save", "r1/R1.DAT"}, wrong);
            if (kvtest::read_file(work / "r1" / "R1.DAT") != r1) wrong += "R1 saved other bytes\n";
        }
        return wrong;
    });
    for (int i = 1; i <= 2; ++i)
        start_loop("worker" + std::to_string(i), [&, i] {
            std::string wrong;
            auto r = kvtest::run_program(kvtest::build_path("tests/ems_worker"), {std::to_string(i), "100"}, env());
            if (r.status != 0) wrong = "ems_worker: status " + std::to_string(r.status) + ": " + r.err;
            return wrong;
        });
    wait_for_loops();

    // The disk copy of KEEP was never written: every change went to EMS.
    EXPECT_EQ(kvtest::read_file(work / "KEEP.CFG"), keep);
    fs::create_directory(work / "end");
    EXPECT_EQ(saved("end/R1.DAT"), r1);
    EXPECT_EQ(saved("end/R2.DAT"), r2 + std::string(2 * PAGE - r2.size(), '\0'));
    EXPECT_EQ(saved("end/KEEP.CFG"), exposure_file(2 * ROUNDS));
    // Only the residents hold pages, and a BIG that the last load left.
    std::string list = run("emslist", {}).out;
    std::size_t from = list.find("-\n") + 2, to = list.find("\n Free EMS:");
    ASSERT_LT(from, to) << list;
    std::string table = list.substr(from, to - from);
    std::size_t big = table.find("BIG");
    if (big != std::string::npos) {
        std::size_t line = table.rfind('\n', big) + 1;
        EXPECT_EQ(table.substr(line, table.find('\n', big) + 1 - line).substr(5),
                  list_line(0, "BIG", 2 * PAGE).substr(5));
        table.erase(line, table.find('\n', big) + 1 - line);
    }
    EXPECT_EQ(table, list_line(1, "R1", 2 * PAGE) + list_line(2, "R2", 2 * PAGE) + list_line(3, "KEEP", PAGE));
    int used = 5 + (big != std::string::npos ? 2 : 0);
    EXPECT_EQ(list.substr(to), "\n Free EMS:  " + std::to_string((pages - used) * static_cast<long>(PAGE)) +
                                   " bytes.\n");
}

}  // namespace
