// storeval as a user runs it: the bytes it stores for each block type, its
// banner and messages (a line each when output is not a terminal), the
// usage text, the exit statuses, and a change that goes to an EMS
// pseudo-file instead of the disk.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_test.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::write_file;
using namespace std::string_literals;

const std::string banner = "STOREVAL - stores a new value in one block of a block file\n";
const std::string usage =
    "USAGE: storeval BLOCK_FILE BLOCK_NAME VALUE\n"
    "  Where:\n"
    "    BLOCK_FILE is the path name of a Veltran block file.\n"
    "    BLOCK_NAME is the name of a block in the file.\n"
    "    VALUE is the new contents for the block.\n";

// SetUp has blocktool turn this into CAM.CFG. Besides the plain element types it holds the odd
// shapes: Arr with three elements, Half with two bytes of data for a four-byte element, Empty with
// no data, and the table and directory blocks that storeval refuses to change.
const char sample_text[] =
    "entry \"Directory\" directory\n"
    "entry \"Exposure\" u32 20\n"
    "entry \"S8\" s8 1\n"
    "entry \"S16\" s16 7\n"
    "entry \"S32\" s32 9\n"
    "entry \"U8\" u8 1\n"
    "entry \"U16\" u16 1\n"
    "entry \"U32\" u32 1\n"
    "entry \"F32\" f32 1\n"
    "entry \"F64\" f64 1\n"
    "entry \"Text\" text size=8 \"old\"\n"
    "entry \"Arr\" s16 1 2 3\n"
    "entry \"Half\" s32\n  tail 0102\n"  // a block smaller than its element
    "entry \"Empty\" u16\n"
    "entry \"Track\" table\n  field \"Active\" u8 1\n  record 1\n"
    "free 4\n";

// Where a block's data lies in a block file's bytes.
struct Span {
    size_t offset = 0, size = 0;
    // Tells a missing block from one of size 0, such as Empty.
    bool found = false;
};

// Reads n bytes, lowest first: 70 11 gives 0x1170, or 4464. A position past the end throws from
// at() rather than reading beyond the string.
unsigned le(const std::string& f, size_t at, int n) {
    unsigned v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | uint8_t(f.at(at + k));
    return v;
}

// Walks the directory, which starts after two leading bytes and has 24 bytes an entry: the name in
// the first 16, the size at 18. The directory is itself the first block, so its own size, at 2 +
// 18 = 20, gives the number of entries. Data follow in entry order without gaps, so a block's
// offset is 2 plus the sizes of the blocks before it.
Span find_block(const std::string& f, const std::string& name) {
    Span s;
    size_t offset = 2;
    unsigned n = le(f, 20, 4) / 24;
    for (unsigned i = 0; i < n; ++i) {
        size_t e = 2 + 24 * i;
        unsigned size = le(f, e + 18, 4);
        std::string entry_name(f.data() + e, 16);
        // Shorter names are padded with NULs; a name of the full 16 characters has none to find.
        entry_name.resize(entry_name.find('\0') == std::string::npos ? 16 : entry_name.find('\0'));
        if (entry_name == name) return Span{offset, size, true};
        offset += size;
    }
    return s;
}

class Storeval : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(work / "sample.txt", sample_text);
        auto m = kvtest::run_program("blocktool", {"make", (work / "sample.txt").string(),
                                                   (work / "CAM.CFG").string()});
        ASSERT_EQ(m.status, 0) << m.err;
        original = read_file(work / "CAM.CFG");
    }
    kvtest::RunResult run(const std::string& program, const std::vector<std::string>& args,
                          std::map<std::string, std::string> env = {}) {
        // Runs within one test share this state folder, while each test gets a new one. The EMS
        // test depends on that: what emsfile loads in one run must be there for storeval in the
        // next.
        env["KVPC_STATE"] = state.str();
        return kvtest::run_program(program, args, env, work.str());
    }
    kvtest::RunResult storeval(const std::vector<std::string>& args) { return run("storeval", args); }
    std::string file() { return read_file(work / "CAM.CFG"); }
    // The original file with one block's bytes replaced.
    std::string with_block(const std::string& name, const std::string& bytes) {
        // The search and the replacement both start from the original file, so the result carries
        // one change only; a test that expects two must add the second itself.
        Span s = find_block(original, name);
        EXPECT_TRUE(s.found) << name;
        // A different size would shift all the blocks behind this one and make the comparison of
        // whole files misleading.
        EXPECT_EQ(bytes.size(), s.size) << name;
        std::string f = original;
        f.replace(s.offset, s.size, bytes);
        return f;
    }

    kvtest::TempDir state, work;
    std::string original;
};

