// blocktool as a user runs it: dump then make gives back the same bytes for
// every file the block file format describes (the sample IMAGE.CFG, odd
// hand-made files, the fuzz corpus), files the format cannot describe are
// refused by dump, and make refuses bad text by line without touching the
// target.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/machine_test.h"
#include "tests/support/case_name.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::run_program;
using kvtest::write_file;
using namespace std::string_literals;

// Builds the bytes of a block file.
struct FileBytes {
    std::string bytes;
    // A plain character literal becomes a std::string that ends at its first NUL, so bytes holding
    // a NUL must come with a length, as in std::string("a\0b", 3), or with the s suffix.
    FileBytes& raw(const std::string& b) {
        bytes += b;
        return *this;
    }
    // Appends the low byte first and drops bits above the sixteenth: 0xBEEF gives EF BE.
    FileBytes& u16(unsigned v) { return raw(std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}); }
    // The low word goes first, so the four bytes are little-endian too: 0x3FC00000 gives 00 00 C0
    // 3F.
    FileBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Appends one descriptor of 16 + 2 + 4 + 2 = 24 bytes. The directory's entries and a table's
    // field list share this layout, though their type codes differ: an unsigned byte is type 6 as
    // a block and type 4 as a field. The size is written as given and need not match the data that
    // follow, which lets a test build broken files.
    FileBytes& entry(const std::string& name, unsigned type, uint32_t size, unsigned reserved = 0) {
        std::string n = name;
        // Pads a short name with NULs and cuts a long one. A name of exactly 16 characters
        // therefore has no NUL, and bytes that a caller puts after a NUL are kept.
        n.resize(16, '\0');
        return raw(n).u16(type).u32(size).u16(reserved);
    }
};

// GoogleTest builds a new fixture for each test, so the files one test writes into dir are not
// mixed with another's. The checks that count leftovers depend on this.
class Blocktool : public ::testing::Test {
protected:
    kvtest::TempDir dir;

