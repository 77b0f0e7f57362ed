// Where a block file held in a pseudo-file ends, and which bytes are no
// block file or a damaged one.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/block_bytes.h"
#include "tools/emsfile/block_extent.h"

namespace {

using kvtest::entry;

// Checks that block_file_end adds up the sizes in a directory to find where the data ends, or
// gives one of two codes for bytes that are no block file or a damaged one. Each case is padded
// with zeros to whole pages before the call, so the end must come from the entries and not from
// the buffer's length.
struct ExtentCase {
    const char* name;
    std::string bytes;
    int64_t end;
    uint64_t size = 16384;  // the pseudo-file's bytes: whole pages
};

class BlockExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(BlockExtent, EndOfData) {
    // The pseudo-file holds the bytes, then zeros.
    std::string pages = GetParam().bytes;
    pages.resize(GetParam().size, '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(pages.data());
    EXPECT_EQ(block_file_end(p, pages.size()), GetParam().end);
}

// Three entries of 24 bytes, the directory's own included.
const std::string dir3 = entry("Directory", 1, 72);

// Example ends at 2 + 72 + 4 = 78. The run stops at the first entry of type 0, so "Late" adds
// nothing and that case ends at 74. In SizesThatWouldWrap a 32-bit sum would come to 72 and seem
// to fit.
INSTANTIATE_TEST_SUITE_P(
    Files, BlockExtent,
    ::testing::Values(
        ExtentCase{"Example", "rr" + dir3 + entry("Exposure", 8, 4) + entry("", 0, 0), 78},
        ExtentCase{"DirectoryOf80Bytes", "rr" + entry("Directory", 1, 80) + entry("Exposure", 8, 4) +
                                             std::string(32, '\0'), 86},
        ExtentCase{"FreeEntryEndsTheRun",
                   "rr" + dir3 + entry("", 0, 500) + entry("Late", 2, 9000), 74},
        ExtentCase{"NoFreeEntry", "rr" + dir3 + entry("A", 2, 10) + entry("B", 2, 20000), 20084, 32768},
        ExtentCase{"NameOnlyStartsWithDirectory", "rr" + entry("Directory.x", 1, 48) + entry("A", 2, 5), 55},
        ExtentCase{"LowerCaseName", "rr" + entry("directory", 1, 72), NOT_A_BLOCK_FILE},
        ExtentCase{"TableType", "rr" + entry("Directory", 11, 72), NOT_A_BLOCK_FILE},
        ExtentCase{"Text", "hello world", NOT_A_BLOCK_FILE},
        ExtentCase{"DirectoryTooSmall", "rr" + entry("Directory", 1, 10), DAMAGED_BLOCK_FILE},
        ExtentCase{"DirectoryPastTheEnd", "rr" + entry("Directory", 1, 24 * 1000), DAMAGED_BLOCK_FILE},
        ExtentCase{"DataPastTheEnd", "rr" + dir3 + entry("A", 2, 16384) + entry("", 0, 0), DAMAGED_BLOCK_FILE},
        ExtentCase{"DataToTheLastByte", "rr" + dir3 + entry("A", 2, 16384 - 74) + entry("", 0, 0), 16384},
        ExtentCase{"SizesThatWouldWrap",
                   "rr" + dir3 + entry("A", 2, 0xFFFFFFFF) + entry("B", 2, 0xFFFFFFFF), DAMAGED_BLOCK_FILE}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

TEST(BlockExtentShort, TooFewBytesForADirectoryEntry) {
    std::string bytes = "rr" + entry("Directory", 1, 24);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(block_file_end(p, bytes.size()), 26);
    // Two leading bytes and one entry need 26 bytes, so 25 cannot hold a directory.
    EXPECT_EQ(block_file_end(p, 25), NOT_A_BLOCK_FILE);
}

}  // namespace
