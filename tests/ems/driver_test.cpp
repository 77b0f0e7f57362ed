// kvpc's EMS driver behind interrupt 67h: the LIM functions, their status
// codes, handles and names, mapping, and what outlives a program.
#include <string>
#include <vector>

#include "pc/ems_store.h"
#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

using emstest::ems_call;
using emstest::EmsTest;
using emstest::PAGE;

// One call that must fail with a LIM status. Before it, handle 1 exists
// with 2 pages and the name IMAGE, and handle 2 with 1 page, unnamed.
struct StatusCase {
    const char* name;
    int version;  // 0x40 or 0x32
    uint8_t ah, al;
    // DX carries the handle. BX carries a page count for allocate and reallocate, and a logical
    // page for map.
    uint16_t dx, bx;
    const char* text;  // 8 bytes handed over as the name, or null
    uint8_t status;
};

class DriverStatus : public EmsTest, public ::testing::WithParamInterface<StatusCase> {
protected:
    // Replaces the inherited SetUp, because the driver's version and its 64 pages must be set
    // before power-on. The small total keeps the page limits in the table easy to reach.
    void SetUp() override {
        const auto version = GetParam().version;
        start([version](pc::Settings& s) {
            s.ems_pages = 64;
            s.ems_version = version;
        });
    }
};

TEST_P(DriverStatus, ReportsTheLimCode) {
    const StatusCase& c = GetParam();
    // These take 3 of the 64 pages and leave 61 free. The cases rely on the numbers being 1 and 2,
    // hence the two assertions.
    uint16_t one = alloc_pages(2), two = alloc_pages(1);
    ASSERT_EQ(one, 1);
    ASSERT_EQ(two, 2);
    // LIM 3.2 answers the name function with 84h, so set_name would itself fail there.
    if (c.version >= 0x40) emstest::set_name(one, "IMAGE");
    // Passed even when the case has no text, so the driver gets a valid, zeroed buffer in every
    // case.
    char buffer[16] = {};
    if (c.text) std::memcpy(buffer, c.text, 8);
    pc::Regs r = ems_call(c.ah, c.al, c.dx, c.bx, buffer);
    EXPECT_EQ(r.ah, c.status);
    // 64 - 2 - 1 = 61, as before the call.
    EXPECT_EQ(ems_call(0x42).bx, 61) << "a failed call changed the pages";
    // Handle 0 of the system counts too, with handles 1 and 2.
    EXPECT_EQ(ems_call(0x4B).bx, 3) << "a failed call changed the handles";
}