// The expected bytes are a std::string built from literals with the s suffix, because a plain C
// string would end at the first NUL.
struct Store {
    const char* block;
    const char* value;
    std::string bytes;  // the block afterwards
};

// GoogleTest finds this by its name and uses it to show the parameter, in place of a dump of the
// struct's bytes.
void PrintTo(const Store& s, std::ostream* os) { *os << s.block << " <- '" << s.value << "'"; }

class StorevalStores : public Storeval, public ::testing::WithParamInterface<Store> {};

// The whole file is compared, so a byte changed outside the block fails the test as well.
TEST_P(StorevalStores, TheConvertedValueInPlace) {
    const Store& s = GetParam();
    auto r = storeval({"CAM.CFG", s.block, s.value});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(file(), with_block(s.block, s.bytes));
}

// Integers are cut to the block's width: 300 in a u8 leaves 300 - 256 = 44, or 0x2C, and -129 in
// an s8 becomes 127. Leading blanks and a sign are accepted, reading stops at the first character
// that does not fit, and no digits at all give 0. Text is cut or filled with NULs to the block's
// size, with no NUL kept when it fills the block. An array changes in its first element only, and
// a block without data leaves the file as it was.
INSTANTIATE_TEST_SUITE_P(
    Types, StorevalStores,
    ::testing::Values(
        Store{"Exposure", "250", "\xfa\x00\x00\x00"s},
        Store{"S16", "70000", "\x70\x11"s},  // 4464
        Store{"S16", "-1", "\xff\xff"s},
        Store{"S16", "12abc", "\x0c\x00"s},
        Store{"S16", "abc", "\x00\x00"s},
        Store{"S16", " \t-5", "\xfb\xff"s},
        Store{"S16", "+7", "\x07\x00"s},
        Store{"S16", "", "\x00\x00"s},
        Store{"U8", "300", "\x2c"s},
        Store{"S8", "-129", "\x7f"s},
        Store{"U16", "65535", "\xff\xff"s},
        Store{"S32", "-2147483648", "\x00\x00\x00\x80"s},
        Store{"S32", "4294967297", "\x01\x00\x00\x00"s},  // wraps at 32 bits
        Store{"U32", "3000000000", "\x00\x5e\xd0\xb2"s},
        Store{"F32", "1.5", "\x00\x00\xc0\x3f"s},
        Store{"F32", "0.1", "\xcd\xcc\xcc\x3d"s},  // rounded to single precision
        Store{"F32", "abc", "\x00\x00\x00\x00"s},
        Store{"F32", "0x10", "\x00\x00\x00\x00"s},  // only decimal numbers count
        Store{"F64", "-2.5e3", "\x00\x00\x00\x00\x00\x88\xa3\xc0"s},
        Store{"F64", "2.5e", "\x00\x00\x00\x00\x00\x00\x04\x40"s},
        Store{"Text", "AB", "AB\0\0\0\0\0\0"s},
        Store{"Text", "ABCDEFGH", "ABCDEFGH"s},
        Store{"Text", "ABCDEFGHIJ", "ABCDEFGH"s},
        Store{"Text", "", "\0\0\0\0\0\0\0\0"s},
        Store{"Arr", "5", "\x05\x00\x02\x00\x03\x00"s},
        Store{"Half", "70000", "\x70\x11"s},  // only the element's first bytes fit
        Store{"Empty", "9", ""s}),
    [](const auto& info) {
        // GoogleTest wants names that are unique and made of letters, digits and underscores, so
        // signs and blanks have to be spelled out and the empty value needs a word of its own.
        std::string value = *info.param.value ? kvtest::spelled(info.param.value) : "nothing";
        return kvtest::case_name(std::string(info.param.block) + " " + value);
    });

