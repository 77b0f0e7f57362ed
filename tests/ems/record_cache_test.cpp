// The record cache: records in place or as split copies, slot choice with
// ageing, write-back of split copies.
#include <string>
#include <vector>

#include "pc/machine.h"
#include "tests/ems/ems_test.h"

namespace {

using emstest::EmsTest;
using emstest::PAGE;
using emstest::pattern;

// Reads records through ems_record and checks where the pointer lies, which bytes it shows and
// what at() then finds in EMS. A record inside one page is used straight in the page frame; one
// that crosses a page end is a heap copy, which reaches EMS only when a later cache call writes it
// back. The cache keeps its slots from call to call, so the order of accesses within a test
// decides the result.
class RecordCache : public EmsTest {
protected:
    // The slot a record pointer lies in, or -1 for a heap copy.
    int slot_of(const void* p) {
        auto* b = static_cast<const uint8_t*>(p);
        // The range is half open: frame() + 2 * PAGE + 100 gives 2, frame() + 3 * PAGE already
        // gives -1.
        if (b < frame() || b >= frame() + 3 * PAGE) return -1;
        return static_cast<int>((b - frame()) / PAGE);
    }
    uint16_t filled(uint16_t pages) {
        uint16_t h = alloc_pages(pages);
        fill(h);
        return h;
    }
};

TEST_F(RecordCache, RecordInsideOnePageIsServedInPlace) {
    uint16_t h = filled(4);
    // The record starts at 3 * 8192 * 2 = 49152, which is 3 * PAGE, and its 16384 bytes fill that
    // page exactly.
    auto* p = static_cast<uint8_t*>(ems_record(h, 3, 8192, 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, frame() + 2 * PAGE);  // the highest free slot, page 3 at offset 0
    for (uint32_t i = 0; i < PAGE; i += 997) ASSERT_EQ(p[i], pattern(3 * PAGE + i)) << i;
    // Stores through it reach EMS at once.
    p[5] = 0xEE;
    EXPECT_EQ(at(h, 3 * PAGE + 5), 0xEE);
}

TEST_F(RecordCache, RecordAcrossAPageEndIsAHeapCopy) {
    uint16_t h = filled(2);
    long before = pc::far_outstanding();
    // Record 1 covers bytes 10000 to 19999: 6384 bytes from page 0 and 3616 from page 1.
    auto* p = static_cast<uint8_t*>(ems_record(h, 1, 10000, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(slot_of(p), -1);
    EXPECT_EQ(pc::far_outstanding(), before + 1);
    for (uint32_t i = 0; i < 10000; ++i) ASSERT_EQ(p[i], pattern(10000 + i)) << i;
    // The flush frees the copy, so p must not be read after it.
    ems_cache_flush();
    EXPECT_EQ(pc::far_outstanding(), before);
}

TEST_F(RecordCache, SplitCopyFailsWhenTheHeapIsOut) {
    uint16_t h = filled(2);
    // Set only after the pages are filled, so that the failure meets the allocation of the split
    // copy.
    pc::far_fail_nth(1);
    EXPECT_EQ(ems_record(h, 1, 10000, 1), nullptr);
    pc::far_fail_nth(0);
    EXPECT_NE(ems_record(h, 0, 10000, 1), nullptr);  // in one page: no copy needed
}

// How a split copy changed by its caller reaches EMS.
enum class WriteBack { next_access, flush, eviction };

class SplitWriteBack : public RecordCache, public ::testing::WithParamInterface<WriteBack> {};

TEST_P(SplitWriteBack, CallersChangesReachEms) {
    uint16_t h = filled(2);
    long before = pc::far_outstanding();
    auto* p = static_cast<uint8_t*>(ems_record(h, 1, 10000, 1));
    ASSERT_NE(p, nullptr);
    // The four stores hit the first and last byte of each part of the copy, so a part that is
    // dropped or shifted shows up.
    p[0] = 0xA1;        // page 0 offset 10000
    p[6383] = 0xA2;     // page 0 offset 16383
    p[6384] = 0xA3;     // page 1 offset 0
    p[9999] = 0xA4;     // page 1 offset 3615
    EXPECT_NE(at(h, 10000), 0xA1);  // not before the write-back
    switch (GetParam()) {
        // Any access to the same handle writes the copy back and frees it, so p is dead from here
        // on.
        case WriteBack::next_access: ems_record(h, 0, 1, 1); break;
        case WriteBack::flush: ems_cache_flush(); break;
        case WriteBack::eviction:
            // Three other handles take the three slots; the third evicts h.
            for (int i = 0; i < 3; ++i) ems_record(filled(1), 0, 1, 1);
            break;
    }
    EXPECT_EQ(at(h, 10000), 0xA1);
    EXPECT_EQ(at(h, 16383), 0xA2);
    EXPECT_EQ(at(h, 16384), 0xA3);
    EXPECT_EQ(at(h, 16384 + 3615), 0xA4);
    // The neighbours of the record, bytes 9999 and 20000, must keep the pattern: the write-back
    // covers the record and no more.
    EXPECT_EQ(at(h, 9999), pattern(9999));
    EXPECT_EQ(at(h, 16384 + 3616), pattern(16384 + 3616));
    EXPECT_EQ(pc::far_outstanding(), before);
}

INSTANTIATE_TEST_SUITE_P(When, SplitWriteBack,
                         ::testing::Values(WriteBack::next_access, WriteBack::flush, WriteBack::eviction),
                         [](const auto& info) {
                             return info.param == WriteBack::next_access ? "NextAccess"
                                    : info.param == WriteBack::flush     ? "Flush"
                                                                         : "Eviction";
                         });

// A sequence of accesses by handle letter, and the slot each one lands in.
struct SlotCase {
    const char* name;
    // Letters a to d only, as each one indexes the test's four handles.
    std::string accesses;
    std::vector<int> slots;
};

class SlotChoice : public RecordCache, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotChoice, FreeSlotsFirstThenTheLeastRecentlyUsed) {
    uint16_t handles[4];
    for (uint16_t& h : handles) h = filled(1);
    const SlotCase& c = GetParam();
    ASSERT_EQ(c.accesses.size(), c.slots.size());
    for (std::size_t i = 0; i < c.accesses.size(); ++i) {
        uint16_t h = handles[c.accesses[i] - 'a'];
        void* p = ems_record(h, 0, 16, 1);
        EXPECT_EQ(slot_of(p), c.slots[i]) << "access " << i << " (" << c.accesses[i] << ")";
        EXPECT_EQ(*static_cast<uint8_t*>(p), pattern(0));
    }
}

// In "abcad" the first three take slots 2, 1 and 0; the second a is a hit that leaves b the
// oldest, so d gets slot 1. In "abcdabc" each access from d on evicts the handle that is needed
// next.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SlotChoice,
    ::testing::Values(SlotCase{"NewHandleTakesTheOldest", "abcd", {2, 1, 0, 2}},
                      SlotCase{"HitMakesASlotNewest", "abcad", {2, 1, 0, 2, 1}},
                      SlotCase{"RepeatedHitsStay", "aaab", {2, 2, 2, 1}},
                      SlotCase{"TwoHandlesLeaveTheThirdSlotFree", "ababc", {2, 1, 2, 1, 0}},
                      SlotCase{"EvictionsGoRound", "abcdabc", {2, 1, 0, 2, 1, 0, 2}}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(RecordCache, FlushFreesEverySlot) {
    uint16_t a = filled(1), b = filled(1);
    ems_record(a, 0, 1, 1);
    ems_record(b, 0, 1, 1);
    ems_cache_flush();
    // Before the flush b was in slot 1. Getting slot 2 now shows that a's slot was freed too.
    EXPECT_EQ(slot_of(ems_record(b, 0, 1, 1)), 2);
}

TEST_F(RecordCache, LongUseOfOneHandleDoesNotMakeItTheOldest) {
    uint16_t a = filled(1), b = filled(1), c = filled(1), d = filled(1);
    ems_record(a, 0, 1, 1);
    ems_record(b, 0, 1, 1);
    ems_record(c, 0, 1, 1);
    // 40000 is more than 32767, so an age held in a signed 16-bit counter would wrap here and
    // could make a look oldest. The slot d takes must be another one.
    for (int i = 0; i < 40000; ++i) ems_record(a, 0, 1, 1);
    void* pa = ems_record(a, 0, 1, 1);
    void* pd = ems_record(d, 0, 1, 1);
    EXPECT_NE(slot_of(pd), slot_of(pa));
    EXPECT_EQ(ems_record(a, 0, 1, 1), pa);  // a still holds its slot
}

TEST_F(RecordCache, TwoHandlesHeldSideBySide) {
    uint16_t raw = filled(4), image = filled(4);
    // 64 rows of 1024 bytes fill four pages. One handle walks up and the other down, and both
    // change page at rows 16, 32 and 48.
    for (int16_t row = 0; row < 64; ++row) {
        auto* r = static_cast<uint8_t*>(ems_record(raw, row, 512, 2));
        auto* g = static_cast<uint8_t*>(ems_record(image, static_cast<int16_t>(63 - row), 1024, 1));
        ASSERT_NE(r, nullptr);
        ASSERT_NE(g, nullptr);
        // The raw row stays valid while the other handle is accessed.
        EXPECT_EQ(r[0], pattern(row * 1024u));
        EXPECT_EQ(g[0], pattern((63 - row) * 1024u));
    }
}

TEST_F(RecordCache, HitInTheMappedPageCostsNoRemap) {
    uint16_t h = filled(2);
    ems_record(h, 0, 100, 1);
    uint64_t remaps = pc::remap_count();
    // Record 159 ends at byte 15999, still in page 0; record 170 starts at 17000.
    for (int16_t i = 1; i < 160; ++i) ems_record(h, i, 100, 1);
    EXPECT_EQ(pc::remap_count(), remaps);
    ems_record(h, 170, 100, 1);  // page 1
    EXPECT_EQ(pc::remap_count(), remaps + 1);
}

TEST_F(RecordCache, InitialisesItselfAndWorksOnLim32) {
    ems_layer_reset();
    start([](pc::Settings& s) { s.ems_version = 0x32; });
    uint16_t h = filled(1);
    EXPECT_EQ(ems_cache_init(), 1);
    auto* p = static_cast<uint8_t*>(ems_record(h, 2, 10, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, pattern(20));
}

}  // namespace