// The page numbers sit at the limits. 65 is one more than the 64 that exist, and 62 one more than
// the 61 free. Handle 1 could grow to its own 2 plus 61 = 63 pages, so 64 gives 88h. It has
// logical pages 0 and 1, so 2 is out of range, as is physical page 4 after 0 to 3. Under LIM 3.2,
// FFFFh is no unmap request but a logical page that is too high.
INSTANTIATE_TEST_SUITE_P(
    Calls, DriverStatus,
    ::testing::Values(
        StatusCase{"MapNoSuchHandle", 0x40, 0x44, 0, 7, 0, nullptr, 0x83},
        StatusCase{"MapHandleOutOfRange", 0x40, 0x44, 0, 300, 0, nullptr, 0x83},
        StatusCase{"PagesNoSuchHandle", 0x40, 0x4C, 0, 7, 0, nullptr, 0x83},
        StatusCase{"FreeNoSuchHandle", 0x40, 0x45, 0, 7, 0, nullptr, 0x83},
        StatusCase{"ReallocNoSuchHandle", 0x40, 0x51, 0, 7, 3, nullptr, 0x83},
        StatusCase{"GetNameNoSuchHandle", 0x40, 0x53, 0x00, 7, 0, nullptr, 0x83},
        StatusCase{"SetNameNoSuchHandle", 0x40, 0x53, 0x01, 7, 0, "NEWNAME\0", 0x83},
        StatusCase{"AllocMoreThanExist", 0x40, 0x43, 0, 0, 65, nullptr, 0x87},
        StatusCase{"AllocMoreThanFree", 0x40, 0x43, 0, 0, 62, nullptr, 0x88},
        StatusCase{"AllocZeroPages", 0x40, 0x43, 0, 0, 0, nullptr, 0x89},
        StatusCase{"ReallocMoreThanExist", 0x40, 0x51, 0, 1, 65, nullptr, 0x87},
        StatusCase{"ReallocMoreThanFree", 0x40, 0x51, 0, 1, 64, nullptr, 0x88},
        StatusCase{"MapLogicalOutOfRange", 0x40, 0x44, 0, 1, 2, nullptr, 0x8A},
        StatusCase{"MapPhysicalOutOfRange", 0x40, 0x44, 4, 1, 0, nullptr, 0x8B},
        StatusCase{"UndefinedFunction", 0x40, 0x60, 0, 0, 0, nullptr, 0x84},
        StatusCase{"SaveContextNotOffered", 0x40, 0x47, 0, 1, 0, nullptr, 0x84},
        StatusCase{"UndefinedNameSubfunction", 0x40, 0x53, 0x02, 1, 0, nullptr, 0x8F},
        StatusCase{"UndefinedDirectorySubfunction", 0x40, 0x54, 0x03, 0, 0, nullptr, 0x8F},
        StatusCase{"SearchNameNotFound", 0x40, 0x54, 0x01, 0, 0, "NOSUCH\0\0", 0xA0},
        StatusCase{"SearchNullName", 0x40, 0x54, 0x01, 0, 0, "\0\0\0\0\0\0\0\0", 0xA1},
        StatusCase{"SetDuplicateName", 0x40, 0x53, 0x01, 2, 0, "IMAGE\0\0\0", 0xA1},
        StatusCase{"Lim32HasNoRealloc", 0x32, 0x51, 0, 1, 3, nullptr, 0x84},
        StatusCase{"Lim32HasNoNames", 0x32, 0x53, 0x01, 1, 0, "IMAGE\0\0\0", 0x84},
        StatusCase{"Lim32HasNoDirectory", 0x32, 0x54, 0x02, 0, 0, nullptr, 0x84},
        StatusCase{"Lim32CannotUnmap", 0x32, 0x44, 0, 1, 0xFFFF, nullptr, 0x8A}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST_F(EmsTest, NoHandleLeftAfter254) {
    // One page each uses only 254 of the 2048 pages, so the refusal that follows is about handles
    // and not memory. The numbers are also given out in ascending order.
    for (int i = 1; i <= 254; ++i) ASSERT_EQ(alloc_pages(1), i);
    EXPECT_EQ(ems_call(0x43, 0, 0, 1).ah, 0x85);
    // 254 allocated handles and the system's handle 0. Function 54h, subfunction 02h, reports the
    // same number as the most there can be.
    EXPECT_EQ(ems_call(0x4B).bx, 255);
    EXPECT_EQ(ems_call(0x54, 0x02).bx, 255);
}

TEST_F(EmsTest, StatusVersionFrameAndCounts) {
    EXPECT_EQ(ems_call(0x40).ah, 0);
    pc::Regs v = ems_call(0x46);
    EXPECT_EQ(v.ah, 0);
    EXPECT_EQ(v.al, 0x40);
    EXPECT_EQ(ems_call(0x41).bx, 0xD000);
    pc::Regs c = ems_call(0x42);
    EXPECT_EQ(c.bx, 2048);
    EXPECT_EQ(c.dx, 2048);
    alloc_pages(100);
    c = ems_call(0x42);
    // 2048 - 100 = 1948 pages are free, while the total in DX stays the same.
    EXPECT_EQ(c.bx, 1948);
    EXPECT_EQ(c.dx, 2048);
    EXPECT_EQ(ems_call(0x4B).bx, 2);  // the system's handle 0 and the new one
}

TEST_F(EmsTest, DeviceHeaderOnlyWithTheDriverOn) {
    uint16_t seg, off;
    pc::get_vector(0x67, seg, off);
    // The name is looked for at offset 10 of the segment the vector points to; the vector's own
    // offset plays no part.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(seg, 10)), 8), "EMMXXXX0");
    EXPECT_LT(seg, 0xA000);  // low memory, where DOS loads drivers
    ems_layer_reset();
    // Version 0 switches the driver off, so the vector stays 0:0 and no device name may be found.
    start([](pc::Settings& s) { s.ems_version = 0; });
    pc::get_vector(0x67, seg, off);
    EXPECT_EQ(seg, 0);
    EXPECT_EQ(off, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pc::far_ptr(0x0C00, 10)), 8), std::string(8, '\0'));
}

