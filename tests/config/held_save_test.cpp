// Ctrl-C, a hang-up or a plain kill that comes after any one of a save's
// writes into the pseudo-file IMAGE ends config only once the save is
// whole, as on disk: the pseudo-file then holds every setting and region of
// the save. Each of the save's writes into EMS is counted (the stream's
// ems_write, wrapped at the link), and the signal is raised right after
// the chosen one, in a child that makes the save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "config/config_file.h"
#include "config/record.h"
#include "ems/ems.h"
#include "pc/pc.h"
#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"

namespace {

int writes_before_end = 0;  // 0: none
int end_signal = SIGTERM;

}  // namespace

extern "C" int32_t __real__Z9ems_writetPKvt(uint16_t handle, const void* buffer, uint16_t count);
extern "C" int32_t __wrap__Z9ems_writetPKvt(uint16_t handle, const void* buffer, uint16_t count) {
    int32_t r = __real__Z9ems_writetPKvt(handle, buffer, count);
    if (writes_before_end > 0 && --writes_before_end == 0) raise(end_signal);
    return r;
}

namespace {

namespace fs = std::filesystem;
using kvtest::Record;

class HeldSave : public kvtest::MachineTest {
protected:
    void SetUp() override {
        old_cwd = fs::current_path();
        fs::current_path(folder.path());
        power(pc::PIECE_EMS);
        ems_layer_reset();
    }
    void TearDown() override {
        ems_layer_reset();
        MachineTest::TearDown();
        fs::current_path(old_cwd);
    }
    // The pseudo-file IMAGE holding bytes.
    void make_image(const std::string& bytes) {
        handle = ems_alloc(static_cast<uint32_t>(bytes.size()));
        ASSERT_NE(handle, 0);
        put(bytes);
        pc::Regs r;
        r.ah = 0x53, r.al = 0x01, r.dx = handle;
        char name[8] = {'I', 'M', 'A', 'G', 'E', 0, 0, 0};
        r.ptr = name;
        pc::int86(0x67, r);
        ASSERT_EQ(r.ah, 0);
    }
    // Written into the store itself: the page leaves the frame.
    void put(const std::string& bytes) {
        ASSERT_EQ(ems_seek(handle, 0), 0);
        ASSERT_EQ(ems_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size())), int32_t(bytes.size()));
        ems_forget();
        ASSERT_EQ(ems_map(3, handle, 0xFFFF), 0);
    }
    std::string image(std::size_t n) {
        std::string bytes(n, '\0');
        EXPECT_EQ(ems_seek(handle, 0), 0);
        EXPECT_EQ(ems_read(handle, bytes.data(), static_cast<uint16_t>(n)), int32_t(n));
        ems_forget();
        EXPECT_EQ(ems_map(3, handle, 0xFFFF), 0);
        return bytes;
    }
    // A save of a new exposure and a region added to the one loaded, in a
    // child, ended by sig after its writes-th write into EMS (0: never).
    // Its exit status, or 128 + the signal that ended it.
    static int save_in_child(int writes, int sig) {
        pid_t pid = fork();
        if (pid == 0) {
            writes_before_end = writes;
            end_signal = sig;
            config_record_reset();
            load_config();
            Exposure = 555;
            regions[region_count++] = {60, 10, 0, 10, 10, 1, 1, 1};
            save_config();
            pc::power_off();  // as the program's end: the frame is written back
            std::_Exit(writes > 0 && writes_before_end > 0 ? 3 : 0);
        }
        int st = 0;
        EXPECT_EQ(waitpid(pid, &st, 0), pid);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }

    kvtest::TempDir folder;
    fs::path old_cwd;
    uint16_t handle = 0;
};

TEST_F(HeldSave, AnEndAfterAnyWriteWaitsForTheWholeSave) {
    std::string why;
    const fs::path disk = folder / "made.cfg";
    // No "Set_exposure", "MPP_mode", "High_gain" yet: the save adds them.
    ASSERT_TRUE(kvtest::write_cfg(disk, kvtest::cfg("entry \"Serial_size\" u16 512\nentry \"Parallel_size\" u16 512\n"
                                                    "entry \"Exposure\" u32 100\n" +
                                                    kvtest::track({{1, 10, 0, 10, 0, 10, 1, 1}})),
                                  &why))
        << why;
    const std::string before = kvtest::read_file(disk);
    make_image(before + std::string(200, '\0'));
    ASSERT_EQ(save_in_child(0, 0), 0);
    const std::size_t n = before.size() + 200;
    const std::string saved = image(n);
    ASSERT_NE(saved, before + std::string(200, '\0'));
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int ended = 0;
    for (int k = 1; k < 100; ++k) {
        SCOPED_TRACE("ended after write " + std::to_string(k));
        put(before + std::string(200, '\0'));
        const int sig = signals[k % 3];
        int status = save_in_child(k, sig);
        if (status == 3) break;  // fewer writes than k: every point was tried
        ++ended;
        EXPECT_EQ(status, 128 + sig);
        EXPECT_EQ(image(n), saved);
    }
    EXPECT_GE(ended, 5);  // values, three new blocks, a record, their entries
}

}  // namespace
