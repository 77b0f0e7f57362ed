// The machine the EMS tools run on in these tests: a state folder of the
// test's own, a work folder, and direct access to the same EMS store from
// the test for what no program of the suite does (unnamed handles).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ems/ems.h"
#include "pc/pc.h"
#include "tests/support/machine_test.h"

namespace emstools {

class EmsTools : public kvtest::MachineTest {
protected:
    std::map<std::string, std::string> env(const std::string& ems = "4.0") {
        return {{"KVPC_STATE", state.str()}, {"KVPC_EMS", ems}, {"KVPC_EMS_PAGES", std::to_string(pages)}};
    }
    kvtest::RunResult run(const std::string& program, const std::vector<std::string>& args,
                          const std::string& ems = "4.0") {
        return kvtest::run_program(program, args, env(ems), work.str());
    }

    // Runs body on this machine's EMS, in this process, and powers off.
    template <class Body>
    void on_machine(Body body) {
        ems_layer_reset();
        power(pc::PIECE_EMS, [this](pc::Settings& s) { s.ems_pages = pages; });
        body();
        ems_layer_reset();
        pc::power_off();
    }

    static uint16_t alloc_pages(uint16_t count) {
        pc::Regs r;
        r.ah = 0x43, r.bx = count;
        pc::int86(0x67, r);
        EXPECT_EQ(r.ah, 0);
        return r.dx;
    }

    // LD_PRELOAD for a program to run with tests/kill_at.cpp, after what
    // the tests themselves run with (the sanitizer run's library).
    static std::string kill_at_preload() {
        const char* outer = std::getenv("LD_PRELOAD");
        std::string own = kvtest::build_path("tests/libkill_at.so");
        return outer && *outer ? std::string(outer) + ":" + own : own;
    }

    // emslist's line for a handle.
    static std::string list_line(int handle, const std::string& name, long bytes) {
        char line[80];
        std::snprintf(line, sizeof line, " %5d         %-8.8s\t%10ld\n", handle, name.c_str(), bytes);
        return line;
    }

    int pages = 64;
    kvtest::TempDir work;
};

}  // namespace emstools