// Whatever follows the two characters of the switch does not matter, as the last call shows, and
// the switch is not taken for the value.
TEST_F(Storeval, SwitchAnywhereHidesTheBanner) {
    const std::vector<std::vector<std::string>> calls = {
        {"-$", "CAM.CFG", "Exposure", "250"},
        {"CAM.CFG", "-$", "Exposure", "250"},
        {"CAM.CFG", "Exposure", "250", "-$"},
        {"CAM.CFG", "Exposure", "-$quiet", "250"},
    };
    for (const auto& args : calls) {
        // Each call starts from the original again; otherwise the 250 stored by an earlier call
        // would hide one that stored nothing.
        write_file(work / "CAM.CFG", original);
        auto r = storeval(args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(file(), with_block("Exposure", "\xfa\x00\x00\x00"s));
    }
}

// The switch does not count as an argument: with it, two names are still too few and four
// arguments still too many. The usage comes without the banner, switch or not.
TEST_F(Storeval, BadCommandLinesGiveTheUsage) {
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"CAM.CFG"},
        {"CAM.CFG", "Exposure"},
        {"-$", "CAM.CFG", "Exposure"},
        {"CAM.CFG", "Exposure", "250", "extra"},
        {"CAM.CFG", "Exposure", "250", "extra", "-$"},
    };
    for (const auto& args : calls) {
        auto r = storeval(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(file(), original);
    }
}

struct Failure {
    std::vector<std::string> args;
    int status;
    std::string message;
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.message; }

class StorevalFails : public Storeval, public ::testing::WithParamInterface<Failure> {};

// The banner, then the message on a cleared screen: a line each.
TEST_P(StorevalFails, WithItsMessageAndStatus) {
    const Failure& f = GetParam();
    // This file exists and can be read, so its case fails on the contents, unlike MISSING.CFG.
    write_file(work / "notes.txt", "not a block file at all, only some text");
    auto r = storeval(f.args);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.out, banner + f.message + "\n");
    EXPECT_EQ(file(), original);
    // The same call with the switch must keep its status and message and lose only the banner.
    std::vector<std::string> quiet = f.args;
    quiet.push_back("-$");
    r = storeval(quiet);
    EXPECT_EQ(r.status, f.status);
    EXPECT_EQ(r.out, f.message + "\n");
}

// The status tells how far the program came: 2 when the file cannot be opened or is no block file,
// 3 when the block is not in it, 4 when the block is there but is a table or a directory.
INSTANTIATE_TEST_SUITE_P(
    Messages, StorevalFails,
    ::testing::Values(
        Failure{{"MISSING.CFG", "Exposure", "1"}, 2, "Unable to open the block file."},
        Failure{{"notes.txt", "Exposure", "1"}, 2, "Unable to open the block file."},
        Failure{{"-x", "Exposure", "1"}, 2, "Unable to open the block file."},  // not an option
        Failure{{"CAM.CFG", "Gain", "1"}, 3, "Unable to read the requested block."},
        Failure{{"CAM.CFG", "Track", "1"}, 4, "Can't change the type of block specified."},
        Failure{{"CAM.CFG", "Directory", "1"}, 4, "Can't change the type of block specified."}),
    [](const auto& info) { return kvtest::args_name(info.param.args); });

