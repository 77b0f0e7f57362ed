// Block files in EMS: a pseudo-file of the path's name takes precedence
// over the disk, and a pseudo-file that cannot grow fails its write.
#include <cstring>

#include "blockfile/blockfile.h"
#include "ems/ems.h"
#include "pc/pc.h"
#include "tests/blockfile/block_image.h"

namespace {

using namespace blktest;

class PseudoFileTest : public kvtest::MachineTest {
protected:
    void SetUp() override { start(2048); }
    void start(int pages) {
        pc::power_off();
        power(pc::PIECE_EMS, [pages](pc::Settings& s) { s.ems_pages = pages; });
        ems_layer_reset();
    }
};

TEST_F(PseudoFileTest, PseudoFileOfThePathsNameIsUsedEvenWithADiskFile) {
    std::string disk = example_file(1);
    kvtest::write_file(state / "IMAGE.CFG", disk);
    uint16_t h = make_pseudo_file("IMAGE", example_file(2));
    ASSERT_NE(h, 0);
    for (std::string path : {(state / "IMAGE.CFG").string(), std::string("C:\\CAM\\IMAGE.CFG"),
                             std::string("IMAGE")}) {
        SCOPED_TRACE(path);
        BlockFile* f = blk_open(path.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->in_ems, 1);
        EXPECT_EQ(f->descriptor, h);
        EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 2u);
        EXPECT_EQ(blk_close(f), 0);
    }
    BlockFile* f = blk_open((state / "IMAGE.CFG").string().c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_write(f, "Exposure", BT_U32, 4, le32(3).data()), 0);
    EXPECT_EQ(blk_close(f), 0);
    EXPECT_EQ(kvtest::read_file(state / "IMAGE.CFG"), disk);
    ems_cache_flush();
    EXPECT_EQ(read_pseudo_file(h, 78), example_file(3));
}

TEST_F(PseudoFileTest, OtherNamesStayOnDisk) {
    ASSERT_NE(make_pseudo_file("IMAGE", example_file(2)), 0);
    kvtest::write_file(state / "IMAGES.CFG", example_file(5));
    BlockFile* f = blk_open((state / "IMAGES.CFG").string().c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->in_ems, 0);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 5u);
    EXPECT_EQ(blk_close(f), 0);
}

TEST_F(PseudoFileTest, OpenFilesMayBeInterleaved) {
    ASSERT_NE(make_pseudo_file("IMAGE", example_file(2)), 0);
    ASSERT_NE(make_pseudo_file("OTHER", example_file(7)), 0);
    kvtest::write_file(state / "DISK.CFG", example_file(9));
    BlockFile* a = blk_open("IMAGE.CFG");
    BlockFile* b = blk_open("OTHER.CFG");
    BlockFile* c = blk_open((state / "DISK.CFG").string().c_str());
    ASSERT_TRUE(a && b && c);
    for (int round = 0; round < 2; ++round) {
        uint8_t* va = blk_read(a, "Exposure");
        uint8_t* vb = blk_read(b, "Exposure");
        ASSERT_TRUE(va && vb);
        EXPECT_EQ(get_le32(va), 2u);
        EXPECT_EQ(get_le32(vb), 7u);
        EXPECT_EQ(blk_get_u32(c, "Exposure", 0), 9u);
        pc::far_free(va);
        pc::far_free(vb);
    }
    EXPECT_EQ(blk_close(b), 0);
    EXPECT_EQ(blk_get_u32(a, "Exposure", 0), 2u);
    EXPECT_EQ(blk_close(a), 0);
    EXPECT_EQ(blk_close(c), 0);
}

