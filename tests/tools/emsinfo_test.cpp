// emsinfo: the report against a driver whose answers the test chooses (in
// process), and the built program on kvpc's own EMS driver.
#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ems/ems.h"
#include "tests/support/machine_test.h"
#include "tools/emsinfo/ems_report.h"
#include "tests/support/case_name.h"

namespace {

// One row of the table: the figures the fake driver answers with, and the output and exit status
// expected from them. With a version below 0x40, total_handles is not asked for.
struct Driver {
    const char* what;
    uint8_t version;
    uint16_t total_pages, free_pages, active_handles, total_handles;
    uint8_t failing_function, failing_status;  // 0: none fails
    const char* report;
    int status;
};

class EmsinfoReport : public kvtest::MachineTest, public ::testing::WithParamInterface<Driver> {
protected:
    // A LIM driver at E000 with the figures of d, recording the calls.
    void install(const Driver& d, bool signature = true) {
        power(0);
        ems_layer_reset();
        // The name belongs at offset 10 of the handler's segment, where a DOS device header keeps
        // it, so name and handler share E000. Only the eight characters are copied, without a
        // terminator.
        if (signature) std::memcpy(pc::far_ptr(0xE000, 10), "EMMXXXX0", 8);
        // d is captured by value because the handler outlives this call and d may be a temporary.
        pc::set_service(0x67, 0xE000, 0x0000, [this, d](pc::Regs& r) {
            calls.push_back(r.ah);
            uint8_t f = r.ah;
            // AH = 0 means success, so the cases below set AH only to refuse a call.
            r.ah = 0;
            if (f == d.failing_function) {
                r.ah = d.failing_status;
                return;
            }
            switch (f) {
                // The version is two BCD digits: 0x32 prints as 3.2.
                case 0x46: r.al = d.version; break;
                case 0x41: r.bx = 0xD000; break;
                case 0x42: r.bx = d.free_pages, r.dx = d.total_pages; break;
                case 0x4B: r.bx = d.active_handles; break;
                case 0x54:
                    if (r.al == 0x02) r.bx = d.total_handles;
                    else r.ah = 0x8F;
                    break;
                default: r.ah = 0x84; break;
            }
        });
    }
    // Function numbers in call order, a failing one included, since the handler records before it
    // answers.
    std::vector<uint8_t> calls;
};

void PrintTo(const Driver& d, std::ostream* os) { *os << d.what; }

TEST_P(EmsinfoReport, PrintsTheDriversState) {
    const Driver& d = GetParam();
    install(d);
    testing::internal::CaptureStdout();
    int status = emsinfo();
    // Text still in stdio's buffer has to reach the captured descriptor.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), d.report);
    EXPECT_EQ(status, d.status);
    // The queries run in order and stop at the first failure.
    const std::vector<uint8_t> order = {0x46, 0x41, 0x42, 0x4B, 0x54};
    // Function 54h is asked only from version 4.0 on. The failing query is itself recorded: 4Bh at
    // index 3 gives an expected count of 4.
    size_t expected = d.version >= 0x40 ? 5 : 4;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == d.failing_function) expected = i + 1;
    // A fatal check, because more than five calls would index past the end of order.
    ASSERT_EQ(calls.size(), expected);
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], order[i]);
}

// Active pages are total less free, 2048 - 100 = 1948, and a page is 16 KB, giving 31168 KB.
// Available handles are 256 - 3 = 253. In the wrapping row 4096 * 16 = 65536, which is 0 in 16
// bits. In the failing rows the error line is the whole output even when earlier queries
// succeeded, so the figures have to be collected before anything is printed.
INSTANTIATE_TEST_SUITE_P(
    Drivers, EmsinfoReport,
    ::testing::Values(
        Driver{"LIM 3.2: no handle lines", 0x32, 2048, 100, 3, 0, 0, 0,
               "LIM/EMS version ............  3.2\n"
               "Page frame segment.......... D000\n"
               "Total expanded memory ...... 2048 pages, 32768 KB\n"
               "Active expanded memory ..... 1948 pages, 31168 KB\n"
               "Active handles .............    3\n"
               "Available expanded memory ..  100 pages,  1600 KB\n",
               0},
        Driver{"LIM 4.0: all eight lines", 0x40, 2048, 100, 3, 256, 0, 0,
               "LIM/EMS version ............  4.0\n"
               "Page frame segment.......... D000\n"
               "Total expanded memory ...... 2048 pages, 32768 KB\n"
               "Total handles ..............  256\n"
               "Active expanded memory ..... 1948 pages, 31168 KB\n"
               "Active handles .............    3\n"
               "Available expanded memory ..  100 pages,  1600 KB\n"
               "Available handles ..........  253\n",
               0},
        Driver{"KB figures wrap at 16 bits", 0x40, 4096, 4096, 0, 255, 0, 0,
               "LIM/EMS version ............  4.0\n"
               "Page frame segment.......... D000\n"
               "Total expanded memory ...... 4096 pages,     0 KB\n"
               "Total handles ..............  255\n"
               "Active expanded memory .....    0 pages,     0 KB\n"
               "Active handles .............    0\n"
               "Available expanded memory .. 4096 pages,     0 KB\n"
               "Available handles ..........  255\n",
               0},
        Driver{"handle count fails", 0x40, 2048, 100, 3, 256, 0x4B, 0x84, "EMM Error 0x84 occurred.\n", 1},
        Driver{"version fails", 0x40, 2048, 100, 3, 256, 0x46, 0x80, "EMM Error 0x80 occurred.\n", 1},
        Driver{"total handles fail", 0x40, 2048, 100, 3, 256, 0x54, 0x8F, "EMM Error 0x8F occurred.\n", 1}),
    [](const auto& info) { return kvtest::case_name(info.param.what); });

