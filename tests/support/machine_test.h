// Test support: a fixture that powers on the pieces of kvpc a test needs,
// each test with a fresh private state folder, and a runner for the built
// programs as a user starts them (arguments, KVPC_* settings, a folder).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace kvtest {

// A fresh empty folder under the system's temporary folder, removed by the
// destructor (or at the process's exit, or by a later sweep when the
// process was killed).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Removes the folders that test processes which have ended left in the
// temporary folder (or in where); how many.
int sweep_ended_folders();
int sweep_ended_folders(const std::filesystem::path& where);

class MachineTest : public ::testing::Test {
protected:
    // Powers on the pieces with test settings (headless, virtual clock, the
    // state in this test's own folder), changed by tweak first.
    void power(unsigned pieces, const std::function<void(pc::Settings&)>& tweak = {});
    void TearDown() override;

    TempDir state;
};

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
    bool timed_out = false;  // killed at the deadline
};

// Runs a built program (by name, from build/bin) in folder cwd with the
// given extra environment (KVPC_STATE defaults to state_dir when given).
// With deadline_s > 0 a run still going after that many seconds of wall
// time is killed (timed_out), so a run that would hang fails its test
// instead of holding up the suite.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& cwd = "", const std::string& input = "", int deadline_s = 0);

// A tool of the host (fitsverify, python3) run by the shell, its standard
// output and error together; without the sanitizers' preload and settings,
// as the tool is not built with them.
struct ToolRun {
    int status = -1;
    std::string out;
};
ToolRun tool(const std::string& command);

// In a forked child about to run a program: a clean machine's environment
// (no display, none of the test caller's KVPC_* settings), env set over it.
void clean_environment(const std::map<std::string, std::string>& env);

// Path of a built program, of the source tree, of the build tree.
std::string bin_path(const std::string& program);
std::string source_path(const std::string& rel);
std::string build_path(const std::string& rel);

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);
// Part of a file, and bytes written over part of it in place (large sparse
// files such as the EMS store stay as they are around it).
std::string read_part(const std::filesystem::path& p, uint64_t offset, std::size_t count);
void patch_file(const std::filesystem::path& p, uint64_t offset, const std::string& bytes);

}  // namespace kvtest