TEST_F(EmsTest, HandleNumbersAreReused) {
    uint16_t a = alloc_pages(1), b = alloc_pages(1);
    EXPECT_EQ(ems_call(0x45, 0, a).ah, 0);
    // The lowest free number is given first: with a = 1 and b = 2, freeing 1 makes the next handle
    // 1 again, and the one after it 3.
    EXPECT_EQ(alloc_pages(2), a);
    EXPECT_EQ(alloc_pages(1), b + 1);
}

TEST_F(EmsTest, FreedHandleLosesItsName) {
    uint16_t a = alloc_pages(1);
    emstest::set_name(a, "IMAGE");
    ems_call(0x45, 0, a);
    // The search must not find the closed handle by its old name.
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 0);
    // Takes the number just freed, so a name left in the table entry would show up here.
    uint16_t again = alloc_pages(1);
    char name[8];
    ASSERT_EQ(ems_handle_name(again, name), 0);
    // Compared over 8 explicit bytes, since a plain C string would end at the first NUL.
    EXPECT_EQ(std::string(name, 8), std::string(8, '\0'));
}

TEST_F(EmsTest, NamesCanBeClearedAndKeptUnique) {
    uint16_t a = alloc_pages(1), b = alloc_pages(1);
    emstest::set_name(a, "IMAGE");
    // set_name asserts status 0, so each of these calls is a check in itself, and their order
    // matters: b can take the name only after a has given it up.
    emstest::set_name(a, "IMAGE");  // its own name again is no duplicate
    emstest::set_name(a, "");       // unnamed
    emstest::set_name(b, "");       // several unnamed handles are fine
    emstest::set_name(b, "IMAGE");  // the name is free again
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), b);
}

TEST_F(EmsTest, SystemHandleStaysOpen) {
    pc::Regs r = ems_call(0x4C, 0, 0);
    EXPECT_EQ(r.ah, 0);
    EXPECT_EQ(r.bx, 0);
    // Freeing handle 0 reports success but does not close it: it still answers the page query, and
    // the count stays at 1.
    EXPECT_EQ(ems_call(0x45, 0, 0).ah, 0);
    EXPECT_EQ(ems_call(0x4C, 0, 0).ah, 0);
    EXPECT_EQ(ems_call(0x4B).bx, 1);
    EXPECT_NE(alloc_pages(1), 0);  // a new handle is never 0
}

TEST_F(EmsTest, HandleDirectoryListsOpenHandles) {
    uint16_t a = alloc_pages(1);
    emstest::set_name(a, "IMAGE");
    // Room for 255 entries of 10 bytes: a 2-byte handle number followed by the 8-byte name.
    uint8_t dir[2550] = {};
    pc::Regs r = ems_call(0x54, 0x00, 0, 0, dir);
    EXPECT_EQ(r.ah, 0);
    // Two entries, the system's handle 0 first and then a.
    EXPECT_EQ(r.al, 2);
    // Byte 10 is the low byte of the second entry's handle, enough for numbers up to 254. Its name
    // starts two bytes on, at 12.
    EXPECT_EQ(dir[10], a);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dir + 12), 5), "IMAGE");
}

