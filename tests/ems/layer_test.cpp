// The EMS layer's driver services, pseudo-file names, ems_ensure and the
// pseudo-file stream, against kvpc's driver.
#include <string>
#include <vector>

#include "tests/ems/ems_test.h"
#include "tests/support/case_name.h"

namespace {

using emstest::EmsTest;
using emstest::PAGE;
using emstest::pattern;

// --- page counts -------------------------------------------------------------

struct AllocCase {
    uint32_t bytes;
    int pages;  // -1: refused
};

class AllocPages : public EmsTest, public ::testing::WithParamInterface<AllocCase> {};

TEST_P(AllocPages, RoundsUpToWholePages) {
    uint16_t h = ems_alloc(GetParam().bytes);
    if (GetParam().pages < 0) {
        EXPECT_EQ(h, 0);
        // A refused allocation must not keep any pages.
        EXPECT_EQ(ems_free_pages(), 2048);
        return;
    }
    ASSERT_NE(h, 0);
    EXPECT_EQ(ems_handle_pages(h), GetParam().pages);
}

// 16384 bytes fill exactly one page and one byte more needs a second; 2048 full pages are all the
// machine has.
INSTANTIATE_TEST_SUITE_P(Bytes, AllocPages,
                         ::testing::Values(AllocCase{1, 1}, AllocCase{16384, 1}, AllocCase{16385, 2},
                                           AllocCase{32768, 2}, AllocCase{16384 * 2048, 2048},
                                           // zero pages: the LIM driver refuses them
                                           AllocCase{0, -1},
                                           // more than the machine has
                                           AllocCase{16384 * 2048 + 1, -1},
                                           // 65537 pages must not wrap round to 1
                                           AllocCase{0x40004000u, -1}),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param.bytes); });

struct EnsureCase {
    uint16_t pages_before;
    int32_t bytes;
    // The handle's page count after the call, or -1 when it could not grow.
    int result;
    int pages_after;
};

class Ensure : public EmsTest, public ::testing::WithParamInterface<EnsureCase> {};

// The page count is read again after the call, so a failed ems_ensure is also shown to leave the
// handle's size alone.
TEST_P(Ensure, GrowsToWhatIsNeededAndNeverShrinks) {
    const EnsureCase& c = GetParam();
    uint16_t h = alloc_pages(c.pages_before);
    EXPECT_EQ(ems_ensure(h, c.bytes), c.result);
    EXPECT_EQ(ems_handle_pages(h), c.pages_after);
}

// A need of 100 bytes leaves 3 pages at 3. 2049 pages are one more than exist, and 0x7FFFFFFF
// bytes round up to 131072 pages, beyond what 16 bits can count.
INSTANTIATE_TEST_SUITE_P(Bytes, Ensure,
                         ::testing::Values(EnsureCase{1, 16384, 1, 1}, EnsureCase{1, 16385, 2, 2},
                                           EnsureCase{3, 100, 3, 3}, EnsureCase{1, 0, 1, 1},
                                           EnsureCase{2, 16384 * 5, 5, 5},
                                           // the driver has too few pages: the size stays
                                           EnsureCase{1, 16384 * 2049, -1, 1},
                                           // more pages than a handle can count
                                           EnsureCase{1, 0x7FFFFFFF, -1, 1}),
                         [](const auto& info) {
                             return "pages_" + std::to_string(info.param.pages_before) + "_bytes_" +
                                    std::to_string(info.param.bytes);
                         });

// --- names ---------------------------------------------------------------------

struct NameCase {
    const char* path;
    const char* name;
};

class PseudoName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PseudoName, BaseNameUpToTheFirstDotAtMostEightCharacters) {
    char got[8];
    // Filled with x beforehand, so a name that is not padded with NULs to all 8 bytes fails the
    // comparison.
    std::memset(got, 'x', 8);
    ems_pseudo_name(GetParam().path, got);
    char want[8] = {};
    std::memcpy(want, GetParam().name, std::strlen(GetParam().name));
    EXPECT_EQ(std::string(got, 8), std::string(want, 8)) << GetParam().path;
}

