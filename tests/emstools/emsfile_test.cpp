// emsfile as a user runs it: a file into EMS and back, one process after
// another, and every refusal leaving EMS and the files as they were.
#include <cstring>
#include <filesystem>

#include "tests/emstools/emstools_test.h"
#include "tests/support/block_bytes.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using emstools::EmsTools;

// One directory entry and the bytes it describes. block_file takes the entry's size field from
// data.size(), so a block built here cannot disagree with its own length; a test that needs a
// false size patches the finished bytes.
struct Block {
    std::string name;
    uint16_t type;
    std::string data;
};

using kvtest::le32;

// Entries with reserved bytes 5A A5, which a save must keep.
std::string entry(const std::string& name, uint16_t type, uint32_t size) {
    // The reserved value is stored low byte first, so 0xA55A appears in the file as 5A A5. Being
    // nonzero, it shows up in a byte comparison if a save rebuilds entries instead of copying
    // them.
    return kvtest::entry(name, type, size, 0xA55A);
}

// A block file of n directory entries holding blocks, the rest free.
std::string block_file(int n, const std::vector<Block>& blocks) {
    // The directory describes itself in its first entry, whose size covers all n entries, the free
    // ones too. That leaves room for at most n - 1 blocks.
    std::string dir = entry("Directory", 1, 24 * n), data;
    for (const Block& b : blocks) {
        dir += entry(b.name, b.type, static_cast<uint32_t>(b.data.size()));
        data += b.data;
    }
    // Free entries are all zeros. With more than n - 1 blocks this resize would cut entries off
    // while their data stayed in the file.
    dir.resize(24 * n, '\0');
    return std::string("\xAB\xCD") + dir + data;
}

// The 78-byte example file: "Exposure" and one free entry.
const std::string example = block_file(3, {{"Exposure", 8, le32(100)}});

class Emsfile : public EmsTools {
protected:
    // Runs with the default EMS setting, so a test can list the store even after running emsfile
    // with the driver off or at an older version. It uses the current value of pages, which
    // therefore has to be set before the first call.
    std::string listed() { return run("emslist", {}).out; }
    // Writes bytes into the pseudo-file name at position, as a program of
    // the suite would, through the stream.
    void write_in_ems(const char* name, int32_t position, const std::string& bytes) {
        // The store is opened in the test's own process and powered off again before the next tool
        // runs. A failed ASSERT inside the body leaves only the body: the power-off still happens
        // and the calling test goes on.
        on_machine([&] {
            // Handle names are 8 bytes padded with zeros, not terminated strings, so name may have
            // at most 8 characters.
            char n[8] = {};
            std::memcpy(n, name, std::strlen(name));
            uint16_t h = ems_find_name(n);
            ASSERT_NE(h, 0);
            ASSERT_EQ(ems_seek(h, position), position);
            // The length is passed as 16 bits, so one call can write at most 65535 bytes; a longer
            // string would be cut by the cast and fail the comparison.
            ASSERT_EQ(ems_write(h, bytes.data(), static_cast<uint16_t>(bytes.size())),
                      static_cast<int32_t>(bytes.size()));
            ems_forget();
        });
    }
};

