// Opening, names, typed getters, whole reads and writes of block files, on
// disk and in an EMS pseudo-file alike.
#include <cstring>
#include <functional>

#include "blockfile/blockfile.h"
#include "tests/blockfile/block_image.h"

namespace {

using namespace blktest;

// Runs the tests on a block file made by Storage, once per storage kind, and watches the far heap.
// The heap mark is taken after Storage::SetUp has powered the machine on, so what the machine
// itself holds does not count as a leak. Buffers from blk_read have to be freed before close(),
// which compares the heap with that mark.
class BlockFileTest : public Storage {
protected:
    void SetUp() override {
        Storage::SetUp();
        heap_before = pc::far_outstanding();
    }
    BlockFile* open() { return blk_open(path.c_str()); }
    // Closes and checks that nothing of the file stays allocated.
    void close(BlockFile* f) {
        EXPECT_EQ(blk_close(f), 0);
        EXPECT_EQ(pc::far_outstanding(), heap_before);
    }
    // The directory as stored equals the one in memory.
    void expect_directory_stored(const BlockFile* f) {
        // The directory follows the two reserved bytes, so these are read too and then cut off.
        std::string dir = contents(2 + f->directory_size).substr(2);
        EXPECT_EQ(0, std::memcmp(dir.data(), f->directory, f->directory_size));
    }
    long heap_before = 0;
};

TEST_P(BlockFileTest, OpensTheExampleFile) {
    make(example_file(250));
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->in_ems, ems() ? 1 : 0);
    EXPECT_EQ(f->entry_count, 3);
    EXPECT_EQ(f->directory_size, 72u);
    EXPECT_EQ(blk_find(f, "Exposure"), &f->directory[1]);
    EXPECT_EQ(blk_find(f, "Directory"), &f->directory[0]);
    EXPECT_EQ(blk_find(f, "Missing"), nullptr);
    // The default of 7 differs from the stored 250, so a getter that fell back to it would be
    // noticed.
    EXPECT_EQ(blk_get_u32(f, "Exposure", 7), 250u);
    close(f);
}

TEST_P(BlockFileTest, DirectorySizeRoundsDownToWholeEntries) {
    // 80 bytes hold three entries of 24 with 8 left over. The leftover bytes give no fourth entry
    // but still push the first block back from 74 to 82.
    make(Image(3).directory_size(80).block("Exposure", BT_U32, le32(0x01020304)).bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->entry_count, 3);
    EXPECT_EQ(f->directory_size, 80u);
    // Block 1 starts at 2 + 80.
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 0x01020304u);
    close(f);
}

TEST_P(BlockFileTest, FirstEntryMustBeTheDirectory) {
    struct Case {
        const char* name;
        uint16_t type;
        bool opens;
    } cases[] = {
        {"Directory", BT_TABLE, false},
        {"directory", BT_DIRECTORY, false},
        {"Director", BT_DIRECTORY, false},
        {"Directory of IMG", BT_DIRECTORY, true},  // only 9 characters count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = example_file();
        // Entry 0 lies right behind the reserved bytes. Its size stays the correct 72, so that the
        // name or type alone decides whether the file opens.
        bytes.replace(2, 24, entry(c.name, c.type, 72));
        make(bytes);
        BlockFile* f = open();
        EXPECT_EQ(f != nullptr, c.opens);
        if (f) close(f);
        // A refused open returns nothing to close, so it must have released its own allocations by
        // now.
        EXPECT_EQ(pc::far_outstanding(), heap_before);
    }
}

TEST_P(BlockFileTest, NoFileGivesNull) {
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(blk_open(nullptr), nullptr);
    EXPECT_EQ(pc::far_outstanding(), heap_before);
}