// DOS names know no case: the file found ignoring case is the one changed;
// two that differ only in case make the name ambiguous, and neither is
// touched.
TEST_F(Storeval, FindsTheFileWhateverItsCase) {
    fs::rename(work / "CAM.CFG", work / "cam.cfg");
    auto r = storeval({"CAM.CFG", "Exposure", "250"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(work / "cam.cfg"), with_block("Exposure", "\xfa\x00\x00\x00"s));
    // The change must not have created a second file under the name as typed.
    EXPECT_FALSE(fs::exists(work / "CAM.CFG"));

    // Now two files match CAM.CFG when case is ignored, and neither has exactly that name.
    write_file(work / "Cam.Cfg", original);
    r = storeval({"CAM.CFG", "Exposure", "7"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, banner + "Unable to open the block file.\n");
    EXPECT_EQ(r.err, "kvpc: CAM.CFG is ambiguous: 'Cam.Cfg' and 'cam.cfg' match it ignoring case; not opened\n");
    EXPECT_EQ(read_file(work / "cam.cfg"), with_block("Exposure", "\xfa\x00\x00\x00"s));
    EXPECT_EQ(read_file(work / "Cam.Cfg"), original);

    // The exact name comes first.
    r = storeval({"cam.cfg", "Exposure", "20"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The file still held the 250 of the first run; 20 is the value in the sample, so storing it
    // brings back the original bytes.
    EXPECT_EQ(read_file(work / "cam.cfg"), original);
}

// A text block that lies past what a DOS file offset can reach: the write
// cannot be placed.
TEST_F(Storeval, AFailedWriteIsReported) {
    // Builds one 24-byte directory entry in the layout find_block reads: the name filled to 16
    // bytes, the type and a zero, the size with its lowest byte first, and two zeros. A size of 72
    // becomes 48 00 00 00.
    auto entry = [](const std::string& name, unsigned type, uint32_t size) {
        std::string e = name;
        e.resize(16, '\0');
        e += char(type), e += '\0';
        for (int k = 0; k < 4; ++k) e += char(size >> (8 * k) & 0xFF);
        return e + "\0\0"s;
    };
    // Three entries of 24 bytes make the directory's 72. Note would start at 2 + 72 + 0x80000000 =
    // 0x8000004A, beyond the largest signed 32-bit offset, 0x7FFFFFFF. The file itself ends after
    // the directory, at 74 bytes, so no huge file is needed.
    std::string f = "\0\0"s + entry("Directory", 1, 72) + entry("Huge", 6, 0x80000000u) + entry("Note", 2, 8);
    write_file(work / "HUGE.CFG", f);
    auto r = storeval({"HUGE.CFG", "Note", "x"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, banner + "Error writing to the block file.\n");
}

// With a pseudo-file of the file's name the change is made in EMS; the
// disk file is neither read nor written until emsfile saves it.
TEST_F(Storeval, ChangesAPseudoFileInEmsNotOnDisk) {
    auto load = run("emsfile", {"load", "CAM.CFG"});
    ASSERT_EQ(load.status, 0) << load.out << load.err;
    auto r = storeval({"CAM.CFG", "Exposure", "250"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(file(), original);

    // With the disk file gone, this run can succeed only through the pseudo-file, and it must not
    // put the file back.
    fs::remove(work / "CAM.CFG");
    r = storeval({"-$", "CAM.CFG", "S16", "-1"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(work / "CAM.CFG"));

    auto save = run("emsfile", {"save", "CAM.CFG"});
    ASSERT_EQ(save.status, 0) << save.out << save.err;
    std::string saved = file();
    // The saved file may be longer than the original, so only the part of the original's length is
    // compared below.
    ASSERT_GE(saved.size(), original.size());
    // Both changes have to be in the saved file: the 250 made while the disk file existed and the
    // -1 made after it was removed.
    std::string want = with_block("Exposure", "\xfa\x00\x00\x00"s);
    Span s16 = find_block(original, "S16");
    want.replace(s16.offset, 2, "\xff\xff"s);
    EXPECT_EQ(saved.substr(0, original.size()), want);
    EXPECT_EQ(run("emsfile", {"free", "CAM"}).status, 0);
}

}  // namespace
