// The page store file: private, shared, refused and left alone when it is
// damaged, and the page count of a store made with another one.
#include <filesystem>
#include <string>

#include "pc/ems_store.h"
#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

namespace fs = std::filesystem;
using emstest::ems_call;
using emstest::EmsTest;

class Store : public EmsTest {
protected:
    fs::path store_file() { return state / "ems.store"; }

    // A store of 64 pages holding handle 1 (2 pages, named IMAGE).
    void make_store() {
        ems_layer_reset();
        start([](pc::Settings& s) { s.ems_pages = 64; });
        uint16_t h = alloc_pages(2);
        emstest::set_name(h, "IMAGE");
        ems_layer_reset();
        pc::power_off();
    }
};

TEST_F(Store, IsPrivateToTheUser) {
    alloc_pages(1);
    auto perms = fs::status(store_file()).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// One way of damaging a store, and a word of the message it must give.
struct Damage {
    const char* name;
    void (*spoil)(std::string& bytes);
    const char* says;
};

void set16(std::string& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

constexpr std::size_t HANDLE_1 = 64 + 16, PAGE_MAP = 4144;

class DamagedStore : public Store, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStore, IsReportedAndLeftAsItWas) {
    make_store();
    std::string bytes = kvtest::read_file(store_file());
    GetParam().spoil(bytes);
    kvtest::write_file(store_file(), bytes);
    ::testing::internal::CaptureStderr();
    start([](pc::Settings& s) { s.ems_pages = 64; });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kvpc: EMS store " + store_file().string() + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(GetParam().says), std::string::npos) << err;
    EXPECT_NE(err.find("EMS is off"), std::string::npos) << err;
    EXPECT_EQ(ems_driver_present(), 0);
    pc::power_off();
    EXPECT_EQ(kvtest::read_file(store_file()), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DamagedStore,
    ::testing::Values(
        Damage{"BadMagic", [](std::string& b) { b[0] = 'X'; }, "not an EMS store"},
        Damage{"OtherFormat", [](std::string& b) { b[8] = 2; }, "format 2"},
        Damage{"Truncated", [](std::string& b) { b.resize(16384 + 10 * 16384); }, "bytes"},
        Damage{"TooShort", [](std::string& b) { b.resize(100); }, "not an EMS store"},
        Damage{"PageCountOutOfRange", [](std::string& b) { set16(b, 24, 4000); }, "page count"},
        Damage{"PageWithTwoOwners",
               [](std::string& b) {
                   set16(b, PAGE_MAP + 4 * 10, 1);
                   set16(b, PAGE_MAP + 4 * 10 + 2, 0);
               },
               "page map"},
        Damage{"HandleClaimsMorePages", [](std::string& b) { set16(b, HANDLE_1 + 2, 5); }, "claim"},
        Damage{"ClosedHandleOwnsPages", [](std::string& b) { b[HANDLE_1] = 0; }, "handle 1"},
        Damage{"SystemHandleClosed", [](std::string& b) { b[64] = 0; }, "handle 0"},
        Damage{"OwnerOutOfRange", [](std::string& b) { set16(b, PAGE_MAP + 4 * 11, 300); }, "page map"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(Store, EmptyFileIsMadeANewStore) {
    ems_layer_reset();
    pc::power_off();
    kvtest::write_file(store_file(), "");
    start([](pc::Settings& s) { s.ems_pages = 16; });
    EXPECT_EQ(ems_driver_present(), 1);
    EXPECT_EQ(ems_call(0x42).dx, 16);
    EXPECT_EQ(fs::file_size(store_file()), 16384u + 16 * 16384u);
}

TEST_F(Store, UnusedStoreTakesTheMachinesPageCount) {
    EXPECT_EQ(ems_call(0x42).dx, 2048);
    ems_layer_reset();
    start([](pc::Settings& s) { s.ems_pages = 64; });
    EXPECT_EQ(ems_call(0x42).dx, 64);
    EXPECT_EQ(ems_call(0x42).bx, 64);
}

TEST_F(Store, StoreInUseKeepsItsPageCount) {
    make_store();
    start([](pc::Settings& s) { s.ems_pages = 128; });
    pc::Regs r = ems_call(0x42);
    EXPECT_EQ(r.dx, 64);
    EXPECT_EQ(r.bx, 62);
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 1);
}

TEST_F(Store, ChangesByAnotherProgramAreSeen) {
    // Another program of the machine is played by a second open store: the
    // driver re-reads the table when it has changed under it.
    uint16_t h = alloc_pages(1);
    pc::ems::Store other;
    std::string error;
    ASSERT_TRUE(other.open(store_file().string(), 2048, error)) << error;
    ASSERT_EQ(other.update([&](pc::ems::Table& t) -> uint8_t {
        t.handles[h].name = {'O', 'T', 'H', 'E', 'R', 0, 0, 0};
        return 0;
    }), 0);
    other.close();
    EXPECT_EQ(ems_find_name("OTHER\0\0\0"), h);
}

}  // namespace
