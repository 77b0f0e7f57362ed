/*
 * Exercises the emulated PC through its public calls: ports, memory addressing, interrupts, the
 * far heap, mapped windows, DOS files, virtual time and program exit. A test that touches the
 * machine calls power(0) first, then acts through one interface and often checks the result
 * through another, such as a far write read back by linear address. The file name cases are a
 * table run by one parameterised body, which compares the folder, the file contents and standard
 * error with what each row expects.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/machine_test.h"

namespace {

class Core : public kvtest::MachineTest {};

TEST_F(Core, UnclaimedPortReadsFF) {
    power(0);
    EXPECT_EQ(pc::inp(0x300), 0xFF);
    EXPECT_EQ(pc::inpw(0x300), 0xFFFF);
    pc::outp(0x300, 1);  // ignored
}

TEST_F(Core, ClaimedPortsAndWords) {
    power(0);
    uint8_t reg[2] = {0, 0};
    // The handlers hold reg by reference, so the claim must not be used once this test's locals
    // are gone.
    pc::claim_ports(0x300, 2, pc::PortHandler{
        [&](uint16_t p) { return reg[p - 0x300]; },
        [&](uint16_t p, uint8_t v) { reg[p - 0x300] = v; }, nullptr, nullptr});
    // A word access is split over two ports, low byte first: 0xEF goes to 0x300 and 0xBE to 0x301.
    pc::outpw(0x300, 0xBEEF);
    EXPECT_EQ(reg[0], 0xEF);
    EXPECT_EQ(reg[1], 0xBE);
    uint16_t words[2];
    pc::insw(0x300, words, 2);
    EXPECT_EQ(words[0], 0xBEEF);
    // Power off drops port claims, so after the next power on the same port reads as unclaimed
    // again.
    pc::power_off();
    power(0);
    EXPECT_EQ(pc::inp(0x300), 0xFF);
}

TEST_F(Core, FarPointersShareTheAddressSpace) {
    power(0);
    *pc::far_ptr(0x1234, 0x0010) = 0x5A;
    // Linear address is segment * 16 + offset: 0x12340 + 0x10 = 0x12350. Segment 0x1235 with
    // offset 0 gives the same sum, so both far pointers must be equal.
    EXPECT_EQ(*pc::linear_ptr(0x12350), 0x5A);
    EXPECT_EQ(pc::far_ptr(0x1235, 0), pc::far_ptr(0x1234, 0x10));
}

TEST_F(Core, InterruptWithoutVectorChangesNothing) {
    power(0);
    pc::Regs r;
    r.ax = 0x1234;
    pc::int86(0x60, r);
    EXPECT_EQ(r.ax, 0x1234);
}

TEST_F(Core, ServiceRunsWithInterruptsOffAndDosReadsItsVector) {
    power(0);
    // Starts true, so the check for false below also fails if the handler is never run.
    bool flag_in_handler = true;
    pc::set_service(0x60, 0xC800, 0x0042, [&](pc::Regs& r) {
        flag_in_handler = pc::interrupts_enabled();
        r.al = 7;
    });
    pc::Regs r;
    pc::int86(0x60, r);
    EXPECT_EQ(r.al, 7);
    EXPECT_FALSE(flag_in_handler);
    EXPECT_TRUE(pc::interrupts_enabled());

    // DOS function 0x35 takes the interrupt number in AL and returns its vector in ES:BX.
    pc::Regs q;
    q.ah = 0x35;
    q.al = 0x60;
    pc::int86(0x21, q);
    EXPECT_EQ(q.es, 0xC800);
    EXPECT_EQ(q.bx, 0x0042);
    // A vector takes four bytes at number * 4, offset word first and then segment word, both low
    // byte first. Bytes 2 and 3 are therefore the segment 0xC800 as 0x00, 0xC8.
    EXPECT_EQ(pc::linear_ptr(0x60 * 4)[2], 0x00);
    EXPECT_EQ(pc::linear_ptr(0x60 * 4)[3], 0xC8);
}

TEST_F(Core, RegisterHalves) {
    pc::Regs r;
    r.ax = 0x1A00;
    EXPECT_EQ(r.ah, 0x1A);
    EXPECT_EQ(r.al, 0x00);
    // Both halves are written, so bx is fully determined: 0x01 high and 0x08 low make 0x0108.
    r.bl = 0x08;
    r.bh = 0x01;
    EXPECT_EQ(r.bx, 0x0108);
}

TEST_F(Core, FarHeapFailsTheNthAllocation) {
    power(0);
    long before = pc::far_outstanding();
    // The count starts here and the failure happens once: the third allocation returns null and
    // the fourth succeeds, which leaves three blocks outstanding.
    pc::far_fail_nth(3);
    void* a = pc::far_alloc(10);
    void* b = pc::far_alloc(10);
    void* c = pc::far_alloc(10);
    void* d = pc::far_alloc(10);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(pc::far_outstanding(), before + 3);
    for (void* p : {a, b, d}) pc::far_free(p);
    EXPECT_EQ(pc::far_outstanding(), before);
}

TEST_F(Core, WindowsMapFilesAndSkipSameRemap) {
    power(0);
    kvtest::TempDir dir;
    auto file = dir / "page";
    kvtest::write_file(file, std::string(8192, 'a'));
    int fd = pc::dos_open(file.c_str(), pc::DOS_READ_WRITE);
    ASSERT_GE(fd, 0);
    uint64_t before = pc::remap_count();
    // Maps the second 4096 bytes of the file at segment 0xD000. The repeat with identical
    // arguments must succeed without counting as another remap.
    ASSERT_TRUE(pc::map_window(0xD0000, 4096, fd, 4096));
    ASSERT_TRUE(pc::map_window(0xD0000, 4096, fd, 4096));
    EXPECT_EQ(pc::remap_count(), before + 1);
    *pc::far_ptr(0xD000, 0) = 'z';
    pc::unmap_window(0xD0000, 4096);
    // With the window gone the address reads 0, not the 'z' just stored; that byte must be found
    // in the file at 4096 + 0.
    EXPECT_EQ(*pc::far_ptr(0xD000, 0), 0);
    pc::dos_close(fd);
    std::string bytes = kvtest::read_file(file);
    EXPECT_EQ(bytes[4096], 'z');
    EXPECT_EQ(bytes[0], 'a');
}

TEST_F(Core, DosFiles) {
    power(0);
    kvtest::TempDir dir;
    auto file = (dir / "f.bin").string();
    EXPECT_EQ(pc::dos_open(file.c_str(), pc::DOS_READ), -1);
    int h = pc::dos_create(file.c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(pc::dos_write(h, "hello", 5), 5);
    EXPECT_EQ(pc::dos_seek(h, 1, pc::DOS_SEEK_SET), 1);
    char buf[8] = {};
    // Asks for 8 bytes from position 1 of a 5 byte file and gets the 4 that remain. The zeroed
    // buffer supplies the terminator for the string comparison.
    EXPECT_EQ(pc::dos_read(h, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(pc::dos_seek(h, 0, pc::DOS_SEEK_END), 5);
    EXPECT_EQ(pc::dos_close(h), 0);
}

// DOS names know no case: the exact name first, else the one entry that
// matches it ignoring case, in each folder of the path; two such entries
// make the name ambiguous. A create makes the name as written only when
// nothing matches it.
struct DosName {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    std::vector<std::string> files;  // each holds its own name
    const char* asked;
    bool create;
    const char* got;  // the file opened, or created anew; nullptr: none
    bool ambiguous = false;
};

// GoogleTest finds this overload by argument type and prints the row's name in place of its raw
// bytes.
void PrintTo(const DosName& c, std::ostream* os) { *os << c.name; }

class DosNames : public Core, public ::testing::WithParamInterface<DosName> {};

TEST_P(DosNames, AreFoundWhateverTheirCase) {
    const DosName& c = GetParam();
    power(0);
    kvtest::TempDir dir;
    // Each file holds its own relative path, so the bytes read later tell which of several similar
    // names was opened.
    for (const std::string& f : c.files) {
        std::filesystem::create_directories((dir / f).parent_path());
        kvtest::write_file(dir / f, f);
    }
    testing::internal::CaptureStderr();
    const std::string asked = (dir / c.asked).string();
    int h = c.create ? pc::dos_create(asked.c_str()) : pc::dos_open(asked.c_str(), pc::DOS_READ_WRITE);
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file()) after.push_back(std::filesystem::relative(e.path(), dir.path()).string());
    std::sort(after.begin(), after.end());
    std::vector<std::string> before = c.files;
    // A create adds a name only if that file was not there: "CreateNew" expects IMAGE.CFG beside
    // other.cfg, while "CreateOverOtherCase" expects image.cfg alone.
    if (c.create && c.got && std::find(before.begin(), before.end(), c.got) == before.end()) before.push_back(c.got);
    std::sort(before.begin(), before.end());
    EXPECT_EQ(after, before) << "no other file made";
    if (!c.got) {
        EXPECT_EQ(h, -1);
    } else {
        ASSERT_GE(h, 0);
        char buf[64] = {};
        if (c.create) EXPECT_EQ(pc::dos_write(h, "new", 3), 3);
        else EXPECT_EQ(pc::dos_read(h, buf, sizeof buf - 1), static_cast<int>(std::strlen(c.got)));
        EXPECT_EQ(pc::dos_close(h), 0);
        // A create must also empty an existing file: the 9 bytes of image.cfg become just "new".
        EXPECT_EQ(kvtest::read_file(dir / c.got), c.create ? std::string("new") : std::string(c.got));
        if (!c.create) {
            EXPECT_STREQ(buf, c.got);
        }
    }
    if (c.ambiguous) {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(err.rfind("kvpc: " + asked + " is ambiguous: ", 0), 0u) << err;
        for (const std::string& f : c.files)
            if (f != c.asked) {
                EXPECT_NE(err.find("'" + (dir / f).string() + "'"), std::string::npos) << f << ": " << err;
            }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Matters most for a create, which must refuse before it truncates either candidate.
        for (const std::string& f : c.files) EXPECT_EQ(kvtest::read_file(dir / f), f) << "untouched";
    } else {
        EXPECT_EQ(err, "");
    }
}

// Rows with names that differ only in case need a temporary folder on a case sensitive file
// system; elsewhere those files would collapse into one.
INSTANTIATE_TEST_SUITE_P(
    Files, DosNames,
    ::testing::Values(DosName{"Exact", {"IMAGE.CFG"}, "IMAGE.CFG", false, "IMAGE.CFG"},
                      DosName{"OtherCase", {"image.cfg"}, "IMAGE.CFG", false, "image.cfg"},
                      DosName{"ExactFirst", {"IMAGE.CFG", "image.cfg"}, "image.cfg", false, "image.cfg"},
                      DosName{"ExactFirstOfThree", {"Image.cfg", "IMAGE.CFG", "image.cfg"}, "IMAGE.CFG", false,
                              "IMAGE.CFG"},
                      DosName{"Ambiguous", {"Image.Cfg", "image.cfg"}, "IMAGE.CFG", false, nullptr, true},
                      DosName{"AmbiguousOfThree", {"Image.Cfg", "image.cfg", "IMAGE.cfg"}, "IMAGE.CFG", false,
                              nullptr, true},
                      DosName{"Missing", {"image.cfg.bak"}, "IMAGE.CFG", false, nullptr},
                      DosName{"FolderInOtherCase", {"Cam/image.cfg"}, "CAM/IMAGE.CFG", false, "Cam/image.cfg"},
                      DosName{"CreateOverOtherCase", {"image.cfg"}, "IMAGE.CFG", true, "image.cfg"},
                      DosName{"CreateNew", {"other.cfg"}, "IMAGE.CFG", true, "IMAGE.CFG"},
                      DosName{"CreateInFolderInOtherCase", {"Cam/x"}, "CAM/IMAGE.CFG", true, "Cam/IMAGE.CFG"},
                      DosName{"CreateAmbiguous", {"Image.Cfg", "image.cfg"}, "IMAGE.CFG", true, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Core, VirtualTimeMovesWithPollsOnly) {
    power(0);
    uint64_t t0 = pc::now_us();
    // Reading the clock must not move it; a poll or an explicit advance does.
    EXPECT_EQ(pc::now_us(), t0);
    pc::poll(pc::PollKind::keyboard);
    EXPECT_GT(pc::now_us(), t0);
    uint64_t t1 = pc::now_us();
    pc::advance_us(5000000);
    EXPECT_EQ(pc::now_us(), t1 + 5000000);
}

TEST_F(Core, DosExitEndsWithStatusAfterHooks) {
    // The statement runs in a child process, so neither the exit nor the hook reaches the other
    // tests. In 0x4C05, AH 0x4C is the DOS terminate call and AL 5 the exit status.
    EXPECT_EXIT(
        {
            power(0);
            pc::add_exit_hook([] { std::fputs("hook ran", stderr); });
            pc::Regs r;
            r.ax = 0x4C05;
            pc::int86(0x21, r);
        },
        ::testing::ExitedWithCode(5), "hook ran");
}

}  // namespace
