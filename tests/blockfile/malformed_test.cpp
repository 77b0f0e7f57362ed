// Damaged block files: every operation gives its failure value, reads
// nothing beyond its buffers and writes nothing, on disk and in EMS alike.
#include "blockfile/blockfile.h"
#include "tests/blockfile/block_image.h"

namespace {

using namespace blktest;

struct Damaged {
    const char* what;
    std::string bytes;
    bool opens;
    bool read_ok;  // blk_read of "X" gives its bytes
    bool value_ok; // blk_get_u16 of "X" gives 0x0102
};

std::string with_entry(std::string bytes, int i, const std::string& e) {
    return bytes.replace(2 + 24 * static_cast<size_t>(i), 24, e);
}

// Page-sized files, so that a short disk file is short in EMS as well.
const std::string pad(16384, '\0');

std::vector<Damaged> damaged_files() {
    std::string ok = Image(3).block("X", BT_U16, le16(0x0102)).bytes();
    std::string table = Image(3).block("X", BT_TABLE, table_data({{"a", 2, 2}}, le16(1))).bytes();
    std::string big_dir = Image(3).bytes();
    return {
        {"empty file", "", false, false, false},
        {"one byte", "\x01", false, false, false},
        {"entry 0 cut short", ok.substr(0, 18), false, false, false},
        {"directory past the end", with_entry(ok, 0, entry("Directory", 1, 24 * 1000)), false, false, false},
        {"directory of 65544 bytes", with_entry(ok, 0, entry("Directory", 1, 65544)) + pad + pad + pad + pad,
         false, false, false},
        // One byte past the largest directory read in one go: refused, not
        // read as 0 bytes.
        {"directory of 65536 bytes", with_entry(ok, 0, entry("Directory", 1, 65536)) + pad + pad + pad + pad,
         false, false, false},
        {"directory of 4 GiB", with_entry(ok, 0, entry("Directory", 1, 0xFFFFFFFF)), false, false, false},
        {"directory smaller than one entry", with_entry(ok, 0, entry("Directory", 1, 10)), true, false, false},
        {"block beyond the last page",
         Image(3).sized("Big", BT_U8, 40000, "").block("X", BT_U16, le16(0x0102)).bytes(), true, false, false},
        {"offset past 32 bits",
         Image(4).sized("A", BT_U8, 0xFFFFFF00, "").sized("B", BT_U8, 0xB8, "").block("X", BT_U16, le16(0x0102)).bytes(),
         true, false, false},
        {"block larger than 64 KiB", Image(3).sized("X", BT_U16, 70000, le16(0x0102)).bytes(), true, false, true},
        {"field list longer than its block",
         with_entry(table, 1, entry("X", BT_TABLE, 20)), true, true, false},
        {"field list one byte longer than its block",
         with_entry(table, 1, entry("X", BT_TABLE, 2 + 24 - 1)), true, true, false},
        {"field list longer than 64 KiB",
         with_entry(table, 1, entry("X", BT_TABLE, 0x20000)).replace(74, 2, le16(2731)) + pad + pad + pad + pad,
         true, false, false},
        {"table shorter than its count", with_entry(table, 1, entry("X", BT_TABLE, 1)), true, true, false},
        {"record over 64 KiB",
         Image(3).block("X", BT_TABLE, table_data({{"a", 2, 0xFFFF}, {"b", 2, 1}})).bytes(), true, true, false},
        {"record of 0 bytes",
         Image(3).block("X", BT_TABLE, table_data({{"a", 2, 0}, {"b", 2, 0x10000}}, "abcd")).bytes(),
         true, true, false},
        {"table without fields", Image(3).block("X", BT_TABLE, table_data({}, "abcd")).bytes(), true, true, false},
        {"table past the end", Image(3).sized("Big", BT_U8, 40000, "").sized("X", BT_TABLE, 30, "").bytes(),
         true, false, false},
    };
}

class DamagedFileTest : public Storage {};

TEST_P(DamagedFileTest, OperationsFailCleanly) {
    for (const Damaged& d : damaged_files()) {
        SCOPED_TRACE(d.what);
        make(d.bytes);
        const std::string before = contents();
        const uint64_t size_before = stored_size();
        const long heap_before = pc::far_outstanding();

        BlockFile* f = blk_open(path.c_str());
        EXPECT_EQ(f != nullptr, d.opens);
        if (f) {
            uint8_t* data = blk_read(f, "X");
            EXPECT_EQ(data != nullptr, d.read_ok);
            pc::far_free(data);
            EXPECT_EQ(blk_get_u16(f, "X", 77), d.value_ok ? 0x0102 : 77);
            EXPECT_EQ(blk_get_u8(f, "X", 78), 78);
            EXPECT_EQ(blk_get_s16(f, "X", 79), 79);
            EXPECT_EQ(blk_get_u32(f, "X", 80), 80u);
            EXPECT_EQ(tbl_open(f, "X"), nullptr);
            EXPECT_EQ(tbl_open(f, "Directory"), nullptr);
            EXPECT_EQ(blk_close(f), 0);
        }
        EXPECT_EQ(pc::far_outstanding(), heap_before);
        // Reading never writes, nor grows a pseudo-file.
        EXPECT_EQ(stored_size(), size_before);
        EXPECT_TRUE(contents() == before);
    }
}

TEST_P(DamagedFileTest, WriteAtAnOffsetPast32BitsIsRefused) {
    std::string bytes =
        Image(4).sized("A", BT_U8, 0xFFFFFF00, "").sized("B", BT_U8, 0xB8, "").block("X", BT_U16, le16(0x0102)).bytes();
    make(bytes);
    BlockFile* f = blk_open(path.c_str());
    ASSERT_NE(f, nullptr);
    // Summed in 32 bits, X's offset would wrap to 26: entry 1.
    EXPECT_EQ(blk_write(f, "X", BT_U16, 2, "\xAA\xBB"), ems() ? -3 : -2);
    EXPECT_EQ(contents(bytes.size()), bytes);
    EXPECT_EQ(blk_close(f), 0);
}

// A file cut short: its last blocks lie past its end (in EMS, past its
// page). A write there would leave a gap of zeros or stale bytes, which
// the blocks in it would then read as values instead of their defaults;
// it is refused at its positioning step and nothing changes. A write that
// starts inside the file still extends it.
TEST_P(DamagedFileTest, WritesNeverStartPastTheEnd) {
    const std::string cut = Image(6)
                                .block("A", BT_U8, "\x07")
                                .sized("B", BT_U16, 4, "\x01")
                                .sized("Big", BT_U8, 40000, "")
                                .sized("X", BT_U16, 2, "")
                                .bytes();
    const int16_t seek = ems() ? -3 : -2;
    make(cut);
    const uint64_t size_before = stored_size();
    BlockFile* f = blk_open(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_write(f, "X", BT_U16, 2, "\xAA\xBB"), seek);
    EXPECT_EQ(blk_write(f, "New", BT_U8, 1, "\x01"), seek);
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, 1));
    ASSERT_NE(v, nullptr);
    blk_set_field(v, 0, "a", 2, 1);
    EXPECT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), seek);
    blk_free_value(BT_TABLE, v);
    EXPECT_EQ(stored_size(), size_before);
    EXPECT_EQ(contents(cut.size()), cut);
    // B begins inside the file: written whole.
    EXPECT_EQ(blk_write(f, "B", BT_U16, 4, "\x05\x06\x07\x08"), 0);
    EXPECT_EQ(contents(cut.size() + 3), cut.substr(0, cut.size() - 1) + "\x05\x06\x07\x08");
    EXPECT_EQ(blk_close(f), 0);

    // Records of a table whose end was cut off.
    const std::string table = Image(3).sized("T", BT_TABLE, 2 + 24 + 3 * 2, table_data({{"a", 2, 2}}, le16(1))).bytes();
    make(table);
    f = blk_open(path.c_str());
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "T");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tbl_count(t), 3);
    EXPECT_EQ(tbl_write(t, 0), 0);
    if (!ems()) {
        EXPECT_EQ(tbl_write(t, 2), -2);
        EXPECT_EQ(stored_size(), table.size());
    }
    tbl_close(t);
    EXPECT_EQ(blk_close(f), 0);
}

INSTANTIATE_TEST_SUITE_P(Both, DamagedFileTest, testing::Values(Where::disk, Where::ems), where_name);

}  // namespace
