// Table blocks: record layout, record reads, writes and appends, the growth
// limit, and tables made with blk_new_value and blk_set_field.
#include <cstring>
#include <fstream>

#include "blockfile/blockfile.h"
#include "ems/ems.h"
#include "tests/blockfile/block_image.h"

namespace {

using namespace blktest;

// Builds a block file as bytes, opens it, works on one table through its record buffer, then
// checks return values, the buffer or the stored bytes against figures worked out from the layout.
// Storage's make() puts the image at path, on disk or in EMS by the test parameter, so one test
// body serves both. close() ends the table before its file and expects the far heap back at its
// level from SetUp, so a test frees its own values first. The later tests without this fixture
// cover values made in memory and the upper growth limit.
class TableTest : public Storage {
protected:
    void SetUp() override {
        Storage::SetUp();
        // Taken after the base has set up, so what the base itself holds is not counted as a leak
        // by close().
        heap_before = pc::far_outstanding();
    }
    BlockFile* open() { return blk_open(path.c_str()); }
    void close(Table* t, BlockFile* f) {
        tbl_close(t);
        EXPECT_EQ(blk_close(f), 0);
        EXPECT_EQ(pc::far_outstanding(), heap_before);
    }
    long heap_before = 0;
};

// Three fields of 1, 2 and 4 bytes: 7-byte records.
const std::vector<Field> fields7 = {{"Active", 4, 1}, {"Groups", 5, 2}, {"Count", 6, 4}};
// Packed without padding, the integers little-endian: Active at 0, Groups at 1, Count at 3.
// record7(1, 10, 100) is 01 0A 00 64 00 00 00.
std::string record7(uint8_t a, uint16_t g, uint32_t c) {
    return std::string(1, static_cast<char>(a)) + le16(g) + le32(c);
}
std::string three_records() {
    return record7(1, 10, 100) + record7(0, 20, 200) + record7(1, 30, 300);
}
// Holds for Image(4) only, whose directory of four entries, its own included, ends at 98. With
// Image(3) block 1 starts 24 bytes earlier, at 74.
constexpr size_t TABLE_AT = 2 + 4 * 24;                 // data of block 1
// The table's data opens with a 2-byte field count and one 24-byte entry per field; with fields7
// record 0 is therefore at 98 + 2 + 72 = 172.
constexpr size_t RECORDS_AT = TABLE_AT + 2 + 3 * 24;    // record 0

uint16_t u16_at(const uint8_t* p) { return get_le16(p); }

TEST_P(TableTest, RecordLayoutFollowsFieldSizes) {
    // Fields of sizes 0, 1, 4, 4: 9-byte records; 2 records and 5 bytes
    // over, which do not make a record.
    std::vector<Field> f = {{"none", 0, 0}, {"b", 4, 1}, {"c", 3, 4}, {"d", 6, 4}};
    make(Image(4).block("T", BT_TABLE, table_data(f, std::string(23, '\x01'))).bytes());
    BlockFile* file = open();
    ASSERT_NE(file, nullptr);
    Table* t = tbl_open(file, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->record_size, 9);
    EXPECT_EQ(tbl_count(t), 2);
    EXPECT_EQ(t->data_start, TABLE_AT + 2 + 4 * 24);
    // A field of size 0 takes no room, so "none" and "b" share offset 0; "c" follows at 0 + 1 and
    // "d" at 1 + 4 = 5.
    EXPECT_EQ(tbl_field(t, "none"), t->record_buffer);
    EXPECT_EQ(tbl_field(t, "b"), t->record_buffer);
    EXPECT_EQ(tbl_field(t, "c"), t->record_buffer + 1);
    EXPECT_EQ(tbl_field(t, "d"), t->record_buffer + 5);
    EXPECT_EQ(tbl_field(t, "e"), nullptr);
    close(t, file);
}

// 2730 fields: a list of 65520 bytes, the longest that 16 bits hold (one
// field more is refused, as a damaged file).
TEST_P(TableTest, LongestFieldListIsRead) {
    const std::vector<Field> fields(2730, Field{"f", 4, 1});
    make(Image(3).block("T", BT_TABLE, table_data(fields, std::string(2730, '\x05'))).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->field_count, 2730);
    EXPECT_EQ(t->record_size, 2730);
    // Image(3) puts the table at 74, so records start at 74 + 2 + 65520 = 65596. That no longer
    // fits 16 bits, although the length of the field list does.
    EXPECT_EQ(t->data_start, TABLE_AT - 24 + 2 + 65520);
    ASSERT_EQ(tbl_count(t), 1);
    EXPECT_EQ(tbl_read(t, 0), 0);
    EXPECT_EQ(t->record_buffer[2729], 5);
    close(t, f);
}

TEST_P(TableTest, EmptyTableReadsZero) {
    make(Image(3).block("Track", BT_TABLE, table_data(fields7)).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tbl_count(t), 0);
    // No record has been read yet: the buffer must be zeroed by tbl_open itself.
    EXPECT_EQ(*tbl_field(t, "Active"), 0);
    EXPECT_EQ(u16_at(tbl_field(t, "Groups")), 0);
    EXPECT_EQ(get_le32(tbl_field(t, "Count")), 0u);
    EXPECT_EQ(tbl_read(t, 0), -1);
    close(t, f);
}

// The cases run in order on one buffer, and a refused number must leave it as the last good read
// did: record 2 gives 30, which survives 3 and -1; record 0 gives 10, which survives INT32_MIN. An
// accepted write puts back the record just read, so the table's contents stay the same for the
// next case.
TEST_P(TableTest, RecordNumbersOutsideTheTableAreRefused) {
    make(Image(4).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tbl_count(t), 3);
    struct Case {
        int32_t k;
        int16_t result;
        uint16_t groups;  // in the buffer afterwards
    } cases[] = {{2, 0, 30}, {3, -1, 30}, {-1, -1, 30}, {0, 0, 10}, {INT32_MIN, -1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(tbl_read(t, c.k), c.result);
        EXPECT_EQ(tbl_write(t, c.k), c.result);
        EXPECT_EQ(u16_at(tbl_field(t, "Groups")), c.groups);
    }
    close(t, f);
}

TEST_P(TableTest, WriteStoresTheBufferInItsRecord) {
    std::string bytes = Image(4).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes();
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(tbl_read(t, 1), 0);
    put_le16(tbl_field(t, "Groups"), 0x7777);
    ASSERT_EQ(tbl_write(t, 1), 0);
    close(t, f);
    // Record 1 starts 7 bytes after record 0 and Groups 1 byte into it: 172 + 7 + 1 = 180.
    // Comparing the whole image also shows that neither the neighbouring records nor the directory
    // changed.
    bytes.replace(RECORDS_AT + 7 + 1, 2, le16(0x7777));
    EXPECT_EQ(contents(bytes.size()), bytes);
}

TEST_P(TableTest, AppendGrowsTheLastBlock) {
    std::string bytes = Image(4).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes();
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    // With no block behind it the table may grow up to the general limit; otherwise the limit is
    // where the next block's data starts.
    EXPECT_EQ(t->growth_limit, TABLE_GROWTH_LIMIT);
    std::memcpy(t->record_buffer, record7(1, 40, 400).data(), 7);
    ASSERT_EQ(tbl_append(t), 0);
    EXPECT_EQ(tbl_count(t), 4);
    // The entry in memory must grow with the append, from 95 to 102 bytes, since the positions of
    // later blocks are summed from these sizes.
    EXPECT_EQ(entry_size(&f->directory[1]), 2u + 72 + 28);
    close(t, f);
    // Entry 1 starts at 2 + 24 = 26 and keeps its 4-byte size at offset 18, so the stored size is
    // at 44.
    bytes.replace(2 + 24 + 18, 4, le32(2 + 72 + 28));
    bytes += record7(1, 40, 400);
    EXPECT_EQ(contents(bytes.size()), bytes);

    f = open();
    ASSERT_NE(f, nullptr);
    t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    // The count is not stored; it follows from the block size: (102 - 2 - 72) / 7 = 4.
    EXPECT_EQ(tbl_count(t), 4);
    ASSERT_EQ(tbl_read(t, 3), 0);
    EXPECT_EQ(get_le32(tbl_field(t, "Count")), 400u);
    close(t, f);
}

TEST_P(TableTest, AppendIsRefusedWhenABlockFollows) {
    std::string bytes = Image(4)
                            .block("Track", BT_TABLE, table_data(fields7, three_records()))
                            .block("Exposure", BT_U32, le32(20))
                            .bytes();
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    // The three records end at 98 + 2 + 72 + 21 = 193, exactly where Exposure begins, so not one
    // byte is left for a fourth.
    EXPECT_EQ(t->growth_limit, TABLE_AT + 2 + 72 + 21);
    EXPECT_EQ(tbl_append(t), -1);
    EXPECT_EQ(tbl_count(t), 3);
    EXPECT_EQ(contents(bytes.size()), bytes);
    close(t, f);
}

// A damaged directory: the entry after the table is free but a later one
// is in use, so a record appended would overwrite that block's data.
TEST_P(TableTest, AppendIsRefusedWhenABlockFollowsAFreeEntry) {
    std::string bytes = Image(4).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes();
    // Entry 3 is filled while entry 2, at offset 50, stays free. The free entry adds nothing to
    // the sum of sizes, so Exposure's data still follows the table directly, at 193.
    bytes.replace(2 + 3 * 24, 24, entry("Exposure", BT_U32, 4));
    bytes += le32(20);
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->growth_limit, TABLE_AT + 2 + 72 + 21);
    EXPECT_EQ(tbl_append(t), -1);
    EXPECT_EQ(tbl_count(t), 3);
    EXPECT_EQ(contents(bytes.size()), bytes);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 20u);
    close(t, f);
}

