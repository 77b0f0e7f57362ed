// Fault loops over the programs' file work, as a user meets a failing disk
// or a machine short of memory: the Kth operation on a file of the folder
// (a read, write, sync, link or rename) fails with an error, with no room,
// or moves half its bytes (file_faults), or the Kth far-heap block or EMS
// allocation of the run fails (kvpc's KVTEST_FAIL_HEAP_AT and
// KVTEST_FAIL_EMS_AT), for K = 1, 2, ... until K is past the last one. At every K the
// program ends with its failure status or as if nothing failed, the block
// file still opens and holds what the operation allows (the old or the new
// bytes for a safe replacement, the old or new value for storeval, at least
// a block file for config's saves), nothing is left beside it, and no EMS
// handle stays behind but the one a load that went through made.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"

namespace {

namespace fs = std::filesystem;
using kvtest::RunResult;

enum class Keeps { old_or_new, a_block_file, the_file };

struct Operation {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* script;  // config's input script, when the program is config
    Keeps keeps;
    bool loads = false;  // puts IMAGE.CFG into EMS as IMAGE
    bool from_ems = false;  // IMAGE.CFG is in EMS, changed, before the run
    bool frames = false;  // the board writes its frames into the folder
};

const Operation OPERATIONS[] = {
    {"Storeval", "storeval", {"-$", "IMAGE.CFG", "Exposure", "250"}, "", Keeps::old_or_new},
    {"ConfigLoadAndCursorStore", "config", {}, "move 100 100\nkey Esc\nkey Enter\nkey Enter\n", Keeps::a_block_file},
    {"ConfigSave", "config", {}, "drag 150 370 400 420\nkey 'a'\nkey 's'\nkey Enter\nkey Enter\n", Keeps::a_block_file},
    // A second Esc: a load whose read failed may leave a camera the board
    // has no program for, and the capture then waits for Esc.
    {"ConfigCapture", "config", {}, "key 'c'\ntype 500\nkey Enter\nkey Esc\nkey Esc\nkey Enter\nkey Enter\n",
     Keeps::a_block_file, false, false, true},
    {"EmsfileLoad", "emsfile", {"load", "IMAGE.CFG"}, "", Keeps::the_file, true},
    {"EmsfileSave", "emsfile", {"save", "IMAGE.CFG"}, "", Keeps::old_or_new, false, true},
    {"BlocktoolMake", "blocktool", {"make", "new.txt", "IMAGE.CFG"}, "", Keeps::old_or_new},
};

struct Case {
    const Operation* op;
    const char* fault;  // file_faults' KVTEST_FAIL
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.op->name << " " << c.fault; }

std::vector<Case> cases() {
    std::vector<Case> c;
    for (const Operation& op : OPERATIONS) {
        for (const char* fault : {"error", "full", "short"}) c.push_back({&op, fault});
        // blocktool powers no machine on: neither heap nor EMS.
        if (std::string(op.program) != "blocktool")
            for (const char* fault : {"heap", "ems"}) c.push_back({&op, fault});
    }
    return c;
}

class FaultLoop : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        fs::create_directory(dir / "work");
        work = fs::canonical(dir / "work");
        original = kvtest::read_file(kvtest::build_path("IMAGE.CFG"));
        // blocktool's new file: the sample with another exposure.
        std::string text = kvtest::dump_cfg(kvtest::build_path("IMAGE.CFG"));
        std::size_t at = text.find("entry \"Exposure\" u32 ");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, text.find('\n', at) - at, "entry \"Exposure\" u32 777");
        new_text = text;
    }

    std::map<std::string, std::string> environment() const {
        return {{"KVPC_STATE", (dir / "state").string()}, {"KVPC_CCD", "scene=ramp bias=0 noise=0 dark=0"}};
    }

    // The folder and the machine as the operation finds them.
    void prepare() {
        const Operation& op = *GetParam().op;
        fs::remove_all(dir / "state");
        fs::remove_all(work);
        fs::create_directory(work);
        kvtest::write_file(work / "IMAGE.CFG", original);
        kvtest::write_file(work / "new.txt", new_text);
        if (*op.script) kvtest::write_file(work / "input.txt", op.script);
        if (op.frames) fs::create_directory(work / "frames");
        if (op.from_ems) {
            auto env = environment();
            ASSERT_EQ(kvtest::run_program("emsfile", {"load", "IMAGE.CFG"}, env, work.string()).status, 0);
            ASSERT_EQ(kvtest::run_program("storeval", {"-$", "IMAGE.CFG", "Exposure", "250"}, env, work.string()).status, 0);
        }
        before = names();
    }

    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::recursive_directory_iterator(work)) n.insert(fs::relative(e.path(), work).string());
        return n;
    }

    // The run, with the Kth operation failing (0: none); fired: whether the
    // Kth came.
    RunResult run(long k, bool& fired) {
        const Operation& op = *GetParam().op;
        auto env = environment();
        if (*op.script) env["KVPC_INPUT"] = "input.txt";
        if (op.frames) env["KVPC_FRAMES"] = "frames";
        fs::path mark = dir / "fired";
        fs::remove(mark);
        const std::string fault = GetParam().fault;
        if (k > 0) env["KVTEST_FAIL_MARK"] = mark.string();
        if (k > 0 && (fault == "heap" || fault == "ems")) {
            // kvpc's own: the Kth far-heap block or EMS allocation.
            env[fault == "heap" ? "KVTEST_FAIL_HEAP_AT" : "KVTEST_FAIL_EMS_AT"] = std::to_string(k);
        } else if (k > 0) {
            const char* outer = std::getenv("LD_PRELOAD");
            std::string preload = kvtest::build_path("tests/libfile_faults.so");
            env["LD_PRELOAD"] = outer && *outer ? std::string(outer) + ":" + preload : preload;
            env["KVTEST_FOLDER"] = work.string();
            env["KVTEST_FAIL_AT"] = std::to_string(k);
            env["KVTEST_FAIL"] = fault;
        }
        RunResult r = kvtest::run_program(op.program, op.args, env, work.string(), "", 120);
        fired = fs::exists(mark);
        return r;
    }

    // The pseudo-files in EMS, as emslist names them.
    bool image_in_ems() {
        RunResult r = kvtest::run_program("emslist", {}, environment(), work.string());
        return r.out.find("IMAGE") != std::string::npos;
    }

    kvtest::TempDir dir;
    fs::path work;
    std::string original, new_text;
    std::set<std::string> before;
};