TEST_P(BlockFileTest, NamesCompareUpToTheFirstNulAtMostSixteen) {
    struct Case {
        std::string stored;  // 16 bytes as in the entry
        const char* searched;
        bool found;
    } cases[] = {
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", true},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNO", false},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ", true},
        {std::string("Exposure\0xyzxyzx", 16), "Exposure", true},
        {"Exposure", "exposure", false},
        {"Exposure", "Expo", false},
        {"Expo", "Exposure", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.searched) + " in " + c.stored);
        std::string bytes = example_file(0xCAFE);
        std::string stored = c.stored;
        stored.resize(16, '\0');
        // Offset 26 is 2 + 24, the name field of entry 1. All 16 bytes are replaced, so a
        // full-length name has no NUL behind it and the comparison has to stop by count.
        bytes.replace(26, 16, stored);
        make(bytes);
        BlockFile* f = open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(blk_find(f, c.searched) != nullptr, c.found);
        // The getter must agree with blk_find: the stored value for a match, the default 1
        // otherwise.
        EXPECT_EQ(blk_get_u32(f, c.searched, 1), c.found ? 0xCAFEu : 1u);
        close(f);
    }
}

enum Getter { U8, U16, S16, U32 };

TEST_P(BlockFileTest, GettersTakeTheFirstElementOfTheirOwnTypeOnly) {
    struct Case {
        const char* name;
        uint16_t type;
        std::string data;
        Getter getter;
        uint32_t expected;  // the default is 0x5A
    } cases[] = {
        {"u8 array", BT_U8, "\x07\x08\x09\x0A", U8, 7},
        {"u8 of s8", BT_S8, "\x07", U8, 0x5A},
        {"u8 of text", BT_TEXT, "A", U8, 0x5A},
        {"u16", BT_U16, le16(0xBEEF), U16, 0xBEEF},
        {"u16 of s16", BT_S16, le16(5), U16, 0x5A},
        {"s16", BT_S16, le16(0xFFFE), S16, 0xFFFE},
        {"s16 of u16", BT_U16, le16(5), S16, 0x5A},
        {"u32 array", BT_U32, le32(0x12345678) + le32(1), U32, 0x12345678},
        {"u32 of s32", BT_S32, le32(3), U32, 0x5A},
        {"u32 of f32", BT_F32, le32(3), U32, 0x5A},
        {"u32 short", BT_U32, le16(9), U32, 0x5A},
        {"u16 empty", BT_U16, "", U16, 0x5A},
    };
    // The extra entry is the directory's own.
    Image image(static_cast<int>(std::size(cases)) + 1);
    for (const Case& c : cases) image.block(c.name, c.type, c.data);
    // Bytes after the last block, which a short block must not borrow.
    make(image.bytes() + "\x11\x22\x33\x44");
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t got = 0;
        switch (c.getter) {
            case U8: got = blk_get_u8(f, c.name, 0x5A); break;
            case U16: got = blk_get_u16(f, c.name, 0x5A); break;
            // The cast keeps -2 as 0xFFFE; converted straight to 32 bits it would be sign-extended
            // to 0xFFFFFFFE and miss the expected value.
            case S16: got = static_cast<uint16_t>(blk_get_s16(f, c.name, 0x5A)); break;
            case U32: got = blk_get_u32(f, c.name, 0x5A); break;
        }
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(blk_get_u16(f, "missing", 0x77), 0x77);
    close(f);
}

TEST_P(BlockFileTest, ValuesAcrossAndAtPageBoundaries) {
    // Block 2 starts 2 bytes before the end of the first 16 KiB page,
    // block 3 at the start of the second page.
    const uint32_t pad = 16382 - (2 + 4 * 24);
    // Pad is 16382 - 98 = 16284 bytes long. Across therefore takes offsets 16382 to 16385, two
    // bytes in each page, and a read that maps one page only would get half of it.
    make(Image(4)
             .block("Pad", BT_U8, std::string(pad, '\x01'))
             .block("Across", BT_U32, le32(0x11223344))
             .block("Next", BT_U16, le16(0xA55A))
             .bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_get_u32(f, "Across", 0), 0x11223344u);
    EXPECT_EQ(blk_get_u16(f, "Next", 0), 0xA55A);
    EXPECT_EQ(blk_get_u8(f, "Pad", 0), 1);
    // The same value is fetched again as a whole block, since the getters and blk_read must both
    // cope with the page change.
    uint8_t* across = blk_read(f, "Across");
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(get_le32(across), 0x11223344u);
    pc::far_free(across);
    close(f);
}