// The table is opened while it is still the last block, so a growth limit settled at that moment
// would let the append through. The new block's data goes to 193, just where record 3 would land;
// the append must take the changed directory into account.
TEST_P(TableTest, AppendIsRefusedOnceABlockHasBeenAddedAfterTheTable) {
    std::string bytes = Image(4).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes();
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(blk_write(f, "Exposure", BT_U32, 4, le32(99).data()), 0);
    EXPECT_EQ(tbl_append(t), -1);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 99u);
    close(t, f);
}

TEST_P(TableTest, MadeTableHasTheTrackLayout) {
    make(Image(3).block("Exposure", BT_U32, le32(20)).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, 8));
    ASSERT_NE(v, nullptr);
    const char* names[] = {"Active", "Groups", "Par_offset", "Par_size",
                           "Ser_offset", "Ser_size", "Serial_bin", "Parallel_bin"};
    blk_set_field(v, 0, names[0], 4, 1);
    for (int j = 1; j < 8; ++j) blk_set_field(v, j, names[j], 5, 2);
    // The size argument is 0 because a table's size comes from the value's field count: 2 + 8 * 24
    // = 194.
    ASSERT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), 0);
    blk_free_value(BT_TABLE, v);
    EXPECT_EQ(entry_size(&f->directory[2]), 2u + 8 * 24);

    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    // Active takes 1 byte and the other seven fields 2 elements of 2 bytes each: 1 + 7 * 4 = 29.
    EXPECT_EQ(t->record_size, 29);
    EXPECT_EQ(tbl_count(t), 0);
    EXPECT_EQ(tbl_field(t, "Active"), t->record_buffer);
    EXPECT_EQ(tbl_field(t, "Groups"), t->record_buffer + 1);
    EXPECT_EQ(tbl_field(t, "Parallel_bin"), t->record_buffer + 25);
    put_le16(tbl_field(t, "Groups"), 1);
    ASSERT_EQ(tbl_append(t), 0);
    // The buffer is not refilled between the two appends, so the second record must equal the
    // first: tbl_append leaves the buffer alone.
    ASSERT_EQ(tbl_append(t), 0);
    close(t, f);

    std::string fields;
    fields += entry("Active", 4, 1);
    for (int j = 1; j < 8; ++j) fields += entry(names[j], 5, 4);
    std::string record = std::string(1, '\0') + le16(1) + std::string(26, '\0');
    std::string expected = Image(3).block("Exposure", BT_U32, le32(20)).bytes();
    // Track took the first free entry, number 2 at 2 + 2 * 24 = 50. Its size is now the count, the
    // field list and two records: 2 + 192 + 2 * 29 = 252.
    expected.replace(50, 24, entry("Track", BT_TABLE, 2 + 192 + 58));
    expected += le16(8) + fields + record + record;
    EXPECT_EQ(contents(expected.size()), expected);
}