// A pseudo-file that is not a block file fails to open; by the next open
// it has been put right, and a readout has mapped another handle's page
// into physical page 3 meanwhile. The open must map its own page again
// rather than read the stale one.
TEST_F(PseudoFileTest, FailedOpenLeavesTheStreamUnbound) {
    const std::string good = example_file(4);
    std::string bad = good;
    bad[2] = 'X';  // entry 0 is no "Directory"
    uint16_t h = make_pseudo_file("IMAGE", bad);
    uint16_t other = ems_alloc(16384);
    ASSERT_TRUE(h && other);
    // The bytes of the pseudo-file, put there through the record cache.
    auto put = [h](const std::string& bytes) {
        auto* page = static_cast<uint8_t*>(ems_record(h, 0, 16384, 1));
        ASSERT_NE(page, nullptr);
        std::memcpy(page, bytes.data(), bytes.size());
        ems_cache_flush();
    };
    const struct {
        const char* what;
        const std::string& bytes;
        int failing_alloc;  // 2: the directory's buffer
    } cases[] = {{"not a block file", bad, 0}, {"no memory for the directory", good, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.bytes);
        pc::far_fail_nth(c.failing_alloc);
        EXPECT_EQ(blk_open("IMAGE.CFG"), nullptr);
        pc::far_fail_nth(0);

        put(good);
        ASSERT_EQ(ems_map(3, other, 0), 0);
        std::memset(ems_page_frame() + 3 * 16384, 0xEE, 16384);
        BlockFile* f = blk_open("IMAGE.CFG");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 4u);
        EXPECT_EQ(blk_close(f), 0);
    }
    EXPECT_EQ(pc::far_outstanding(), 0);
}

// An empty block just past the end of the last page reads as an empty
// buffer without the stream's seek growing the pseudo-file to reach it.
TEST_F(PseudoFileTest, EmptyBlockAtThePageEndReadsWithoutGrowing) {
    const std::string bytes =
        Image(3).sized("Pad", BT_U8, 16384 - 74, "").block("Empty", BT_U8, "").bytes();
    std::string padded = bytes;
    padded.resize(16384, '\0');
    uint16_t h = make_pseudo_file("IMAGE", padded);
    ASSERT_NE(h, 0);
    // Writing up to the page end grew the handle by the next page: give it back.
    ASSERT_EQ(ems_realloc(h, 1), 1);
    BlockFile* f = blk_open("IMAGE.CFG");
    ASSERT_NE(f, nullptr);
    uint8_t* data = blk_read(f, "Empty");
    EXPECT_NE(data, nullptr);
    pc::far_free(data);
    EXPECT_EQ(blk_close(f), 0);
    EXPECT_EQ(ems_handle_pages(h), 1);
}

// With 4 pages in all and 3 of them taken, the one-page pseudo-file cannot
// grow: writes that need a second page fail at their growth step.
TEST_F(PseudoFileTest, WritesThatCannotGrowThePseudoFileFail) {
    start(4);
    std::string bytes = Image(4).sized("Pad", BT_U8, 16384 - 100, "").bytes();
    bytes.resize(16384 - 100 + 98, '\0');
    uint16_t h = make_pseudo_file("IMAGE", bytes);
    ASSERT_NE(h, 0);
    ASSERT_NE(ems_alloc(3 * 16384), 0);
    ASSERT_EQ(ems_handle_pages(h), 1);
    BlockFile* f = blk_open("IMAGE.CFG");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_write(f, "Big", BT_U8, 200, std::string(200, 'x').data()), -11);
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, 8));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), -6);
    blk_free_value(BT_TABLE, v);
    // A block that fits the page is still written.
    EXPECT_EQ(blk_write(f, "Small", BT_U8, 2, "ab"), 0);
    EXPECT_EQ(blk_close(f), 0);
    EXPECT_EQ(ems_handle_pages(h), 1);
}

// The data of the blocks ends at the end of the one page, and no page is
// left: positioning at a new block's data already needs a second page, so
// the write fails at that step, before anything of the entry changes.
TEST_F(PseudoFileTest, PositioningAtDataBeyondTheLastPageFailsFirst) {
    start(4);
    std::string bytes = Image(4).sized("Pad", BT_U8, 16384 - 98, "").bytes();
    uint16_t h = make_pseudo_file("IMAGE", bytes);
    ASSERT_NE(h, 0);
    ASSERT_NE(ems_alloc(3 * 16384), 0);
    ASSERT_EQ(ems_handle_pages(h), 1);
    BlockFile* f = blk_open("IMAGE.CFG");
    ASSERT_NE(f, nullptr);
    const std::string dir(reinterpret_cast<char*>(f->directory), f->directory_size);
    EXPECT_EQ(blk_write(f, "Small", BT_U8, 2, "ab"), -3);
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, 8));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), -3);
    blk_free_value(BT_TABLE, v);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->directory), f->directory_size), dir);
    EXPECT_EQ(blk_close(f), 0);
    EXPECT_EQ(ems_handle_pages(h), 1);
}

}  // namespace