    kvtest::RunResult dump(const fs::path& file) { return run_program("blocktool", {"dump", file.string()}); }
    kvtest::RunResult make(const fs::path& text, const fs::path& file) {
        return run_program("blocktool", {"make", text.string(), file.string()});
    }
    // Dumps file, makes a new file of the text and compares the bytes.
    void expect_round_trip(const fs::path& file) {
        // An ASSERT here leaves only this helper, not the test that called it, so a loop over many
        // files goes on to the next one after a failure.
        auto d = dump(file);
        ASSERT_EQ(d.status, 0) << file << ": " << d.err;
        write_file(dir / "round.txt", d.out);
        // round.bin is reused from call to call. The status check must come before the comparison,
        // or a failed make could be judged by the bytes of the previous file.
        auto m = make(dir / "round.txt", dir / "round.bin");
        ASSERT_EQ(m.status, 0) << file << ": " << m.err << "\n" << d.out;
        EXPECT_EQ(read_file(dir / "round.bin"), read_file(file)) << file << "\n" << d.out;
    }
    // Lists the names directly in the test's folder. The order of a directory_iterator is
    // unspecified, so callers compare the count and not the sequence.
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(Blocktool, SampleImageCfgRoundTrips) {
    expect_round_trip(kvtest::build_path("IMAGE.CFG"));
}

// Every block of the camera configuration is there with its type; the Track
// table is the last block in use and room is left for blocks added later.
TEST_F(Blocktool, SampleImageCfgHoldsTheCameraConfiguration) {
    std::string f = read_file(kvtest::build_path("IMAGE.CFG"));
    // 26 bytes are the leading word and entry 0. Fewer would make the read of the directory's size
    // below run off the string.
    ASSERT_GE(f.size(), 26u);
    // The cast through uint8_t keeps a byte such as 0xFF from being sign-extended where char is
    // signed, which would spoil the upper bits of the result.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(f[at])) | unsigned(uint8_t(f[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Entry 0 begins at byte 2, and its size field follows 16 bytes of name and 2 of type. That
    // size covers the whole directory, so dividing it by 24 gives the number of entries: 72 bytes
    // make 3.
    unsigned n = u32(2 + 18) / 24;
    struct Want {
        const char* name;
        unsigned type;
        // ~0u stands for a value that is not compared; for such a block the name and the type
        // alone are checked.
        unsigned value;
    };
    const Want wants[] = {
        {"Serial_size", 7, 512},   {"Parallel_size", 7, 512}, {"Prescan", 7, 10},
        {"Postscan", 7, 20},       {"Parallel_delay", 7, ~0u}, {"Parallel_states", 7, ~0u},
        {"Frame_capable", 6, ~0u}, {"MPP_expose_cap", 6, ~0u}, {"MPP_clock_cap", 6, ~0u},
        {"High_hwell", 6, ~0u},    {"Exposure", 8, 100},      {"MPP_mode", 6, ~0u},
        {"A/D_rate", 6, 2},        {"A/D_bits", 6, 16},       {"Frame", 6, 0},
        {"High_gain", 6, ~0u},     {"Light_exposure", 6, ~0u}, {"Clear_count", 6, ~0u},
        {"Shutter_o_delay", 6, ~0u}, {"Shutter_c_delay", 6, ~0u}, {"Preamp_delay", 6, ~0u},
        {"CCD_orient", 6, ~0u},    {"KV310_base", 7, 0x220},  {"Cursor_x", 4, ~0u},
        {"Cursor_y", 4, ~0u},      {"Set_exposure", 8, 100},  {"Track", 11, ~0u},
    };
    for (const Want& w : wants) {
        // Blocks carry no offsets, so a block's place is the sum of the sizes before it. The sum
        // starts at 2 because the directory is itself the data of entry 0: with a directory of 72
        // bytes, entry 1's data begin at 74.
        size_t offset = 2;
        bool found = false;
        for (unsigned i = 0; i < n && !found; ++i) {
            size_t e = 2 + 24 * i;
            // The limit of 16 is needed because a full-length name has no NUL. Bytes after a NUL
            // do not count in the match.
            if (std::strncmp(f.data() + e, w.name, 16) == 0) {
                found = true;
                EXPECT_EQ(u16(e + 16), w.type) << w.name;
                unsigned size = u32(e + 18);
                if (w.value != ~0u) {
                    // The width read follows the size stored in the entry: one byte, two bytes, or
                    // four for the rest. Exposure, for example, is expected as type 8 with the
                    // value 100.
                    EXPECT_EQ(size == 1 ? unsigned(uint8_t(f[offset])) : size == 2 ? u16(offset) : u32(offset),
                              w.value)
                        << w.name;
                }
            }
            // This also runs in the round that found the name, after the value was read, so the
            // check above sees the offset of the block's own data.
            offset += u32(e + 18);
        }
        EXPECT_TRUE(found) << w.name;
    }
    // Counts the entries before the first one of type 0, which is a free entry. Those in use must
    // stand together at the front for this count to be right.
    unsigned used = 0;
    while (used < n && u16(2 + 24 * used + 16) != 0) ++used;
    EXPECT_GE(n - used, 8u);
    // Building the string from a bare pointer stops at the first NUL, which the padding of a
    // five-letter name provides.
    EXPECT_EQ(std::string(f.data() + 2 + 24 * (used - 1)), "Track");
    auto d = dump(kvtest::build_path("IMAGE.CFG"));
    EXPECT_NE(d.out.find("8 fields, 2 records of 29 bytes"), std::string::npos) << d.out;
}

// Files the format describes, with everything a text form could lose.
struct OddFile {
    const char* what;
    std::string bytes;
};

// Each case must be a file that dump accepts, with directory and block sizes that add up. When
// adding an entry, raise the directory's size by 24 as well, or the case no longer tests what its
// text says.
std::vector<OddFile> odd_files() {
    std::vector<OddFile> v;
    // The directory's 24 bytes are its own entry, so the file is 26 bytes long and has no other
    // block.
    v.push_back({"the smallest: a directory of one entry", FileBytes{}.u16(0).entry("Directory", 1, 24).bytes});
    // The free entry gives a size of 77 although no data for it follow; the last two bytes belong
    // to entry 1. The text form has to carry that size, the reserved words and the bytes behind
    // the NULs.
    v.push_back({"reserved bytes, names with bytes after their NUL, a 16-character name",
                 FileBytes{}
                     .u16(0xBEEF)
                     .entry(std::string("Directory\0xyz", 13), 1, 72, 0x1234)
                     .entry("Exactly16chars!!", 7, 2, 0xFFFF)
                     .entry(std::string("free\0", 5), 0, 77, 3)
                     .u16(0x8001)
                     .bytes});
    // 3 x 24 = 72, so the directory's last 8 bytes are "12345678" and form no entry. The byte 0x7F
    // after them is the data of A.
    v.push_back({"a directory of 80 bytes: 3 entries and 8 more bytes",
                 FileBytes{}.u16(0).entry("Directory", 1, 80).entry("A", 6, 1).entry("", 0, 0)
                     .raw("12345678").raw("\x7f").bytes});
    // The data of t4 are five characters that could upset the text form: a quote, a backslash, the
    // comment sign, a comma and a newline.
    v.push_back({"texts: padded, full without NUL, bytes after a NUL, quotes and backslashes, empty",
                 FileBytes{}.u16(0).entry("Directory", 1, 144)
                     .entry("t1", 2, 8).entry("t2", 2, 4).entry("t3", 2, 6).entry("t4", 2, 5).entry("t5", 2, 0)
                     .raw(std::string("AB\0\0\0\0\0\0", 8)).raw("ABCD").raw(std::string("a\0b\0\0\0", 6))
                     .raw("\"\\#,\n").bytes});
    // Nine blocks and the directory make 24 x 10 bytes. The five bytes of s16 are -32768, 32767
    // and one odd byte, while u32part has three bytes and so not even one whole element. The s
    // suffix keeps the literals that contain NULs at full length.
    v.push_back({"scalars of every type, arrays, extreme values and part of an element",
                 FileBytes{}.u16(0).entry("Directory", 1, 24 * 10)
                     .entry("s8", 3, 2).entry("s16", 4, 5).entry("s32", 5, 8).entry("u8", 6, 20)
                     .entry("u16", 7, 2).entry("u32", 8, 4).entry("none", 4, 0).entry("u32part", 8, 3)
                     .entry("u16b", 7, 2)
                     .raw("\x80\x7f"s).raw("\x00\x80\xff\x7f\x01"s).raw("\x00\x00\x00\x80\xff\xff\xff\x7f"s)
                     .raw("0123456789abcdefghij").raw("\xff\xff").raw("\xff\xff\xff\xff").raw("\x01\x02\x03")
                     .raw(std::string("\0\0", 2)).bytes});
    std::string floats;
    // The values are given as bits so that no conversion can alter them before they reach the
    // file. They are 1, -0, a NaN with a payload, minus infinity, the smallest denormal and 0.1
    // rounded to single precision; six of them fill the 24 bytes of block f.
    for (uint32_t bits : {0x3F800000u, 0x80000000u, 0x7FC00001u, 0xFF800000u, 0x00000001u, 0x3DCCCCCDu})
        floats += FileBytes{}.u32(bits).bytes;
    // Each pair is one double, low half first: 0.1, a NaN with its sign set, the smallest denormal
    // and -0. A comparison by value would miss a lost sign of zero or a changed NaN; the round
    // trip compares bytes.
    std::string doubles = FileBytes{}.u32(0x9999999Au).u32(0x3FB99999u).u32(0).u32(0xFFF80000u)
                              .u32(1).u32(0).u32(0).u32(0x80000000u).bytes;
    v.push_back({"floating point: NaN with a payload, infinities, -0, denormals, 0.1",
                 FileBytes{}.u16(0).entry("Directory", 1, 72).entry("f", 9, 24).entry("d", 10, 32)
                     .raw(floats).raw(doubles).bytes});
    // The field list is its count and six entries, 2 + 6 x 24 = 146 bytes. It includes a reserved
    // word, a field of no bytes and the type code 12, which dump refuses for a block.
    std::string fields = FileBytes{}.u16(6)
                             .entry("Active", 4, 1).entry("Groups", 5, 4).entry("Name", 0, 6)
                             .entry("Odd", 2, 3, 7).entry("Code12", 12, 2).entry("Empty", 9, 0).bytes;
    // Records of 1 + 4 + 6 + 3 + 2 = 16 bytes; two of them and 5 bytes more.
    std::string records = std::string("\x01\x10\x00\x20\x00" "abc\0\0\0" "xyz" "\x0c\x0d", 16) +
                          std::string("\x00\xff\xff\x00\x00" "ABCDEF" "\0\0\0" "\0\0", 16) + "tail!";
    // The table block holds 146 bytes of fields and 37 of records and tail, 183 in all. The bytes
    // after it belong to no entry and must come back as the trailer.
    v.push_back({"a table with odd fields, a tail after its records, then a trailer",
                 FileBytes{}.u16(0).entry("Directory", 1, 72)
                     .entry("Track", 11, uint32_t(fields.size() + records.size())).entry("", 0, 0)
                     .raw(fields).raw(records).raw("trailing bytes").bytes});
    // Both fields are empty, so a record would take no bytes. The three bytes after the field list
    // cannot be divided into records and still have to survive.
    std::string empty_fields = FileBytes{}.u16(2).entry("z1", 4, 0).entry("z2", 9, 0).bytes;
    v.push_back({"tables with no fields and with fields of no bytes",
                 FileBytes{}.u16(0).entry("Directory", 1, 72).entry("T0", 11, 5)
                     .entry("T1", 11, uint32_t(empty_fields.size() + 3))
                     .u16(0).raw("abc").raw(empty_fields).raw("xyz").bytes});
    std::string big = FileBytes{}.u16(1).entry("Big", 5, 0x10004).bytes;  // occupies 4 bytes a record
    // The low 16 bits of 0x10004 are 4, so the eight bytes after the field list are two records.
    v.push_back({"a field of more than 65535 bytes",
                 FileBytes{}.u16(0).entry("Directory", 1, 48).entry("T", 11, uint32_t(big.size() + 8))
                     .raw(big).raw("12345678").bytes});
    return v;
}

TEST_F(Blocktool, OddFilesRoundTrip) {
    for (const OddFile& f : odd_files()) {
        SCOPED_TRACE(f.what);
        write_file(dir / "odd.bin", f.bytes);
        expect_round_trip(dir / "odd.bin");
    }
}

// The fuzzer's seeds (fuzz/make_corpus.py): the sound ones round-trip, the
// damaged ones are refused with their path named; a seed added later may
// be either.
TEST_F(Blocktool, FuzzCorpusRoundTrips) {
    const fs::path corpus = kvtest::source_path("fuzz/corpus");
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    // Seeds are matched by file name alone, whatever folder below the corpus they lie in. A name
    // in neither list may be accepted or refused, but it still has to pass the checks for the way
    // it went.
    const std::set<std::string> sound = {"dir80", "example", "image_cfg", "name16", "page_cross",
                                         "short_blocks", "table_empty", "table_followed", "table_sizes",
                                         "table_zero_record"};
    const std::set<std::string> damaged = {"bad_first", "dir_small", "past_end", "table_big_record",
                                           "table_short", "truncated", "wrap"};
    std::set<std::string> valid, refused;
    for (auto& e : fs::recursive_directory_iterator(corpus)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        auto d = dump(e.path());
        if (d.status != 0) {
            EXPECT_EQ(d.status, 1) << e.path();
            // The path must appear in the message, so that a run over many files shows which one
            // was refused.
            EXPECT_NE(d.err.find(e.path().string() + ": "), std::string::npos) << d.err;
            refused.insert(name);
            continue;
        }
        // The name is entered before the round trip, so a seed that dumps but comes back changed
        // fails there and is not also reported as refused.
        valid.insert(name);
        expect_round_trip(e.path());
    }
    for (const std::string& name : sound) EXPECT_EQ(valid.count(name), 1u) << name << " is a sound seed";
    for (const std::string& name : damaged) EXPECT_EQ(refused.count(name), 1u) << name << " is a damaged seed";
    // Puts the number of accepted files into GoogleTest's XML report; it checks nothing.
    RecordProperty("valid_files", static_cast<int>(valid.size()));
}

struct BadFile {
    const char* what;
    std::string bytes;
    // A part of the message is enough here, unlike OddInput's says, which is compared as part of
    // the whole error output.
    const char* says;
};

TEST_F(Blocktool, DumpRefusesWhatTheFormatCannotDescribe) {
    // The sizes are chosen to miss by arithmetic. A directory of 48 bytes needs a file of at least
    // 50, and the one past the end has 26. The table block of 10 bytes announces one field, whose
    // list alone would take 2 + 24 = 26.
    const BadFile bad[] = {
        {"too short", FileBytes{}.u16(0).raw("Directory").bytes, "not a block file"},
        {"entry 0 a table", FileBytes{}.u16(0).entry("Directory", 11, 24).bytes, "not a block file"},
        {"entry 0 lower case", FileBytes{}.u16(0).entry("directory", 1, 24).bytes, "not a block file"},
        {"directory smaller than an entry", FileBytes{}.u16(0).entry("Directory", 1, 10).raw("0123456789").bytes,
         "not even its own entry"},
        {"directory past the end", FileBytes{}.u16(0).entry("Directory", 1, 48).bytes, "past the end"},
        {"directory too large", FileBytes{}.u16(0).entry("Directory", 1, 70000).raw(std::string(70000, '\0')).bytes,
         "larger than 65535"},
        {"block past the end", FileBytes{}.u16(0).entry("Directory", 1, 48).entry("X", 8, 4).raw("ab").bytes,
         "entry 1's data runs past the end"},
        {"in use after free",
         FileBytes{}.u16(0).entry("Directory", 1, 72).entry("", 0, 0).entry("X", 6, 1).raw("a").bytes,
         "entry 2 is in use after a free entry"},
        {"unknown type", FileBytes{}.u16(0).entry("Directory", 1, 48).entry("X", 12, 1).raw("a").bytes,
         "type code 12"},
        {"second directory", FileBytes{}.u16(0).entry("Directory", 1, 48).entry("Directory", 1, 0).bytes,
         "type code 1"},
        {"table field list past its block",
         FileBytes{}.u16(0).entry("Directory", 1, 48).entry("T", 11, 10).u16(1).raw("12345678").bytes,
         "field list"},
    };
    for (const BadFile& b : bad) {
        SCOPED_TRACE(b.what);
        write_file(dir / "bad.bin", b.bytes);
        auto d = dump(dir / "bad.bin");
        EXPECT_EQ(d.status, 1);
        // A refusal must come before any text is printed, even when the fault lies in a late
        // entry.
        EXPECT_EQ(d.out, "");
        EXPECT_NE(d.err.find(b.says), std::string::npos) << d.err;
    }
    auto missing = dump(dir / "missing.bin");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// What blocktool is given to read that is no block file or text at all:
// a clear message, status 1, no output and no target written, never a wait
// on a FIFO or a read without end.
struct OddInput {
    const char* name;
    const char* command;  // dump, or make (of the path into out.bin)
    const char* path;     // in the test's folder unless absolute
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const OddInput& c, std::ostream* os) { *os << c.name; }

class BlocktoolOddInput : public Blocktool, public ::testing::WithParamInterface<OddInput> {};

TEST_P(BlocktoolOddInput, IsRefusedClearly) {
    const OddInput& c = GetParam();
    fs::create_directory(dir / "folder");
    // Nothing opens the FIFO for writing, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("nowhere", dir / "dangling");
    // Sparse: one byte past the largest block file, taking no room.
    write_file(dir / "huge", "");
    fs::resize_file(dir / "huge", 0x80000000u);
    // Absolute paths such as /dev/zero are taken as they are; the rest name something made in the
    // folder above.
    fs::path path = c.path[0] == '/' ? fs::path(c.path) : dir / c.path;
    auto r = std::string(c.command) == "dump" ? dump(path) : make(path, dir / "out.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole error output is compared, so a second line or another wording fails the case.
    EXPECT_EQ(r.err, "blocktool: cannot read " + path.string() + ": " + c.says + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlocktoolOddInput,
    ::testing::Values(
        OddInput{"DumpFolder", "dump", "folder", "it is a folder, not a regular file"},
        OddInput{"DumpDevZero", "dump", "/dev/zero", "it is a character device, not a regular file"},
        OddInput{"DumpFifo", "dump", "fifo", "it is a FIFO, not a regular file"},
        OddInput{"DumpMissing", "dump", "missing", "No such file or directory"},
        OddInput{"DumpDanglingLink", "dump", "dangling", "No such file or directory"},
        OddInput{"DumpPastTheLargestBlockFile", "dump", "huge",
                 "it is larger than 2147483647 bytes, the most a block file can be"},
        OddInput{"MakeOfAFolder", "make", "folder", "it is a folder, not a regular file"},
        OddInput{"MakeOfDevZero", "make", "/dev/zero", "it is a character device, not a regular file"},
        OddInput{"MakeOfAFifo", "make", "fifo", "it is a FIFO, not a regular file"},
        OddInput{"MakeOfAHugeText", "make", "huge",
                 "it is larger than 2147483647 bytes, the most a text blocktool reads can be"}),
    [](const ::testing::TestParamInfo<OddInput>& info) { return std::string(info.param.name); });

struct BadText {
    const char* text;
    // Counted from 1, and the line make must name. This can be an earlier line than the last: too
    // many free entries are reported at the directory's line.
    int line;
    const char* says;
    const char* name = nullptr;  // the case, where what it says does not tell it
};

void PrintTo(const BadText& b, std::ostream* os) { *os << "line " << b.line << ": " << b.says; }

class BlocktoolMake : public Blocktool, public ::testing::WithParamInterface<BadText> {};

// make names the line and leaves an existing target as it was.
TEST_P(BlocktoolMake, RefusesBadTextByLine) {
    const BadText& b = GetParam();
    write_file(dir / "in.txt", b.text);
    // The target exists beforehand, so the test can tell a file left alone from one that was
    // emptied or replaced.
    write_file(dir / "out.bin", "old contents");
    auto m = make(dir / "in.txt", dir / "out.bin");
    EXPECT_EQ(m.status, 1);
    std::string where = (dir / "in.txt").string() + ":" + std::to_string(b.line) + ": ";
    EXPECT_NE(m.err.find(where), std::string::npos) << m.err;
    EXPECT_NE(m.err.find(b.says), std::string::npos) << m.err;
    EXPECT_EQ(read_file(dir / "out.bin"), "old contents");
    // Only in.txt and out.bin may remain, so a temporary file left behind by a refused make fails
    // here.
    EXPECT_EQ(leftovers().size(), 2u);
}

const char D[] = "entry \"Directory\" directory\n";

// Some expected numbers are derived. "free 3000" gives 3001 entries of 24 bytes, 72024 in all and
// over 65535. The file of 2147483675 bytes is 2 for the leading word, 72 for three entries, 1 for
// A and 2147483600 for T. The field of 100000 bytes leaves 100000 - 65536 = 34464 in a record.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlocktoolMake,
    ::testing::Values(
        BadText{"entry \"X\" u8 1\n", 1, "first entry must be the directory", "first_entry_a_u8"},
        BadText{"entry \"Dir\" directory\n", 1, "first entry must be the directory", "first_entry_named_Dir"},
        BadText{"# nothing\n", 1, "no directory"},
        BadText{"entry \"Directory\" directory\nentry \"Directory\" directory\n", 2, "only the first"},
        BadText{"entry \"Directory\" directory\nfree\nentry \"X\" u8 1\n", 3, "cannot follow a free entry"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 256\n", 2, "not a u8 value"},
        BadText{"entry \"Directory\" directory\nentry \"X\" s16 -32769\n", 2, "not a s16 value"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u16 0x10000\n", 2, "16-bit hex"},
        BadText{"entry \"Directory\" directory\nentry \"X\" f32 1.5x\n", 2, "single-precision", "f32_not_a_number"},
        BadText{"entry \"Directory\" directory\nentry \"X\" f32 1e50\n", 2, "single-precision", "f32_too_large"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 \"a\"\n", 2, "must be a number"},
        BadText{"entry \"Directory\" directory\nentry \"X\" word 1\n", 2, "unknown type 'word'"},
        BadText{"entry \"Directory\" directory\nentry \"12345678901234567\" u8 1\n", 2, "longer than 16"},
        BadText{"entry \"Directory\" directory\nentry X u8 1\n", 2, "double quotes"},
        BadText{"entry \"Directory\" directory\nentry \"X u8 1\n", 2, "no closing quote"},
        BadText{"entry \"Directory\" directory\nentry \"X\\q\" u8 1\n", 2, "unknown escape"},
        BadText{"entry \"Directory\" directory\nentry \"T\" text size=2 \"abc\"\n", 2, "longer than the block"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u16 size=4 1\n", 2, "size=4 given"},
        BadText{"entry \"Directory\" directory size=10\n", 1, "size=10 given"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u16 1\n  tail 0102\n", 3, "shorter than one u16"},
        BadText{"entry \"Directory\" directory\n  tail 00\nentry \"X\" u8 1\n  tail 0\n", 4, "in hex"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 1\n  tail 00\n  values 1\n", 4, "before 'tail'"},
        BadText{"entry \"Directory\" directory\n  values 1\n", 2, "'values' belongs"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" u8 1\n  record 1, 2\n", 4,
                "1 fields separated by commas, this one 2"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" u16 2\n  record 1\n", 4,
                "takes 2 values"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" text 2\n  record \"abc\"\n", 4,
                "at most 2 characters"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" 12 size=2\n  record 1\n", 4,
                "hex: and its 2 bytes"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" table 1\n", 3, "needs size=N"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  record\n", 3, "holds no records"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" u8 1\n  record 1\n"
                "  field \"B\" u8 1\n", 5, "fields come before the records"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 1\n  field \"A\" u8 1\n", 3, "belongs to the table"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" u8 40000\n"
                "  field \"B\" u8 30000\n", 4, "more than 65535 bytes"},
        BadText{"entry \"Directory\" directory\nfree 3000\n", 1, "larger than 65535"},
        BadText{"entry \"Directory\" directory\ntrailer 00\nfree\n", 3, "follow the trailer"},
        BadText{"entry \"Directory\" directory\nreserved 0\n", 2, "once, before the entries"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 size=x 1\n", 2, "not size=N"},
        BadText{"entry \"Directory\" directory\nbogus\n", 2, "unknown keyword 'bogus'"},
        // Sizes past the largest block file (2147483647 bytes), refused
        // before anything of that size is made.
        BadText{"entry \"Directory\" directory\nentry \"T\" text size=4294967295\n", 2,
                "size=4294967295 is more than a block file can hold (2147483647 bytes)",
                "text_of_4294967295_bytes"},
        BadText{"entry \"Directory\" directory\nentry \"X\" u8 size=2147483648 1\n", 2,
                "size=2147483648 is more than a block file can hold", "u8_of_2147483648_bytes"},
        BadText{"entry \"Directory\" directory\nentry \"A\" u8 1\nentry \"T\" text size=2147483600\n", 3,
                "with this block the file would be 2147483675 bytes, more than the 2147483647",
                "file_past_2147483647_bytes"},
        BadText{"entry \"Directory\" directory\nentry \"T\" table\n  field \"A\" u8 100000\n  record 1\n", 4,
                "takes hex: and its 34464 bytes (the field is 100000 bytes; a record holds the low 16 bits",
                "field_of_100000_bytes"},
        BadText{"entry \"Directory\" directory\n\"x\"\n", 2, "must begin with a keyword"}),
    [](const auto& info) {
        // GoogleTest needs distinct names within a suite. Cases that expect the same words, such
        // as the two about single precision, therefore carry a name of their own.
        return info.param.name ? std::string(info.param.name) : kvtest::case_name(info.param.says);
    });

// What a person writes by hand: values in any number form, a text padded
// to its size, a table whose fields are in another order than config's.
TEST_F(Blocktool, MakeBuildsHandWrittenText) {
    // The # inside the quotes of Note is text, while the one after the reserved word begins a
    // comment. The values line continues the array begun on the entry's line.
    write_file(dir / "in.txt",
               "reserved 0x0102   # comment\n"
               "entry \"Directory\" directory reserved=7\n"
               "entry \"Base\" u16 0x220\n"
               "entry \"Gain\" f32 +1.5\n"
               "entry \"Note\" text size=6 \"a#b\"\n"
               "entry \"Arr\" s8 -1\n  values 2 0x80\n"
               "entry \"T\" table\n  field \"B\" u16 1\n  field \"A\" u8 1\n  record 513, 9\n"
               "free 2\n");
    auto m = make(dir / "in.txt", dir / "out.bin");
    ASSERT_EQ(m.status, 0) << m.err;
    std::string f = read_file(dir / "out.bin");
    FileBytes want;
    // Six named entries and two free ones give a directory of 24 x 8 bytes. The table takes 2 + 48
    // for its fields and 3 for the record, in which 513 = 0x0201 is stored as 01 02 before the 09.
    // Arr shows that 0x80 is accepted as the bit pattern of an s8.
    want.u16(0x0102).entry("Directory", 1, 24 * 8, 7).entry("Base", 7, 2).entry("Gain", 9, 4)
        .entry("Note", 2, 6).entry("Arr", 3, 3).entry("T", 11, 2 + 48 + 3).entry("", 0, 0).entry("", 0, 0)
        .u16(0x220).u32(0x3FC00000).raw(std::string("a#b\0\0\0", 6)).raw("\xff\x02\x80")
        .u16(2).entry("B", 5, 2).entry("A", 4, 1).raw("\x01\x02\x09");
    EXPECT_EQ(f, want.bytes);
    EXPECT_EQ(leftovers().size(), 2u);  // no temporary file left
}

TEST_F(Blocktool, UsageAloneAndWithH) {
    auto alone = run_program("blocktool", {});
    // Status 2 marks a wrong command line, as distinct from the 1 given for input that is refused.
    // Help that was asked for goes to the standard output with status 0.
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("usage: blocktool dump FILE"), std::string::npos);
    auto help = run_program("blocktool", {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("blocktool make TEXT FILE"), std::string::npos);
    EXPECT_EQ(run_program("blocktool", {"dump"}).status, 2);
    EXPECT_EQ(run_program("blocktool", {"make", "a"}).status, 2);
}

TEST_F(Blocktool, MakeReportsAnUnwritableTarget) {
    // This text is valid, a directory with just its own entry, so the failure can come only from
    // the target's folder, which does not exist.
    write_file(dir / "in.txt", D);
    auto m = make(dir / "in.txt", dir / "no-such-folder" / "out.bin");
    EXPECT_EQ(m.status, 1);
    EXPECT_NE(m.err.find("out.bin"), std::string::npos) << m.err;
}

}  // namespace