// Writing a table replaces its field list and drops its records, here shrinking the block from 95
// to 26 bytes. With Exposure behind it, that would shift the position computed for Exposure's
// data, so the write is refused and the file stays as it was.
TEST_P(TableTest, TableRewrittenOnlyInTheLastBlock) {
    std::string last = Image(3)
                           .block("Exposure", BT_U32, le32(20))
                           .block("Track", BT_TABLE, table_data(fields7, three_records()))
                           .bytes();
    std::string middle = Image(3)
                             .block("Track", BT_TABLE, table_data(fields7, three_records()))
                             .block("Exposure", BT_U32, le32(20))
                             .bytes();
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, 1));
    ASSERT_NE(v, nullptr);
    blk_set_field(v, 0, "Only", 2, 1);

    make(middle);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), -1);
    EXPECT_EQ(contents(middle.size()), middle);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 20u);
    // Closed without the fixture's close(), because v is still needed for the second file and its
    // heap check expects nothing held.
    EXPECT_EQ(blk_close(f), 0);

    make(last);
    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_write(f, "Track", BT_TABLE, 0, v), 0);
    Table* t = tbl_open(f, "Track");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tbl_count(t), 0);
    EXPECT_EQ(t->record_size, 2);
    blk_free_value(BT_TABLE, v);
    close(t, f);
}