TEST_P(BlockFileTest, ReadGivesTheWholeBlock) {
    make(Image(4).block("Text", BT_TEXT, std::string("camera\0\0", 8)).block("Empty", BT_S16, "").bytes());
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    uint8_t* text = blk_read(f, "Text");
    ASSERT_NE(text, nullptr);
    // The explicit length of 8 brings the two trailing NULs into the comparison; a plain C string
    // would stop after "camera".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 8), std::string("camera\0\0", 8));
    pc::far_free(text);
    uint8_t* empty = blk_read(f, "Empty");
    // An empty block gives a buffer that is not null and has to be freed, which tells it apart
    // from a missing block.
    EXPECT_NE(empty, nullptr);
    pc::far_free(empty);
    EXPECT_EQ(blk_read(f, "Missing"), nullptr);
    close(f);
}

// A file with a 2-byte S16 block, an 8-byte U16 block and one free entry.
std::string write_base() {
    return Image(4)
        .block("Short", BT_S16, le16(0x1111))
        .block("Long", BT_U16, std::string(8, '\xFF'))
        .bytes();
}
// These come to 98, 100 and 108. END is also the length of the file, so it is where the data of a
// new block is expected.
constexpr size_t SHORT_AT = 2 + 4 * 24, LONG_AT = SHORT_AT + 2, END = LONG_AT + 8;

// One blk_write call and its outcome. The change function edits a copy of the original bytes into
// the file expected afterwards, so bytes it does not touch are checked to be unchanged.
struct WriteCase {
    const char* what;
    const char* name;
    uint16_t type;
    std::string value;
    int16_t result;
    std::function<void(std::string&)> change;  // what the write does to the file
};

TEST_P(BlockFileTest, WritesKeepBlocksInPlace) {
    const WriteCase cases[] = {
        {"longer value is cut", "Short", BT_S16, "\x01\x02\x03\x04", 0,
         [](std::string& b) { b.replace(SHORT_AT, 2, "\x01\x02"); }},
        {"shorter value is padded", "Long", BT_U16, "\x05\x06", 0,
         [](std::string& b) { b.replace(LONG_AT, 8, std::string("\x05\x06\0\0\0\0\0\0", 8)); }},
        {"another type keeps the size", "Short", BT_U16, "\x09", 0,
         [](std::string& b) {
             b.replace(SHORT_AT, 2, std::string("\x09\0", 2));
             b.replace(2 + 24 + 16, 2, le16(BT_U16));
         }},
        {"new name takes the free entry", "Set_exposure", BT_U32, le32(20), 0,
         [](std::string& b) {
             b.replace(2 + 3 * 24, 24, entry("Set_exposure", BT_U32, 4));
             b.replace(END, 4, le32(20));
         }},
        {"16-character name", "ABCDEFGHIJKLMNOPQRS", BT_TEXT, "xy", 0,
         [](std::string& b) {
             b.replace(2 + 3 * 24, 24, entry("ABCDEFGHIJKLMNOP", BT_TEXT, 2));
             b.replace(END, 2, "xy");
         }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected = write_base();
        make(expected);
        // The file is made from the bytes before they are edited, so each case starts from the
        // same base. Replacing at END, the end of the string, appends.
        c.change(expected);
        BlockFile* f = open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(blk_write(f, c.name, c.type, static_cast<uint32_t>(c.value.size()), c.value.data()),
                  c.result);
        EXPECT_EQ(contents(expected.size()), expected);
        // contents() cuts a disk file to the expected length, so growth would go unseen without
        // this check. A pseudo-file is whole pages long and cannot be compared this way.
        if (!ems()) {
            EXPECT_EQ(stored_size(), expected.size());
        }
        // An entry changed only in memory, or only in the store, would show here.
        expect_directory_stored(f);
        close(f);
    }
}

TEST_P(BlockFileTest, FullDirectoryRefusesANewName) {
    std::string bytes = Image(3).block("A", BT_U8, "\x01").block("B", BT_U8, "\x02").bytes();
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    // The directory is copied first because a refused write must leave the one in memory as it
    // was, besides the stored bytes.
    std::string dir(reinterpret_cast<char*>(f->directory), f->directory_size);
    EXPECT_EQ(blk_write(f, "C", BT_U8, 1, "\x03"), -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->directory), f->directory_size), dir);
    EXPECT_EQ(contents(bytes.size()), bytes);
    // The two data bytes end at offset 76, well inside one page, so the pseudo-file stays at
    // 16384.
    EXPECT_EQ(stored_size(), ems() ? 16384u : bytes.size());
    // An existing name is still written.
    EXPECT_EQ(blk_write(f, "B", BT_U8, 1, "\x04"), 0);
    EXPECT_EQ(blk_get_u8(f, "B", 0), 4);
    close(f);
}