// Both kinds of slash end a directory. Dots in a directory name do not count, and TEST.OLD.CFG is
// cut at its first dot, not its last.
INSTANTIATE_TEST_SUITE_P(
    Paths, PseudoName,
    ::testing::Values(NameCase{"D:\\CAM\\IMAGE.CFG", "IMAGE"}, NameCase{"IMAGE.CFG", "IMAGE"},
                      NameCase{"sub/IMAGE.CFG", "IMAGE"}, NameCase{"/a/b.c/IMAGE.CFG", "IMAGE"},
                      NameCase{"D:\\DATA\\TEST.OLD.CFG", "TEST"}, NameCase{"IMAGE", "IMAGE"},
                      NameCase{"LONGNAMEXY.CFG", "LONGNAME"}, NameCase{"ABCDEFGH", "ABCDEFGH"},
                      NameCase{".CFG", ""}, NameCase{"dir\\", ""}, NameCase{"", ""}),
    [](const auto& info) {
        // The dots and backslashes at either end are part of the case.
        std::string_view p = info.param.path;
        // Names within a suite must be unique and may hold only letters, digits and underscores,
        // so a leading dot or trailing backslash is spelled out.
        std::string name = p.empty() || p[0] != '.' ? "" : "dot_";
        name += kvtest::case_name(p);
        return p.empty() || p.back() != '\\' ? name : name + "_backslash";
    });

TEST_F(EmsTest, FindNameComparesAllEightBytesUpToTheFirstNul) {
    uint16_t image = alloc_pages(1), full = alloc_pages(1), other = alloc_pages(1);
    emstest::set_name(image, "IMAGE");
    emstest::set_name(full, "ABCDEFGH");
    // IMAGEX starts with IMAGE, so a search that compared only the shorter length could confuse
    // the two.
    emstest::set_name(other, "IMAGEX");
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), image);
    EXPECT_EQ(ems_find_name("IMAGE\0XY"), image);  // bytes after the NUL do not count
    EXPECT_EQ(ems_find_name("ABCDEFGH"), full);
    EXPECT_EQ(ems_find_name("IMAGEX\0\0"), other);
    // A mere beginning of a stored name is no match.
    EXPECT_EQ(ems_find_name("IMAG\0\0\0\0"), 0);
    EXPECT_EQ(ems_find_name("\0\0\0\0\0\0\0\0"), 0);
}

TEST_F(EmsTest, HandleNameGivesTheDriverStatus) {
    uint16_t h = alloc_pages(1);
    emstest::set_name(h, "IMAGE");
    char name[8];
    EXPECT_EQ(ems_handle_name(h, name), 0);
    EXPECT_EQ(std::string(name, 8), std::string("IMAGE\0\0\0", 8));
    // Handle 200 was never allocated, so the driver's own status comes back unchanged.
    EXPECT_EQ(ems_handle_name(200, name), 0x83);
}

// --- without a driver ------------------------------------------------------------

class NoDriver : public EmsTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // Version 0 powers the machine on without the driver, leaving the vector at 0:0 unless the
        // test sets it.
        start([](pc::Settings& s) { s.ems_version = 0; });
    }
};