// Fails the first allocation of tbl_open, then the second, and so on, until n is beyond the number
// it makes and the open succeeds. Each failure must give null and release what was allocated
// before it.
TEST_P(TableTest, NoMemoryGivesNull) {
    make(Image(3).block("Track", BT_TABLE, table_data(fields7, three_records())).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        long before = pc::far_outstanding();
        pc::far_fail_nth(n);
        Table* t = tbl_open(f, "Track");
        // Switched off at once: after a successful open the nth allocation is still to come and
        // would otherwise fail in later code.
        pc::far_fail_nth(0);
        if (t) {
            tbl_close(t);
            break;
        }
        EXPECT_EQ(pc::far_outstanding(), before);
        // Keeps the loop from running forever if tbl_open never succeeds.
        ASSERT_LT(n, 10);
    }
    EXPECT_EQ(blk_close(f), 0);
    EXPECT_EQ(pc::far_outstanding(), heap_before);
}

INSTANTIATE_TEST_SUITE_P(Both, TableTest, testing::Values(Where::disk, Where::ems), where_name);

TEST(TableValue, FieldSizesComeFromFieldCodes) {
    struct Case {
        uint16_t code, count;
        uint32_t size;
    } cases[] = {{5, 2, 4}, {4, 1, 1}, {0, 16, 16}, {2, 3, 6}, {3, 1, 4}, {8, 3, 24}, {9, 5, 0}};
    auto* v = static_cast<TableValue*>(blk_new_value(BT_TABLE, std::size(cases)));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->field_count, std::size(cases));
    for (size_t j = 0; j < std::size(cases); ++j)
        blk_set_field(v, static_cast<int>(j), "Field_with_long_name", cases[j].code, cases[j].count);
    for (size_t j = 0; j < std::size(cases); ++j) {
        SCOPED_TRACE(j);
        const DirEntry& e = v->entries[j];
        // The 20-character name is cut to 16 and fills the field, leaving no room for a
        // terminating zero, hence the explicit length.
        EXPECT_EQ(std::string(e.name, 16), "Field_with_long_");
        EXPECT_EQ(entry_type(&e), cases[j].code);
        EXPECT_EQ(entry_size(&e), cases[j].size);
        EXPECT_EQ(e.reserved[0] | e.reserved[1], 0);
    }
    // The index equals field_count, one past the last entry; under a memory checker a write there
    // would show.
    blk_set_field(v, static_cast<int>(std::size(cases)), "beyond", 5, 1);  // ignored
    blk_free_value(BT_TABLE, v);
}

TEST(TableValue, NewValueSizesAndRefusals) {
    struct Case {
        uint16_t type, count;
        bool made;
    } cases[] = {{BT_TEXT, 10, true}, {BT_F64, 8191, true}, {BT_F64, 8192, false},
                 {BT_FREE, 1, false}, {BT_DIRECTORY, 1, false}, {12, 1, false},
                 {BT_TABLE, 2730, true}, {BT_TABLE, 2731, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        void* v = blk_new_value(c.type, c.count);
        EXPECT_EQ(v != nullptr, c.made);
        // Also reached with null for the refused cases, so blk_free_value has to accept null
        // whatever the type.
        blk_free_value(c.type, v);
    }
}

// A table at the end of a file whose data lies just below 64 MiB: a record
// may end at 64 MiB and no further. Disk only (EMS holds 32 MiB).
class TableGrowthTest : public kvtest::MachineTest {};

TEST_F(TableGrowthTest, AppendStopsAtSixtyFourMegabytes) {
    power(0);
    ems_layer_reset();
    std::string path = (state / "BIG.CFG").string();
    // The 26 bytes of count and field list, then one 7-byte record, end exactly at the limit.
    const uint32_t table_at = TABLE_GROWTH_LIMIT - (2 + 24) - 7;  // room for one record
    // Pad is only declared, with no data written: its size makes the 74 bytes of directory plus
    // Pad add up to table_at.
    std::string head = Image(3).sized("Pad", BT_U8, table_at - (2 + 72), "").bytes();
    head.replace(50, 24, entry("T", BT_TABLE, 2 + 24));
    {
        // The inner scope closes the stream, so the bytes are in the file before blk_open reads
        // it.
        std::ofstream out(path, std::ios::binary);
        out << head;
        // Seeking past the end leaves a gap that reads as zeros, which spares writing almost 64
        // MiB.
        out.seekp(table_at);
        out << table_data({{"x", 2, 7}});
    }
    BlockFile* f = blk_open(path.c_str());
    ASSERT_NE(f, nullptr);
    Table* t = tbl_open(f, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(tbl_append(t), 0);
    // The first record ended at the limit itself, which is allowed; a second would end 7 bytes
    // beyond it. The refusal must not raise the count.
    EXPECT_EQ(tbl_append(t), -1);
    EXPECT_EQ(tbl_count(t), 1);
    tbl_close(t);
    EXPECT_EQ(blk_close(f), 0);
}

}  // namespace