// The handler is installed but the name is not, so an empty call list shows that emsinfo checks
// the name before it issues any INT 67h. A TEST_F has no parameter, so GetParam must not be used
// here.
TEST_F(EmsinfoReport, WithoutTheDriversNameThereIsNoDriver) {
    install(Driver{"", 0x40, 0, 0, 0, 0, 0, 0, "", 0}, false);
    testing::internal::CaptureStdout();
    int status = emsinfo();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No EMS driver installed.\n");
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(calls.empty());
}

// --- the built program on kvpc's EMS driver ---------------------------------------

class Emsinfo : public ::testing::Test {
protected:
    // Fresh directories for each test. Runs within one test share state, which is how a later
    // emsinfo sees what emsfile loaded.
    kvtest::TempDir state, work;
    kvtest::RunResult run(const std::string& program, const std::vector<std::string>& args,
                          std::map<std::string, std::string> env) {
        env["KVPC_STATE"] = state.str();
        return kvtest::run_program(program, args, env, work.str());
    }
    // A figure of the report: the first number after the line's dots.
    static long figure(const std::string& out, const std::string& line) {
        std::smatch m;
        // For "Active handles .............    3" the pattern skips the space, dots and blanks and
        // captures 3. The space before the dots is required. A line that is absent gives -1.
        std::regex re(line + " \\.*\\s*([0-9]+)");
        return std::regex_search(out, m, re) ? std::stol(m[1]) : -1;
    }
};

TEST_F(Emsinfo, NoDriver) {
    auto r = run("emsinfo", {}, {{"KVPC_EMS", "off"}});
    EXPECT_EQ(r.out, "No EMS driver installed.\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(Emsinfo, Lim32ShowsItsFiguresWithoutHandles) {
    auto r = run("emsinfo", {}, {{"KVPC_EMS", "3.2"}, {"KVPC_EMS_PAGES", "100"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("LIM/EMS version ............  3.2\n"
                         "Page frame segment.......... D000\n"
                         "Total expanded memory ......  100 pages,  1600 KB\n"),
              0u)
        << r.out;
    EXPECT_EQ(r.out.find("Total handles"), std::string::npos);
    EXPECT_EQ(r.out.find("Available handles"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    // Only the sum is fixed here, not how the driver splits the pages between the two lines.
    EXPECT_EQ(figure(r.out, "Active expanded memory") + figure(r.out, "Available expanded memory"), 100);
}

TEST_F(Emsinfo, Lim40CountsAPseudoFile) {
    std::map<std::string, std::string> env = {{"KVPC_EMS", "4.0"}, {"KVPC_EMS_PAGES", "64"}};
    auto before = run("emsinfo", {}, env);
    ASSERT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out.find("LIM/EMS version ............  4.0\n"
                              "Page frame segment.......... D000\n"
                              "Total expanded memory ......   64 pages,  1024 KB\n"
                              "Total handles ..............  "),
              0u)
        << before.out;
    EXPECT_EQ(std::count(before.out.begin(), before.out.end(), '\n'), 8);
    long handles = figure(before.out, "Total handles");
    EXPECT_EQ(figure(before.out, "Active handles") + figure(before.out, "Available handles"), handles);

    // Copied into the work directory, since the programs run there and get the bare file name.
    kvtest::write_file(work / "IMAGE.CFG", kvtest::read_file(kvtest::build_path("IMAGE.CFG")));
    auto load = run("emsfile", {"load", "IMAGE.CFG"}, env);
    ASSERT_EQ(load.status, 0) << load.out << load.err;
    auto after = run("emsinfo", {}, env);
    ASSERT_EQ(after.status, 0);
    // Loading has to move exactly one page and one handle from available to active, so an
    // IMAGE.CFG that takes more than one page would fail here.
    EXPECT_EQ(figure(after.out, "Active expanded memory"), figure(before.out, "Active expanded memory") + 1);
    EXPECT_EQ(figure(after.out, "Available expanded memory"), figure(before.out, "Available expanded memory") - 1);
    EXPECT_EQ(figure(after.out, "Active handles"), figure(before.out, "Active handles") + 1);
    EXPECT_EQ(figure(after.out, "Available handles"), figure(before.out, "Available handles") - 1);
}

}  // namespace