TEST_P(NoDriver, EveryServiceFailsWithoutAnInterrupt) {
    // The planted service reports success and plausible values for any function. If the layer
    // called it, ems_page_frame would not be null and the calls below would seem to work, so their
    // failures show that the device name is checked first.
    if (GetParam() == 1) {
        // A vector that leads somewhere without the device name is no driver either.
        pc::set_service(0x67, 0x0C00, 0x40, [](pc::Regs& r) { r.ah = 0, r.bx = 0xD000, r.dx = 1; });
    }
    EXPECT_EQ(ems_driver_present(), 0);
    char name[8];
    EXPECT_EQ(ems_version(), 0xFFFF);
    EXPECT_EQ(ems_page_frame(), nullptr);
    EXPECT_EQ(ems_alloc(100), 0);
    EXPECT_EQ(ems_find_name("IMAGE\0\0\0"), 0);
    // Only a nonzero status is required, since there is no driver to supply a particular code.
    EXPECT_NE(ems_handle_name(1, name), 0);
    EXPECT_EQ(ems_handle_pages(1), -1);
    EXPECT_EQ(ems_free_pages(), 0);
    EXPECT_EQ(ems_realloc(1, 2), -1);
    EXPECT_EQ(ems_map(0, 1, 0), -1);
    EXPECT_EQ(ems_ensure(1, 10), -1);
    EXPECT_EQ(ems_seek(1, 0), -1);
    EXPECT_EQ(ems_cache_init(), 0);
    EXPECT_EQ(ems_record(1, 0, 1, 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Vector, NoDriver, ::testing::Values(0, 1), [](const auto& info) {
    return info.param == 0 ? "Unset" : "WithoutTheDeviceName";
});

TEST_F(EmsTest, DriverIsFoundByItsDeviceName) {
    EXPECT_EQ(ems_driver_present(), 1);
    EXPECT_EQ(ems_version(), 0x40);
    EXPECT_EQ(ems_page_frame(), pc::far_ptr(0xD000, 0));
}

// --- the stream ------------------------------------------------------------------

TEST_F(EmsTest, SeekGrowsTheHandleToHoldThePosition) {
    uint16_t h = alloc_pages(2);
    // Position 49152 is the first byte of page 3, so the handle must grow from 2 pages to 4.
    EXPECT_EQ(ems_seek(h, 16384 * 3), 16384 * 3);
    EXPECT_EQ(ems_handle_pages(h), 4);
    uint8_t byte = 0x5A;
    EXPECT_EQ(ems_write(h, &byte, 1), 1);
    EXPECT_EQ(at(h, 16384 * 3), 0x5A);  // page 3 was the one mapped
}

TEST_F(EmsTest, SeekThatCannotGrowKeepsThePosition) {
    uint16_t h = alloc_pages(2);
    fill(h);
    ASSERT_EQ(ems_seek(h, 10), 10);
    // That position is the first byte of page 2048, which would take 2049 pages.
    EXPECT_EQ(ems_seek(h, 16384 * 2048), -1);  // no pages left for that
    EXPECT_EQ(ems_seek(h, -1), -1);
    EXPECT_EQ(ems_seek(h, 0x7FFFFFFF), -1);
    EXPECT_EQ(ems_seek(h, 65539 * 16384), -1);  // page 65539 must not pass for page 3
    // None of the failed seeks may leave the handle partly grown.
    EXPECT_EQ(ems_handle_pages(h), 2);
    uint8_t b = 0;
    // The read still starts at position 10, where the pattern is 10 * 7 + 1 = 71.
    EXPECT_EQ(ems_read(h, &b, 1), 1);
    EXPECT_EQ(b, pattern(10));
}

TEST_F(EmsTest, ReadAcrossAPageEndContinuesOnTheNextPage) {
    uint16_t h = alloc_pages(2);
    fill(h);
    std::vector<uint8_t> buf(100);
    // Page 0 supplies the 84 bytes from 16300 to 16383, and page 1 the other 16.
    ASSERT_EQ(ems_seek(h, 16300), 16300);
    EXPECT_EQ(ems_read(h, buf.data(), 100), 100);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(buf[i], pattern(16300 + i)) << i;
    // The stream now stands at offset 16 of page 1.
    EXPECT_EQ(ems_read(h, buf.data(), 10), 10);
    for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(buf[i], pattern(16400 + i)) << i;
}

TEST_F(EmsTest, LongReadCopiesWholeRunsPageByPage) {
    uint16_t h = alloc_pages(5);
    fill(h);
    std::vector<uint8_t> buf(65535);
    ASSERT_EQ(ems_seek(h, 5), 5);
    // The read covers positions 5 to 65539: the rest of page 0, all of pages 1 to 3 and the first
    // 4 bytes of page 4.
    EXPECT_EQ(ems_read(h, buf.data(), 65535), 65535);
    for (uint32_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], pattern(5 + i)) << i;
}

TEST_F(EmsTest, ReadThatEndsTheHandleUnbindsTheStream) {
    uint16_t h = alloc_pages(2);
    fill(h);
    std::vector<uint8_t> buf(PAGE);
    ASSERT_EQ(ems_seek(h, PAGE), static_cast<int32_t>(PAGE));
    // Reaching the end exactly still returns the full count; only the next read fails, because the
    // stream is no longer bound.
    EXPECT_EQ(ems_read(h, buf.data(), PAGE), static_cast<int32_t>(PAGE));
    EXPECT_EQ(ems_read(h, buf.data(), 1), -1);
    // A read running past the end stops there.
    ASSERT_EQ(ems_seek(h, 30000), 30000);
    // The handle ends at 32768, so just 2768 of the 5000 bytes are delivered.
    EXPECT_EQ(ems_read(h, buf.data(), 5000), 2 * 16384 - 30000);
    EXPECT_EQ(ems_read(h, buf.data(), 1), -1);
    // Unlike a write, a read that reaches the end does not add a page.
    EXPECT_EQ(ems_handle_pages(h), 2);
}

TEST_F(EmsTest, ReadOrWriteNeedsTheBoundHandle) {
    uint16_t a = alloc_pages(1), b = alloc_pages(1);
    uint8_t byte = 1;
    EXPECT_EQ(ems_read(a, &byte, 1), -1);  // nothing bound yet
    ASSERT_EQ(ems_seek(a, 0), 0);
    // Binding a gives no access to b, even though b is a valid handle of this program.
    EXPECT_EQ(ems_write(b, &byte, 1), -1);
    EXPECT_EQ(ems_read(b, &byte, 1), -1);
    ems_forget();
    // After ems_forget even the handle that was bound needs a new seek.
    EXPECT_EQ(ems_read(a, &byte, 1), -1);
    EXPECT_EQ(ems_write(a, &byte, 1), -1);
}

TEST_F(EmsTest, WriteFinishingTheLastPageGrowsTheHandleByOnePage) {
    uint16_t h = alloc_pages(1);
    std::vector<uint8_t> buf(PAGE, 0xA5);
    ASSERT_EQ(ems_seek(h, 0), 0);
    EXPECT_EQ(ems_write(h, buf.data(), PAGE), static_cast<int32_t>(PAGE));
    // The page is added as soon as the last one is full, before there is data for it, so the
    // stream has a place to stand.
    EXPECT_EQ(ems_handle_pages(h), 2);
    uint8_t next = 0x11;
    EXPECT_EQ(ems_write(h, &next, 1), 1);  // still bound, at page 1 offset 0
    EXPECT_EQ(at(h, PAGE), 0x11);
    // The last byte of the first write is intact, so the later byte went to the new page and not
    // over the old one.
    EXPECT_EQ(at(h, PAGE - 1), 0xA5);
}

TEST_F(EmsTest, WritePastTheEndGrowsOnlyAsFarAsTheDataNeeds) {
    uint16_t h = alloc_pages(1);
    std::vector<uint8_t> buf(40000);
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = pattern(static_cast<uint32_t>(i));
    ASSERT_EQ(ems_seek(h, 16000), 16000);
    EXPECT_EQ(ems_write(h, buf.data(), 40000), 40000);
    // The data ends at 56000, which is more than 3 pages (49152) and fits in 4 (65536).
    EXPECT_EQ(ems_handle_pages(h), 4);  // bytes 16000..55999
    // These are the edges: index 383 lands on the last byte of page 0 and 384 on the first of page
    // 1, 16767 and 16768 lie on either side of the next page end, and 39999 is the last byte
    // written.
    for (uint32_t i : {0u, 383u, 384u, 16767u, 16768u, 39999u}) EXPECT_EQ(at(h, 16000 + i), buf[i]) << i;
}

TEST_F(EmsTest, WriteThatCannotGrowStopsAndUnbinds) {
    ems_layer_reset();
    // Starts the machine again with only 4 pages, so the two allocations below use up all of them.
    start([](pc::Settings& s) { s.ems_pages = 4; });
    uint16_t h = alloc_pages(1);
    alloc_pages(3);  // nothing left
    std::vector<uint8_t> buf(1000, 7);
    ASSERT_EQ(ems_seek(h, 16000), 16000);
    // Only 16384 - 16000 = 384 bytes fit before the page ends and growing fails. The short count
    // tells the caller how much was stored.
    EXPECT_EQ(ems_write(h, buf.data(), 1000), 384);
    EXPECT_EQ(ems_write(h, buf.data(), 1), -1);
    EXPECT_EQ(ems_handle_pages(h), 1);
}

TEST_F(EmsTest, WriteUnderLim32CannotGrow) {
    ems_layer_reset();
    // LIM 3.2 has no reallocate function, so no handle can grow, however many pages are free.
    start([](pc::Settings& s) { s.ems_version = 0x32; });
    uint16_t h = alloc_pages(1);
    std::vector<uint8_t> buf(PAGE, 3);
    ASSERT_EQ(ems_seek(h, 0), 0);
    EXPECT_EQ(ems_write(h, buf.data(), PAGE), static_cast<int32_t>(PAGE));  // all copied, then unbound
    EXPECT_EQ(ems_write(h, buf.data(), 1), -1);
    EXPECT_EQ(ems_handle_pages(h), 1);
    // Position 16384 would need a second page, so the seek fails as well.
    EXPECT_EQ(ems_seek(h, PAGE), -1);
}

}  // namespace