TEST_P(FaultLoop, EachFailureEndsCleanly) {
    const Operation& op = *GetParam().op;
    // What the operation makes when nothing fails.
    ASSERT_NO_FATAL_FAILURE(prepare());
    bool fired = false;
    RunResult good = run(0, fired);
    ASSERT_EQ(good.status, 0) << good.err;
    const std::string made = kvtest::read_file(work / "IMAGE.CFG");

    long k = 1;
    for (;; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k) + " fails (" + GetParam().fault + ")");
        ASSERT_NO_FATAL_FAILURE(prepare());
        RunResult r = run(k, fired);
        const std::string now = kvtest::read_file(work / "IMAGE.CFG");
        if (!fired) {
            // Past the last operation: the run as without faults.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(now, made);
            break;
        }
        // Ended by a failure it reports, or one it got over: never a crash,
        // a hang or a sanitizer's finding.
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.status >= 0 && r.status < 64) << r.status << " " << r.err << r.out;
        // config says why in a box on the screen; the tools in words.
        if (r.status != 0 && std::string(op.program) != "config") {
            EXPECT_NE(r.err + r.out, "") << "a failure said nothing, status " << r.status;
        }
        EXPECT_EQ(kvtest::dump_cfg(work / "IMAGE.CFG").rfind("not a block file", 0), std::string::npos)
            << kvtest::dump_cfg(work / "IMAGE.CFG");
        switch (op.keeps) {
            case Keeps::old_or_new:
                EXPECT_TRUE(now == original || now == made);
                if (r.status == 0) {
                    EXPECT_EQ(now, made);
                }
                break;
            case Keeps::the_file: EXPECT_EQ(now, original); break;
            case Keeps::a_block_file: break;
        }
        // Nothing beside the file: no temporary file, no frame cut short.
        std::set<std::string> after = names();
        for (const std::string& n : after) {
            if (before.count(n)) continue;
            EXPECT_EQ(n.rfind("frames/frame-", 0), 0u) << n << " left in the folder";
            EXPECT_EQ(fs::file_size(work / n) % 2880, 0u) << n << " is no whole FITS file";
        }
        if (op.loads) {
            EXPECT_EQ(image_in_ems(), r.status == 0);
        }
        if (HasFailure() || k > 5000) break;
    }
    RecordProperty("operations", std::to_string(k - 1));
}

INSTANTIATE_TEST_SUITE_P(Files, FaultLoop, ::testing::ValuesIn(cases()), [](const ::testing::TestParamInfo<Case>& info) {
    std::string f = info.param.fault;
    f[0] = static_cast<char>(f[0] - 'a' + 'A');
    return std::string(info.param.op->name) + "_" + f;
});

}  // namespace