TEST_P(BlockFileTest, FreeEntryBeforeABlockInUseIsNotTaken) {
    // Entry 2 free, entry 3 in use: a block placed in entry 2 would
    // overwrite the data of entry 3.
    std::string bytes = Image(4).block("A", BT_U8, "\x01").bytes();
    // Image leaves its free entries at the end, so B is put into entry 3 by hand, at 2 + 3 * 24 =
    // 74. The free entry takes no data space: A's byte is at 98 and B's value at 99.
    bytes.replace(74, 24, entry("B", BT_U16, 2));
    bytes += le16(0x4242);
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_get_u16(f, "B", 0), 0x4242);
    EXPECT_EQ(blk_write(f, "C", BT_U32, 4, "wxyz"), -1);
    EXPECT_EQ(contents(bytes.size()), bytes);
    close(f);
}

TEST_P(BlockFileTest, ReservedBytesAreCarriedAlong) {
    std::string bytes = write_base();
    bytes.replace(0, 2, "\x42\x24");
    make(bytes);
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(blk_write(f, "Short", BT_S16, 2, "\x07\x00"), 0);
    close(f);
    std::string now = contents(bytes.size());
    EXPECT_EQ(now.substr(0, 2), "\x42\x24");
    // Offset 48 is the last two bytes of entry 1, which Image fills with a number of its own.
    // Rewriting the block must not clear them.
    EXPECT_EQ(now.substr(2 + 24 + 22, 2), bytes.substr(2 + 24 + 22, 2));
}

TEST_P(BlockFileTest, ChangesAreSeenAfterReopening) {
    make(example_file(20));
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    // One write replaces a block in place and the other takes free entry 2. Closing and opening
    // again makes the getters work from the stored directory, not from the one the writes changed
    // in memory.
    ASSERT_EQ(blk_write(f, "Exposure", BT_U32, 4, le32(1500).data()), 0);
    ASSERT_EQ(blk_write(f, "High_gain", BT_U8, 1, "\x01"), 0);
    close(f);
    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(blk_get_u32(f, "Exposure", 0), 1500u);
    EXPECT_EQ(blk_get_u8(f, "High_gain", 0), 1);
    close(f);
}

TEST_P(BlockFileTest, NoMemoryGivesNullOrMinusNine) {
    make(write_base());
    // Each allocation of blk_open in turn fails.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The failure moves one allocation further each round. Once n is larger than the number of
        // allocations blk_open makes, the open succeeds and the loop ends.
        pc::far_fail_nth(n);
        BlockFile* f = open();
        // Disarmed before anything else, so that a failure not used up cannot hit a later
        // allocation.
        pc::far_fail_nth(0);
        if (f) {
            close(f);
            break;
        }
        EXPECT_EQ(pc::far_outstanding(), heap_before);
        // Bounds the loop in case the open fails for some other reason and would never succeed.
        ASSERT_LT(n, 10);
    }
    BlockFile* f = open();
    ASSERT_NE(f, nullptr);
    // Armed only after the file is open, so the first allocation of blk_write is the one that
    // fails; it is armed again for blk_read below.
    pc::far_fail_nth(1);
    EXPECT_EQ(blk_write(f, "Short", BT_S16, 2, "\x01\x02"), -9);
    pc::far_fail_nth(1);
    EXPECT_EQ(blk_read(f, "Long"), nullptr);
    pc::far_fail_nth(0);
    // The failed write of "Short" must not have reached the store, neither in the data nor in the
    // directory.
    EXPECT_EQ(contents(END), write_base());
    close(f);
}

// The tests run once per storage kind, with "Disk" or "Ems" in their names from where_name.
INSTANTIATE_TEST_SUITE_P(Both, BlockFileTest, testing::Values(Where::disk, Where::ems), where_name);

}  // namespace