TEST_F(Emsfile, LoadListFree) {
    kvtest::write_file(work / "IMAGE.CFG", example);
    auto r = run("emsfile", {"load", "IMAGE.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_NE(listed().find(list_line(1, "IMAGE", 16384)), std::string::npos) << listed();
    r = run("emsfile", {"free", "IMAGE"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listed().find("IMAGE"), std::string::npos);
    // 64 pages of 16384 bytes are 1048576, so every page of the machine is free again.
    EXPECT_NE(listed().find(" Free EMS:  1048576 bytes."), std::string::npos);
}

TEST_F(Emsfile, SizeIsListedInWholePages) {
    // One byte past three pages, 49153 in all, has to be listed as four pages, 65536 bytes.
    kvtest::write_file(work / "BIG.DAT", std::string(3 * 16384 + 1, 'b'));
    ASSERT_EQ(run("emsfile", {"load", "BIG.DAT"}).status, 0);
    EXPECT_NE(listed().find(list_line(1, "BIG", 4 * 16384)), std::string::npos);
}

// A file of whole pages, on a machine with enough pages or just enough:
// the pseudo-file takes the file's pages, not one more.
struct WholePages {
    // The file's length; pseudo_pages is this divided by 16384 and rounded up, so 16383 gives 1
    // and 98304 gives 6.
    uint32_t bytes;
    int machine_pages;
    int pseudo_pages;
};

class LoadWholePages : public Emsfile, public ::testing::WithParamInterface<WholePages> {};

TEST_P(LoadWholePages, TakesNoPageBeyondTheFile) {
    const WholePages& c = GetParam();
    // Reaches each program through the environment that env() builds, so it must be set before the
    // first run.
    pages = c.machine_pages;
    std::string data(c.bytes, 'd');
    kvtest::write_file(work / "DATA.BIN", data);
    ASSERT_EQ(run("emsfile", {"load", "DATA.BIN"}).status, 0);
    std::string list = listed();
    EXPECT_NE(list.find(list_line(1, "DATA", c.pseudo_pages * 16384L)), std::string::npos) << list;
    ASSERT_EQ(run("emsfile", {"save", "DATA.BIN"}).status, 0);
    // Such a pseudo-file keeps no length of its own, so it is saved as whole pages. Only the
    // 16383-byte case grows here, by one zero byte; the others are whole pages already.
    data.resize(c.pseudo_pages * 16384u, '\0');
    EXPECT_EQ(kvtest::read_file(work / "DATA.BIN"), data);
}

// The case of 4 pages on a machine of 4 is the tight one: asking for even one spare page would
// make the load fail. The generated names must differ from each other, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Sizes, LoadWholePages,
                         ::testing::Values(WholePages{16384, 64, 1}, WholePages{3 * 16384, 64, 3},
                                           WholePages{32768 * 3, 64, 6}, WholePages{4 * 16384, 4, 4},
                                           WholePages{16383, 64, 1}),
                         [](const auto& info) {
                             return "bytes_" + std::to_string(info.param.bytes) + "_of_" +
                                    std::to_string(info.param.machine_pages) + "_pages";
                         });

TEST_F(Emsfile, SaveGivesTheBlockFileBackWithItsOwnLength) {
    kvtest::write_file(work / "IMAGE.CFG", example);
    ASSERT_EQ(run("emsfile", {"load", "IMAGE.CFG"}).status, 0);
    // Overwritten so that the bytes compared below can only have come from EMS. They must be the
    // 78 bytes of the blocks, not the 16384 of the page.
    kvtest::write_file(work / "IMAGE.CFG", "something else");
    auto r = run("emsfile", {"save", "IMAGE.CFG"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kvtest::read_file(work / "IMAGE.CFG"), example);
    EXPECT_EQ(fs::directory_iterator(work.path()) == fs::directory_iterator(), false);
    int files = 0;
    for ([[maybe_unused]] auto& f : fs::directory_iterator(work.path())) ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

TEST_F(Emsfile, SaveBringsBackBlocksAddedInEms) {
    kvtest::write_file(work / "IMAGE.CFG", example);
    ASSERT_EQ(run("emsfile", {"load", "IMAGE.CFG"}).status, 0);
    // A new block of 20000 bytes in the free entry: its data runs into a
    // second page, which the write grows the pseudo-file by.
    std::string data(20000, 'n');
    // Offset 78 is the end of the example's data, and 78 + 20000 = 20078 passes the 16384 bytes of
    // the first page. The data goes in before its entry, so the directory never names bytes that
    // are not there yet.
    write_in_ems("IMAGE", 78, data);
    // Offset 2 + 48 skips the marker, the Directory entry and Exposure's entry, and so lands on
    // the free third one.
    write_in_ems("IMAGE", 2 + 48, entry("Notes", 2, 20000));
    ASSERT_EQ(run("emsfile", {"save", "IMAGE.CFG"}).status, 0);
    std::string want = block_file(3, {{"Exposure", 8, le32(100)}, {"Notes", 2, data}});
    EXPECT_EQ(kvtest::read_file(work / "IMAGE.CFG"), want);
    EXPECT_NE(listed().find(list_line(1, "IMAGE", 2 * 16384)), std::string::npos);
}

TEST_F(Emsfile, SaveWritesAnyOtherPseudoFileWhole) {
    std::string text(1000, 't');
    kvtest::write_file(work / "NOTES.TXT", text);
    ASSERT_EQ(run("emsfile", {"load", "NOTES.TXT"}).status, 0);
    ASSERT_EQ(run("emsfile", {"save", "NOTES.TXT"}).status, 0);
    // Without the block file marker there is no directory to take a length from, so the 1000 bytes
    // come back followed by zeros up to the page's end.
    text.resize(16384, '\0');
    EXPECT_EQ(kvtest::read_file(work / "NOTES.TXT"), text);
}

TEST_F(Emsfile, SaveRefusesADamagedBlockFile) {
    std::string bad = example;
    // 2 + 24 skips the marker and the Directory entry; an entry's size is 4 bytes, low byte first,
    // at its offset 18. Setting bytes 0 and 2 of it turns 4 into 0x00010001, which is 65537, far
    // beyond the page loaded.
    bad[2 + 24 + 18] = '\x01';  // "Exposure" now claims 65537 bytes
    bad[2 + 24 + 20] = '\x01';
    kvtest::write_file(work / "IMAGE.CFG", bad);
    ASSERT_EQ(run("emsfile", {"load", "IMAGE.CFG"}).status, 0);
    kvtest::write_file(work / "IMAGE.CFG", "keep me");
    auto r = run("emsfile", {"save", "IMAGE.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("emsfile: the block file in IMAGE is damaged"), std::string::npos) << r.err;
    // The refusal must come before the target is touched: the old file is still whole.
    EXPECT_EQ(kvtest::read_file(work / "IMAGE.CFG"), "keep me");
}

// Bytes after the last block, as a save cut between a new block's data and
// its directory entry leaves them: the file is loaded as every program
// opens it, whole, and a save writes it back up to the end of its blocks.
TEST_F(Emsfile, LoadTakesABlockFileWithBytesAfterItsBlocks) {
    kvtest::write_file(work / "IMAGE.CFG", example + "TRAILER");
    auto r = run("emsfile", {"load", "IMAGE.CFG"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(listed().find(list_line(1, "IMAGE", 16384)), std::string::npos);
    // The value is changed in EMS, not on disk: the save below replaces the disk file, and 7 is
    // still expected in it.
    ASSERT_EQ(run("storeval", {"-$", "IMAGE.CFG", "Exposure", "7"}).status, 0);
    ASSERT_EQ(run("emsfile", {"save", "IMAGE.CFG"}).status, 0);
    EXPECT_EQ(kvtest::read_file(work / "IMAGE.CFG"), block_file(3, {{"Exposure", 8, le32(7)}}));
}

TEST_F(Emsfile, PathsInFoldersUseTheBaseName) {
    fs::create_directory(work / "sub");
    kvtest::write_file(work / "sub" / "IMAGE.CFG", example);
    ASSERT_EQ(run("emsfile", {"load", "sub/IMAGE.CFG"}).status, 0);
    EXPECT_NE(listed().find(list_line(1, "IMAGE", 16384)), std::string::npos);
    // Emptied, so the example can only return through the pseudo-file.
    kvtest::write_file(work / "sub" / "IMAGE.CFG", "");
    ASSERT_EQ(run("emsfile", {"save", "sub/IMAGE.CFG"}).status, 0);
    EXPECT_EQ(kvtest::read_file(work / "sub" / "IMAGE.CFG"), example);
}

// A load that must be refused, with the words of its message; afterwards
// EMS holds what it held before.
struct Refusal {
    // Also steers the test: LoadRefused compares it with "NameExists" and "EmptyFile" to prepare
    // those cases, so renaming a case here means changing the test body too.
    const char* name;
    const char* ems;
    int pages;
    const char* path;
    std::size_t file_bytes;  // written to path first unless 0
    const char* says;
};

class LoadRefused : public Emsfile, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LoadRefused, LeavesNothingAllocated) {
    const Refusal& c = GetParam();
    pages = c.pages;
    // IMAGE.TXT and IMAGE.CFG give the same pseudo-file name, since the extension is dropped; the
    // second load therefore meets a name already taken.
    if (std::string(c.name) == "NameExists") {
        kvtest::write_file(work / "IMAGE.TXT", "first");
        ASSERT_EQ(run("emsfile", {"load", "IMAGE.TXT"}).status, 0);
    }
    // A size of 0 means that no file is made, which NoSuchFile needs and which keeps the Device
    // case from writing to /dev/zero. An empty file has to be asked for by the case's name.
    if (c.file_bytes) kvtest::write_file(work / c.path, std::string(c.file_bytes, 'd'));
    else if (std::string(c.name) == "EmptyFile") kvtest::write_file(work / c.path, "");
    std::string before = listed();
    // Only this run gets the case's EMS setting; the preparation and both listings use the
    // default.
    auto r = run("emsfile", {"load", c.path}, c.ems);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("emsfile: ")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The listing ends with the free bytes, so a page left allocated shows here even if its handle
    // never got a name.
    EXPECT_EQ(listed(), before);
}

// TooFewPages is one byte over the machine's four pages, so it needs a fifth. In the last case the
// message must show the newline as \x0A instead of printing it raw.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRefused,
    ::testing::Values(Refusal{"NameExists", "4.0", 64, "IMAGE.CFG", 100, "named IMAGE exists already"},
                      Refusal{"NoDriver", "off", 64, "IMAGE.CFG", 100, "no EMS driver"},
                      Refusal{"Lim32", "3.2", 64, "IMAGE.CFG", 100, "older than LIM 4.0"},
                      Refusal{"TooFewPages", "4.0", 4, "BIG.DAT", 4 * 16384 + 1, "needs 5 EMS pages, 4 are free"},
                      Refusal{"NoSuchFile", "4.0", 64, "NONE.CFG", 0, "cannot read NONE.CFG"},
                      Refusal{"EmptyFile", "4.0", 64, "EMPTY.CFG", 0, "EMPTY.CFG is empty"},
                      Refusal{"Device", "4.0", 64, "/dev/zero", 0,
                              "cannot read /dev/zero: it is a character device, not a regular file"},
                      Refusal{"NoName", "4.0", 64, ".CFG", 10, ".CFG gives no pseudo-file name"},
                      Refusal{"ControlCharacterInName", "4.0", 64, "A\nB.CFG", 10,
                              "the pseudo-file name of A\\x0AB.CFG holds a control character"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(Emsfile, SaveOrFreeOfAMissingPseudoFile) {
    kvtest::write_file(work / "IMAGE.CFG", example);
    auto r = run("emsfile", {"save", "IMAGE.CFG"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "emsfile: no pseudo-file named IMAGE\n");
    EXPECT_EQ(kvtest::read_file(work / "IMAGE.CFG"), example);
    r = run("emsfile", {"free", "IMAGE"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "emsfile: no EMS handle named IMAGE\n");
    // 11 characters cannot fit the 8 of a handle name, so this is refused as a name, with a
    // different message from a lookup that finds nothing.
    r = run("emsfile", {"free", "TOOLONGNAME"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is not an EMS handle name"), std::string::npos);
}

TEST_F(Emsfile, FreeLeavesOtherHandlesAlone) {
    kvtest::write_file(work / "A.CFG", "a");
    kvtest::write_file(work / "B.CFG", "b");
    ASSERT_EQ(run("emsfile", {"load", "A.CFG"}).status, 0);
    ASSERT_EQ(run("emsfile", {"load", "B.CFG"}).status, 0);
    ASSERT_EQ(run("emsfile", {"free", "A"}).status, 0);
    std::string out = listed();
    EXPECT_EQ(out.find(list_line(1, "A", 16384)), std::string::npos);
    // B keeps handle number 2 after handle 1 is freed; numbers are not moved up.
    EXPECT_NE(out.find(list_line(2, "B", 16384)), std::string::npos);
}

struct UsageCase {
    std::vector<std::string> args;
    // 0 for help that was asked for, 2 for a mistake on the command line; the refusals tested
    // above end with 1.
    int status;
    bool on_stdout;
};

class EmsfileUsage : public Emsfile, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(EmsfileUsage, HelpOnStdoutMistakesOnStderr) {
    auto r = run("emsfile", GetParam().args);
    EXPECT_EQ(r.status, GetParam().status);
    const std::string& shown = GetParam().on_stdout ? r.out : r.err;
    const std::string& quiet = GetParam().on_stdout ? r.err : r.out;
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // usage text.
    EXPECT_EQ(shown.rfind("usage: emsfile load PATH", 0), 0u) << shown;
    EXPECT_EQ(quiet, "");
}

// The mistakes are no arguments at all, a command without its path, an unknown command and one
// path too many.
INSTANTIATE_TEST_SUITE_P(Lines, EmsfileUsage,
                         ::testing::Values(UsageCase{{"-h"}, 0, true}, UsageCase{{"--help"}, 0, true},
                                           UsageCase{{}, 2, false}, UsageCase{{"load"}, 2, false},
                                           UsageCase{{"frob", "x"}, 2, false},
                                           UsageCase{{"load", "a", "b"}, 2, false}),
                         [](const auto& info) { return kvtest::args_name(info.param.args); });

}  // namespace
