// The page store file: private, shared, refused and left alone when it is
// damaged, put back from its copy when a write was cut short, upgraded from
// the first format, the page count of a store made with another one, and
// the unnamed handles of programs that ended given back.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pc/ems_store.h"
#include "pc/host/posix.h"
#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

namespace fs = std::filesystem;
using emstest::ems_call;
using emstest::EmsTest;
using pc::ems::COPY_AT;
using pc::ems::HEADER_BYTES;

// Builds a store file through the driver, alters its bytes or its table from outside, then starts
// the driver again and checks whether it accepts, mends or refuses the file. make_store leaves
// known contents and the machine off; changes go between it and start64. The table lies in the
// file twice, at 0 and at COPY_AT, so damage to one place can be mended from the other. The
// offsets fit together: 64 + 255 * 16 = 4144 and 4144 + 2048 * 4 = 12336.
constexpr std::size_t HANDLE_TABLE = 64, HANDLE_1 = 64 + 16, HANDLE_2 = 64 + 32, PAGE_MAP = 4144,
                      OWNERS = 12336;

// Stores the low byte first whatever the host's byte order: 4000 (0x0FA0) becomes A0 0F. Both
// bytes must already exist in b.
void set16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void set32(std::string& b, std::size_t at, uint32_t v) {
    set16(b, at, static_cast<uint16_t>(v));
    set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t get32(const std::string& b, std::size_t at) {
    uint32_t v = 0;
    // The cast to uint8_t matters where char is signed: a byte of 0x80 or more would otherwise set
    // all the higher bits of v.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}
// Only a pointer is handed on, so the string must hold a whole header.
uint32_t checksum(const std::string& header) {
    return pc::ems::header_checksum(reinterpret_cast<const uint8_t*>(header.data()));
}

class Store : public EmsTest {
protected:
    fs::path store_file() { return state / "ems.store"; }

    // A store of 64 pages holding handle 1 (2 pages, named IMAGE, filled
    // with the pattern), handle 2 (1 page, named OTHER) and handle 3 (1
    // page, unnamed, this program's).
    void make_store() {
        ems_layer_reset();
        start([](pc::Settings& s) { s.ems_pages = 64; });
        // The order of these allocations fixes the handle numbers 1, 2 and 3 that the tests use as
        // literals. Together they take four pages, which leaves 60 of 64 free.
        uint16_t h = alloc_pages(2);
        emstest::set_name(h, "IMAGE");
        fill(h);
        emstest::set_name(alloc_pages(1), "OTHER");
        alloc_pages(1);
        ems_layer_reset();
        pc::power_off();
    }
    // The store is opened and judged during start, so tests that care about messages capture
    // stderr around this call.
    void start64() {
        ems_layer_reset();
        start([](pc::Settings& s) { s.ems_pages = 64; });
    }

    std::string header(int64_t at = 0) { return kvtest::read_part(store_file(), at, HEADER_BYTES); }
    // Changes the table in both its places, checksum kept right: damage no
    // copy can mend.
    void edit_table(void (*change)(std::string&)) {
        // Each place is read, changed and written by itself, so change runs twice and must depend
        // on nothing but the string it gets. The checksum is set last because it has to match the
        // changed bytes.
        for (int64_t at : {int64_t{0}, COPY_AT}) {
            std::string h = header(at);
            change(h);
            set32(h, pc::ems::CHECKSUM_AT, checksum(h));
            kvtest::patch_file(store_file(), at, h);
        }
    }
    // Another program of the machine, played by a second open store.
    template <class Change>
    void other_program(Change change) {
        pc::ems::Store other;
        std::string error;
        ASSERT_TRUE(other.open(store_file().string(), 64, error)) << error;
        // The 0 returned by the lambda is the success status that update is expected to hand back.
        ASSERT_EQ(other.update([&](pc::ems::Table& t) -> uint8_t {
            change(t);
            return 0;
        }), 0);
        other.close();
    }
};

TEST_F(Store, IsPrivateToTheUser) {
    alloc_pages(1);
    auto perms = fs::status(store_file()).permissions();
    // Equality, not a test for two bits: owner read and write must be set, and any bit for group
    // or others fails.
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Damage takes a DamagedStore in its function pointer, and DamagedStore takes Damage as its
// parameter type, so one of them has to be declared ahead.
class DamagedStore;

// One way of damaging a store, and a word of the message it must give.
struct Damage {
    const char* name;
    void (*spoil)(DamagedStore& s, const fs::path& file);
    // Checked so that a store refused for some other reason does not pass.
    const char* says;
};

// edit_table is protected in Store; it is made public here because the lambdas in the damage list
// call it from outside the class.
class DamagedStore : public Store, public ::testing::WithParamInterface<Damage> {
public:
    using Store::edit_table;
};

TEST_P(DamagedStore, IsReportedAndLeftAsItWas) {
    make_store();
    GetParam().spoil(*this, store_file());
    // Taken after the damage and before the start, so that any attempt to mend or rewrite the file
    // shows as a difference.
    std::string main = header(), copy = header(COPY_AT);
    auto size = fs::file_size(store_file());
    ::testing::internal::CaptureStderr();
    start64();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kvpc: EMS store " + store_file().string() + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
    EXPECT_NE(err.find("EMS is off"), std::string::npos) << err;
    EXPECT_EQ(ems_driver_present(), 0);
    // The comparison waits for power off, so a write made while shutting down is caught as well.
    pc::power_off();
    EXPECT_EQ(header(), main);
    EXPECT_EQ(header(COPY_AT), copy);
    EXPECT_EQ(fs::file_size(store_file()), size);
}

// Cases that patch the file directly are refused by its magic, format, size or checksum. Those
// that go through edit_table carry a valid checksum, so only the checks on the table's contents
// can catch them. HandleClaimsMorePages, for example, sets the count of handle 1 to 5 while the
// page map gives it 2.
INSTANTIATE_TEST_SUITE_P(
    Ways, DamagedStore,
    ::testing::Values(
        Damage{"BadMagic", [](DamagedStore&, const fs::path& f) { kvtest::patch_file(f, 0, "X"); }, "not an EMS store"},
        Damage{"OtherFormat", [](DamagedStore&, const fs::path& f) { kvtest::patch_file(f, 8, "\x03"); }, "format 3"},
        Damage{"Truncated", [](DamagedStore&, const fs::path& f) { fs::resize_file(f, 16384 + 10 * 16384); }, "bytes"},
        Damage{"TooShort", [](DamagedStore&, const fs::path& f) { fs::resize_file(f, 100); }, "not an EMS store"},
        Damage{"BothCopiesOverwritten",
               [](DamagedStore&, const fs::path& f) {
                   // Both places are hit because a single bad one would be put back from the other
                   // without a message.
                   kvtest::patch_file(f, 5000, "\x77");
                   kvtest::patch_file(f, COPY_AT + 5000, "\x77");
               },
               "copy are damaged"},
        Damage{"PageCountOutOfRange",
               [](DamagedStore& s, const fs::path&) { s.edit_table([](std::string& b) { set16(b, 24, 4000); }); },
               "page count"},
        Damage{"PageWithTwoOwners",
               [](DamagedStore& s, const fs::path&) {
                   s.edit_table([](std::string& b) {
                       // Entry 10 of the page map, at 4144 + 40, now says handle 1, page 0. Handle
                       // 1 already has a page 0 elsewhere.
                       set16(b, PAGE_MAP + 4 * 10, 1);
                       set16(b, PAGE_MAP + 4 * 10 + 2, 0);
                   });
               },
               "page map"},
        Damage{"HandleClaimsMorePages",
               [](DamagedStore& s, const fs::path&) { s.edit_table([](std::string& b) { set16(b, HANDLE_1 + 2, 5); }); },
               "claim"},
        Damage{"ClosedHandleOwnsPages",
               [](DamagedStore& s, const fs::path&) { s.edit_table([](std::string& b) { b[HANDLE_1] = 0; }); },
               "handle 1"},
        Damage{"SystemHandleClosed",
               [](DamagedStore& s, const fs::path&) { s.edit_table([](std::string& b) { b[HANDLE_TABLE] = 0; }); },
               "handle 0"},
        Damage{"OwnerOutOfRange",
               [](DamagedStore& s, const fs::path&) {
                   // The table has 255 entries, handles 0 to 254, so 300 names none.
                   s.edit_table([](std::string& b) { set16(b, PAGE_MAP + 4 * 11, 300); });
               },
               "page map"},
        Damage{"TwoHandlesOneName",
               [](DamagedStore& s, const fs::path&) {
                   // The length 8 is given because the string would otherwise end at the first
                   // zero. Replacing 8 bytes by 8 keeps all later offsets in place.
                   s.edit_table([](std::string& b) { b.replace(HANDLE_2 + 8, 8, std::string("IMAGE\0\0\0", 8)); });
               },
               "handles 1 and 2 carry one name"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(Store, TableCutShortIsPutBackFromItsCopy) {
    make_store();
    // A program killed in the middle of writing the table leaves part of
    // it new and part old; here a quarter is not even the old one.
    kvtest::patch_file(store_file(), 8192, std::string(4096, '\x5A'));
    ::testing::internal::CaptureStderr();
    start64();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 1);
    EXPECT_EQ(ems_find_name("OTHER\0\0\0"), 2);
    EXPECT_EQ(ems_handle_pages(1), 2);
    // Lies in the handle's second page, so both the restored page map and the page data have to be
    // right.
    EXPECT_EQ(at(1, emstest::PAGE + 5), emstest::pattern(emstest::PAGE + 5));
    EXPECT_EQ(ems_free_pages(), 60);
    std::string main = header();
    // The repair must reach the file and not just the driver's memory: the main table has a valid
    // checksum again and equals the copy.
    EXPECT_EQ(get32(main, pc::ems::CHECKSUM_AT), checksum(main));
    EXPECT_EQ(main, header(COPY_AT));
}

TEST_F(Store, FirstFormatIsUpgradedWithAllItHolds) {
    make_store();
    // The store as the first format wrote it: no checksum, serials, owners
    // or copy, and only as many pages as it has.
    std::string h = header();
    set32(h, 8, 1);
    h.replace(32, 32, std::string(32, '\0'));
    // Clears bytes 4 to 7 of each 16-byte entry; the page count at 2 and the name at 8 stay.
    for (int i = 0; i < pc::ems::HANDLES; ++i) set32(h, HANDLE_TABLE + 16 * i + 4, 0);
    h.replace(OWNERS, HEADER_BYTES - OWNERS, std::string(HEADER_BYTES - OWNERS, '\0'));
    // Keeps the header and 64 pages, which also cuts off the copy, so the edited header is written
    // at 0 only.
    fs::resize_file(store_file(), 16384 + 64 * 16384);
    kvtest::patch_file(store_file(), 0, h);

    ::testing::internal::CaptureStderr();
    start64();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 1);
    EXPECT_EQ(at(1, 77), emstest::pattern(77));
    EXPECT_EQ(ems_find_name("OTHER\0\0\0"), 2);
    EXPECT_EQ(ems_handle_pages(3), 1);  // no owner is known: kept
    EXPECT_EQ(ems_free_pages(), 60);
    EXPECT_EQ(get32(header(), 8), 2u);
    EXPECT_EQ(fs::file_size(store_file()), static_cast<uintmax_t>(pc::ems::STORE_BYTES));
    // Its handles are new allocations to the driver, as any other's.
    EXPECT_EQ(alloc_pages(1), 4);
    // Function 45h releases handle 3. The next allocation then gets the free number 3 and not 5.
    EXPECT_EQ(ems_call(0x45, 0, 3).ah, 0);
    EXPECT_EQ(alloc_pages(1), 3);
}

TEST_F(Store, EmptyFileIsMadeANewStore) {
    ems_layer_reset();
    pc::power_off();
    // An empty file counts as no store yet, unlike the 100-byte file of TooShort, which is
    // refused.
    kvtest::write_file(store_file(), "");
    start([](pc::Settings& s) { s.ems_pages = 16; });
    EXPECT_EQ(ems_driver_present(), 1);
    EXPECT_EQ(ems_call(0x42).dx, 16);
    EXPECT_EQ(fs::file_size(store_file()), static_cast<uintmax_t>(pc::ems::STORE_BYTES));
}

TEST_F(Store, UnusedStoreTakesTheMachinesPageCount) {
    EXPECT_EQ(ems_call(0x42).dx, 2048);
    ems_layer_reset();
    start64();
    // Function 42h gives the total pages in DX and the free ones in BX. No handle was allocated,
    // so the count can drop from 2048 to 64.
    EXPECT_EQ(ems_call(0x42).dx, 64);
    EXPECT_EQ(ems_call(0x42).bx, 64);
}

TEST_F(Store, StoreInUseKeepsItsPageCount) {
    make_store();
    // 128 pages are asked for, but the store has handles, so it stays at 64 with 64 - 4 = 60 free.
    start([](pc::Settings& s) { s.ems_pages = 128; });
    pc::Regs r = ems_call(0x42);
    EXPECT_EQ(r.dx, 64);
    EXPECT_EQ(r.bx, 60);
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 1);
}

TEST_F(Store, ChangesByAnotherProgramAreSeen) {
    uint16_t h = alloc_pages(1);
    // The driver is running all the while, so it has to look at the shared table again and not
    // rely on what it read at its start.
    other_program([&](pc::ems::Table& t) { t.handles[h].name = {'O', 'T', 'H', 'E', 'R', 0, 0, 0}; });
    EXPECT_EQ(ems_find_name("OTHER\0\0\0"), h);
}

// Handle 3 of make_store given an owner; whether the next program to open
// the store gives it back.
enum class Owner { ended, reused_pid, earlier_boot, unknown };

struct Orphan {
    const char* name;
    Owner owner;
    bool named;
    bool given_back;
};

class Orphans : public Store, public ::testing::WithParamInterface<Orphan> {};

TEST_P(Orphans, UnnamedHandlesOfEndedProgramsAreGivenBack) {
    const Orphan& c = GetParam();
    if (c.owner == Owner::earlier_boot && pc::host::boot_identity() == std::array<uint8_t, 16>{})
        GTEST_SKIP() << "the host does not name its boots";
    make_store();
    pc::ems::Owner owner;
    // Starts from this running process, and each case then changes only what it tests. For
    // earlier_boot the owner stays alive, so the boot identity alone must decide.
    pc::host::process_identity(owner.pid, owner.start);
    if (c.owner == Owner::ended) {
        pid_t child = fork();
        // _exit skips the exit handlers and stream buffers inherited from the test program.
        if (child == 0) _exit(0);
        ASSERT_GT(child, 0);
        // Once waited for, the child is gone entirely and its pid names no process.
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
        owner.pid = static_cast<uint32_t>(child);
    } else if (c.owner == Owner::reused_pid) {
        owner.start += 1;  // this pid, but another program's start
    } else if (c.owner == Owner::unknown) {
        owner = {};
    }
    other_program([&](pc::ems::Table& t) {
        t.handles[3].owner = owner;
        if (c.named) t.handles[3].name = {'K', 'E', 'P', 'T', 0, 0, 0, 0};
        // Flipping all bits makes the byte differ whatever it held.
        if (c.owner == Owner::earlier_boot) t.boot[0] ^= 0xFF;
    });
    start64();
    EXPECT_EQ(ems_handle_pages(3), c.given_back ? -1 : 1);
    // Handle 3 has one page, so giving it back raises 60 to 61.
    EXPECT_EQ(ems_free_pages(), c.given_back ? 61 : 60);
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 1);  // named handles stay, whoever made them
    EXPECT_EQ(ems_find_name("OTHER\0\0\0"), 2);
}

INSTANTIATE_TEST_SUITE_P(Owners, Orphans,
                         ::testing::Values(Orphan{"ProgramEnded", Owner::ended, false, true},
                                           Orphan{"PidNowAnotherProgram", Owner::reused_pid, false, true},
                                           Orphan{"EarlierBoot", Owner::earlier_boot, false, true},
                                           Orphan{"OwnerUnknown", Owner::unknown, false, false},
                                           Orphan{"NamedOfEndedProgram", Owner::ended, true, false},
                                           Orphan{"NamedFromEarlierBoot", Owner::earlier_boot, true, false}),
                         [](const ::testing::TestParamInfo<Orphan>& info) { return std::string(info.param.name); });

TEST_F(Store, UnnamedHandleStaysWhileItsProgramRuns) {
    make_store();
    // The owner: a program that tells who it is and runs until told to end.
    int who[2], end[2];
    // The pipe who carries the child's identity to the parent. Nothing is ever written to end:
    // closing its last write end is the signal to stop.
    ASSERT_EQ(pipe(who), 0);
    ASSERT_EQ(pipe(end), 0);
    pid_t child = fork();
    if (child == 0) {
        close(who[0]);
        // If the child kept its own write end open, its read below would never see the end of the
        // pipe.
        close(end[1]);
        pc::ems::Owner me;
        pc::host::process_identity(me.pid, me.start);
        ssize_t w = write(who[1], &me, sizeof me);
        char c;
        ssize_t r = read(end[0], &c, 1);
        _exit(w == sizeof me && r >= 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // With this end closed, the read below returns short instead of blocking if the child dies
    // before it writes.
    close(who[1]);
    close(end[0]);
    pc::ems::Owner owner;
    ASSERT_EQ(read(who[0], &owner, sizeof owner), static_cast<ssize_t>(sizeof owner));
    close(who[0]);
    other_program([&](pc::ems::Table& t) { t.handles[3].owner = owner; });
    start64();
    EXPECT_EQ(ems_handle_pages(3), 1);

    // Ended, not yet waited for (a zombie): it runs no more.
    close(end[1]);
    siginfo_t info{};
    // Waits for the exit, but WNOWAIT leaves the child a zombie, so its pid still exists during
    // the next start.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    start64();
    EXPECT_EQ(ems_handle_pages(3), -1);
    // Reaps the child at last; success shows that it was still a zombie until now.
    EXPECT_EQ(waitpid(child, nullptr, 0), child);
}

}  // namespace
