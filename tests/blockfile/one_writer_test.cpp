// One writer of a block file at a time: a program holds the file, on disk
// or in EMS, from its open to its close, also through several opens of it;
// another program that opens it meanwhile waits, says after a second which
// program holds it, and then places its block by the directory as the
// first one left it, instead of over the first one's new record.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "blockfile/blockfile.h"
#include "ems/ems.h"
#include "tests/blockfile/block_image.h"

namespace {

using namespace blktest;

class OneWriter : public Storage {
protected:
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        Storage::TearDown();
    }
    // block_adder PATH NAME VALUE, its standard error into a file.
    void start_adder(const std::string& name, const std::string& value) {
        std::string program = kvtest::build_path("tests/block_adder"), err = (state / "adder.err").string();
        pid = fork();
        if (pid == 0) {
            kvtest::clean_environment({{"KVPC_STATE", state.str()}, {"KVPC_EMS", "4.0"}});
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
            execl(program.c_str(), program.c_str(), path.c_str(), name.c_str(), value.c_str(), nullptr);
            _exit(127);
        }
    }
    std::string adder_err() { return kvtest::read_file(state / "adder.err"); }
    // Waits until the adder has said text on standard error (true) or has
    // ended without saying it (false).
    bool adder_says(const std::string& text) {
        for (;;) {
            if (adder_err().find(text) != std::string::npos) return true;
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = 0;
                status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return adder_err().find(text) != std::string::npos;
            }
            usleep(10000);
        }
    }
    int adder_status() {
        if (pid > 0) {
            int st = 0;
            EXPECT_EQ(waitpid(pid, &st, 0), pid);
            pid = 0;
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return status;
    }
    static std::string own_name() {
        std::string comm = kvtest::read_file("/proc/self/comm");
        return comm.substr(0, comm.find('\n'));
    }

    pid_t pid = 0;
    int status = -1;
};

TEST_P(OneWriter, ASecondWriterWaitsForTheFirstsClose) {
    const std::vector<Field> fields = {{"Active", 4, 1}, {"Groups", 5, 4}};
    make(Image(5).block("Exposure", BT_U32, le32(100))
             .block("Track", BT_TABLE, table_data(fields, std::string("\x01\x02\0\0\0", 5)))
             .bytes());
    BlockFile* first = blk_open(path.c_str());
    BlockFile* again = blk_open(path.c_str());  // one program may open it twice
    ASSERT_TRUE(first && again);
    EXPECT_EQ(blk_get_u32(again, "Exposure", 0), 100u);
    EXPECT_EQ(blk_close(again), 0);  // the other open still holds it
    Table* t = tbl_open(first, "Track");
    ASSERT_NE(t, nullptr);

    start_adder("Cursor_x", "63");
    const std::string what = ems() ? "the EMS pseudo-file IMAGE" : path;
    ASSERT_TRUE(adder_says("kvpc: waiting for " + what + ": program " + std::to_string(getpid()) + " (" +
                           own_name() + ") holds it\n"))
        << "status " << status << ": " << adder_err();

    std::memcpy(t->record_buffer, "\x01\x07\0\0\0", 5);
    ASSERT_EQ(tbl_append(t), 0);
    tbl_close(t);
    ASSERT_EQ(blk_close(first), 0);
    ASSERT_EQ(adder_status(), 0) << adder_err();

    if (ems()) ems_cache_flush();
    BlockFile* f = blk_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 100u);
    EXPECT_EQ(blk_get_u32(f, "Cursor_x", 0), 63u);
    t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tbl_count(t), 2);
    ASSERT_EQ(tbl_read(t, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->record_buffer), 5), std::string("\x01\x07\0\0\0", 5));
    tbl_close(t);
    blk_close(f);
}

INSTANTIATE_TEST_SUITE_P(Both, OneWriter, testing::Values(Where::disk, Where::ems), where_name);

}  // namespace