TEST_F(EmsTest, MappingShowsTheSamePageInAnyPhysicalPage) {
    uint16_t a = alloc_pages(2), b = alloc_pages(2);
    // Both handles map their logical page 1, so a mix-up between handles would show as well as one
    // between pages.
    ASSERT_EQ(ems_map(0, a, 1), 0);
    ASSERT_EQ(ems_map(1, b, 1), 0);
    frame()[5] = 0x42;
    frame()[PAGE + 5] = 0x43;
    // Physical page 2 now shows the same memory as physical page 0, so the byte written there must
    // be visible here.
    ASSERT_EQ(ems_map(2, a, 1), 0);
    EXPECT_EQ(frame()[2 * PAGE + 5], 0x42);
    ASSERT_EQ(ems_map(2, b, 1), 0);
    EXPECT_EQ(frame()[2 * PAGE + 5], 0x43);
    // Page 0 of a was never written, so it still reads as zero.
    ASSERT_EQ(ems_map(2, a, 0), 0);
    EXPECT_EQ(frame()[2 * PAGE + 5], 0);
}

TEST_F(EmsTest, UnmappingLeavesPlainMemory) {
    uint16_t a = alloc_pages(1);
    ASSERT_EQ(ems_map(0, a, 0), 0);
    frame()[0] = 9;
    // Logical page FFFFh unmaps physical page 0. The frame then shows zero instead of the 9, but
    // the handle keeps its byte, which is back after mapping again.
    EXPECT_EQ(ems_call(0x44, 0, a, 0xFFFF).ah, 0);
    EXPECT_EQ(frame()[0], 0);
    ASSERT_EQ(ems_map(0, a, 0), 0);
    EXPECT_EQ(frame()[0], 9);
}

TEST_F(EmsTest, NewPagesStartCleared) {
    uint16_t a = alloc_pages(3);
    // Dirties the pages first, so that a driver handing them out again uncleared would be caught.
    fill(a);
    ems_call(0x45, 0, a);
    uint16_t b = alloc_pages(3);
    // The first byte, one inside page 0, the first of page 1 and the last of page 2.
    for (uint32_t p : {0u, 100u, PAGE, 3 * PAGE - 1}) EXPECT_EQ(at(b, p), 0) << p;
}

TEST_F(EmsTest, ReallocKeepsTheFirstPagesAndClearsNewOnes) {
    uint16_t a = alloc_pages(3);
    fill(a);
    pc::Regs r = ems_call(0x51, 0, a, 1);
    EXPECT_EQ(r.ah, 0);
    EXPECT_EQ(r.bx, 1);
    // Only logical page 0 is left, so mapping page 1 must fail.
    EXPECT_EQ(ems_map(0, a, 1), -1);
    r = ems_call(0x51, 0, a, 4);
    EXPECT_EQ(r.bx, 4);
    EXPECT_EQ(at(a, 77), emstest::pattern(77));
    // Page 1 held pattern(PAGE + 77) = 41 before the handle shrank, so a zero here proves it was
    // cleared on growing back.
    EXPECT_EQ(at(a, PAGE + 77), 0);
    EXPECT_EQ(ems_call(0x51, 0, a, 0).bx, 0);  // a handle may own no pages
    EXPECT_EQ(ems_call(0x4C, 0, a).ah, 0);
    EXPECT_EQ(ems_free_pages(), 2048);
}

TEST_F(EmsTest, HandlesNamesAndDataOutliveTheProgram) {
    uint16_t a = alloc_pages(2);
    emstest::set_name(a, "IMAGE");
    fill(a);
    ems_layer_reset();
    // Power off and a new start stand for the end of one program and the start of the next; only
    // what the store keeps can survive.
    pc::power_off();
    start();
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), a);
    EXPECT_EQ(ems_handle_pages(a), 2);
    EXPECT_EQ(at(a, PAGE + 3), emstest::pattern(PAGE + 3));
    // The 2 pages still belong to a: 2048 - 2 = 2046.
    EXPECT_EQ(ems_free_pages(), 2046);
}

// Another program of the machine frees handle h and is given it again,
// unnamed or with a name, no pages.
void given_to_another(const std::string& state, uint16_t h, const char* name) {
    // A second Store on the same file, with its own identity from self(), plays the other program
    // inside this process.
    pc::ems::Store other;
    std::string error;
    ASSERT_TRUE(other.open(state + "/ems.store", 2048, error)) << error;
    // Closing and reopening happen in one update, so the number h goes straight to the new owner.
    ASSERT_EQ(other.update([&](pc::ems::Table& t) -> uint8_t {
        t.close_handle(h);
        t.open_handle(h, other.self());
        // At most 8 bytes are copied; a full-length name such as NEWOWNER has no terminating NUL.
        std::memcpy(t.handles[h].name.data(), name, strnlen(name, 8));
        return 0;
    }), 0);
    other.close();
}

// One call on a number this program learned, after another program freed
// that handle and was given the number again.
struct StaleCase {
    const char* name;
    uint8_t ah, al;
    uint16_t bx;
};

class StaleHandle : public EmsTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleHandle, IsRefusedAndTheNewOwnerKeepsItsHandle) {
    const StaleCase& c = GetParam();
    // Allocating is how this program learns the number h.
    uint16_t h = alloc_pages(2);
    given_to_another(state.str(), h, "NEWOWNER");
    // Only the SetName case sends this as a name. The check further down for NEWOWNER shows that
    // it was not stored.
    char buffer[8] = {'M', 'I', 'N', 'E', 0, 0, 0, 0};
    EXPECT_EQ(ems_call(c.ah, c.al, h, c.bx, buffer).ah, 0x83);
    // Found by name, the number is learned again, as the new owner's.
    ASSERT_EQ(ems_find_name("NEWOWNER"), h);
    // The new owner's handle has no pages; a stale reallocation to 3 that got through would show
    // here.
    EXPECT_EQ(ems_handle_pages(h), 0);
    char name[8];
    ASSERT_EQ(ems_handle_name(h, name), 0);
    EXPECT_EQ(std::string(name, 8), "NEWOWNER");
    // Closing the old handle gave its 2 pages back, and the refused call took none.
    EXPECT_EQ(ems_free_pages(), 2048);
}

INSTANTIATE_TEST_SUITE_P(Calls, StaleHandle,
                         ::testing::Values(StaleCase{"Map", 0x44, 0, 0}, StaleCase{"Unmap", 0x44, 0, 0xFFFF},
                                           StaleCase{"Free", 0x45, 0, 0}, StaleCase{"Pages", 0x4C, 0, 0},
                                           StaleCase{"Realloc", 0x51, 0, 3}, StaleCase{"GetName", 0x53, 0x00, 0},
                                           StaleCase{"SetName", 0x53, 0x01, 0}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST_F(EmsTest, OwnFreedNumberGivenToAnotherStaysRefused) {
    uint16_t h = alloc_pages(1);
    EXPECT_EQ(ems_call(0x45, 0, h).ah, 0);
    given_to_another(state.str(), h, "");
    EXPECT_EQ(ems_call(0x45, 0, h).ah, 0x83);
    // Handle 0 and the other program's h: the refused free closed nothing.
    EXPECT_EQ(ems_call(0x4B).bx, 2);
    // Allocating again gives the lowest free number, learned afresh.
    uint16_t next = alloc_pages(1);
    EXPECT_EQ(next, h + 1);
    EXPECT_EQ(ems_call(0x45, 0, next).ah, 0);
}

TEST_F(EmsTest, NumberFirstMetInUseIsLearnedThere) {
    // A number never learned (taken from another program's output, say) is
    // bound by its first use, to the allocation it then names.
    uint16_t h = alloc_pages(1);
    given_to_another(state.str(), h, "THEIRS");
    // A fresh start makes this process a program that never learned h.
    ems_layer_reset();
    pc::power_off();
    start();
    // This first use binds h to the other program's allocation, which has no pages.
    EXPECT_EQ(ems_handle_pages(h), 0);
    given_to_another(state.str(), h, "");
    // The number now names a newer allocation than the one it was bound to, so it is refused.
    EXPECT_EQ(ems_handle_pages(h), -1);
}

}  // namespace
