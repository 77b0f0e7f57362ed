// IMAGE.CFG into the configuration record and back, against real files made
// from blocktool's text form in the test's current folder: defaults, bit
// fields, the Track table read by field names, its growth rules, the fatal
// errors 22 and 23, and saves that cannot write everything.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "blockfile/blockfile.h"
#include "camera/board.h"
#include "config/config_file.h"
#include "config/globals.h"
#include "config/record.h"
#include "graphics/video.h"
#include "input/input.h"
#include "tests/support/image_cfg.h"
#include "tests/support/machine_test.h"
#include "ui/colours.h"
#include "ui/text_cell.h"
#include "ems/ems.h"

namespace {

namespace fs = std::filesystem;
using kvtest::cfg;
using kvtest::Record;
using kvtest::record_line;
using kvtest::track;
using kvtest::TRACK_FIELDS;

// The blocks a save writes come before the Track table, so that the table
// stays the last block in use and can grow.
const char CAMERA[] =
    "entry \"Serial_size\" u16 512\nentry \"Parallel_size\" u16 512\n"
    "entry \"Exposure\" u32 100\nentry \"Set_exposure\" u32 100\nentry \"MPP_mode\" u8 0\n"
    "entry \"High_gain\" u8 0\n";

// The number of the text's line that is this line, comments and alignment
// aside; -1 when there is none.
int line_number(const std::string& text, const std::string& line) {
    size_t at = 0;
    for (int number = 0; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        l = l.substr(0, l.find('#'));
        while (!l.empty() && l.back() == ' ') l.pop_back();
        std::string squeezed;
        for (char ch : l)
            if (ch != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += ch;
        if (squeezed == line) return number;
        at = end + 1;
    }
    return -1;
}
bool has_line(const std::string& text, const std::string& line) { return line_number(text, line) >= 0; }

class ConfigFile : public kvtest::MachineTest {
protected:
    void SetUp() override {
        old_cwd = fs::current_path();
        fs::current_path(folder.path());
        const auto script = folder / "input.txt";
        kvtest::write_file(script, "key Enter\n");
        power(pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK |
                  pc::PIECE_SCRIPT | pc::PIECE_EMS,
              [&](pc::Settings& s) { s.input = script.string(); });
        graphics_reset();
        input_reset();
        ems_layer_reset();
        config_record_reset();
        board_copy = {{}, 0, 0, 2, 0, 0};
        Cursor_x = Cursor_y = 0;
    }
    void TearDown() override {
        graphics_reset();
        input_reset();
        ems_layer_reset();
        MachineTest::TearDown();
        fs::current_path(old_cwd);
    }
    // The screen a fatal error's message box is shown on.
    static void screen_up() {
        install_tseng_640();
        set_graphics(1);
        load_ui_palette();
        set_standard_cell(8, 13);
    }
    void write_cfg(const std::string& text) {
        std::string why;
        ASSERT_TRUE(kvtest::write_cfg(folder / "IMAGE.CFG", text, &why)) << why << "\n" << text;
    }
    std::string bytes() { return kvtest::read_file(folder / "IMAGE.CFG"); }
    std::string dump() { return kvtest::dump_cfg(folder / "IMAGE.CFG"); }
    // The Track records as stored, with both elements of each field.
    struct Stored {
        std::vector<Record> first, second;
        int fields = 0, record_size = 0;
    };
    Stored stored_track() {
        Stored s;
        BlockFile* f = blk_open("IMAGE.CFG");
        if (!f) return s;
        if (Table* t = tbl_open(f, "Track")) {
            s.fields = t->field_count;
            s.record_size = t->record_size;
            const char* names[8] = {"Active", "Groups", "Par_offset", "Par_size",
                                    "Ser_offset", "Ser_size", "Serial_bin", "Parallel_bin"};
            for (int32_t k = 0; k < tbl_count(t); ++k) {
                tbl_read(t, k);
                Record a{}, b{};
                for (int i = 0; i < 8; ++i) {
                    const uint8_t* p = tbl_field(t, names[i]);
                    a[i] = i == 0 ? p[0] : static_cast<int16_t>(get_le16(p));
                    b[i] = i == 0 ? 0 : static_cast<int16_t>(get_le16(p + 2));
                }
                s.first.push_back(a);
                s.second.push_back(b);
            }
            tbl_close(t);
        }
        blk_close(f);
        return s;
    }
    static Record as_record(const Region& r) {
        return {r.Active, r.Groups, r.Par_offset, r.Par_size, r.Ser_offset, r.Ser_size, r.Serial_bin, r.Parallel_bin};
    }

    kvtest::TempDir folder;
    fs::path old_cwd;
};

// What start-up sees without a usable IMAGE.CFG: every initial value, no
// regions, and the file left as it was.
TEST_F(ConfigFile, NoUsableFileKeepsTheInitialValues) {
    const std::string damaged[] = {"", std::string(1, '\0'), "not a block file at all, only text\n",
                                   std::string("\0\0\x30\0\0\0", 6)};
    for (const std::string& bytes_before : damaged) {
        config_record_reset();
        kvtest::write_file(folder / "IMAGE.CFG", bytes_before);
        load_config();
        EXPECT_EQ(Exposure, 20u);
        EXPECT_EQ(Light_exposure, 1);
        EXPECT_EQ(Clear_count, 2);
        EXPECT_EQ(KV310_base, 0x220);
        EXPECT_EQ(camera.mode, 0);
        EXPECT_EQ(camera.Serial_size, 0);
        EXPECT_EQ(board_copy.ad_rate, 2);
        EXPECT_EQ(region_count, 0);
        EXPECT_EQ(track_records, 0);
        EXPECT_EQ(current_region, 0);
        EXPECT_EQ(bytes(), bytes_before);
    }
    fs::remove(folder / "IMAGE.CFG");
    load_config();
    EXPECT_EQ(Exposure, 20u);
    EXPECT_FALSE(fs::exists(folder / "IMAGE.CFG"));
}

TEST_F(ConfigFile, TheSampleIsReadIntoEveryField) {
    fs::copy_file(kvtest::build_path("IMAGE.CFG"), folder / "IMAGE.CFG");
    load_config();
    EXPECT_EQ(camera.Serial_size, 512);
    EXPECT_EQ(camera.Parallel_size, 512);
    EXPECT_EQ(camera.Prescan, 10);
    EXPECT_EQ(camera.Postscan, 20);
    EXPECT_EQ(camera.Parallel_delay, 10);
    EXPECT_EQ(camera.Parallel_states, 3);
    EXPECT_EQ(camera.flags, 0);
    EXPECT_EQ(Exposure, 100u);
    EXPECT_EQ(camera.ad, 2 | 16 << 3);
    EXPECT_EQ(board_copy.ad_rate, 2);
    EXPECT_EQ(camera.mode, (0x220 >> 4) % 32 | 10 << 6);
    EXPECT_EQ(board_copy.shutter_o_delay, 10);
    EXPECT_EQ(board_copy.shutter_c_delay, 15);
    EXPECT_EQ(camera.Shutter_c_delay, 15);
    EXPECT_EQ(camera.Preamp_delay, 100);
    EXPECT_EQ(Cursor_x, 320);
    EXPECT_EQ(Cursor_y, 240);
    EXPECT_EQ(track_records, 2);
    EXPECT_EQ(region_count, 2);
    EXPECT_EQ(current_region, 0);
    EXPECT_EQ(as_record(regions[0]), (Record{1, 256, 0, 256, 0, 512, 1, 1}));
    EXPECT_EQ(as_record(regions[1]), (Record{1, 100, 300, 100, 100, 200, 2, 2}));
}

// One block each, against what the record holds after the load.
TEST_F(ConfigFile, BlocksTypesDefaultsAndBitFields) {
    struct Case {
        const char* name;
        const char* blocks;
        std::function<void()> check;
    } cases[] = {
        {"no Exposure: 20 ms", "entry \"Serial_size\" u16 512\n", [] { EXPECT_EQ(Exposure, 20u); }},
        {"Exposure of another type", "entry \"Exposure\" u16 500\n", [] { EXPECT_EQ(Exposure, 20u); }},
        {"Serial_size as s16 is ignored", "entry \"Serial_size\" s16 512\n",
         [] { EXPECT_EQ(camera.Serial_size, 0); }},
        {"Frame_capable 3: bit 0 only", "entry \"Frame_capable\" u8 3\n", [] { EXPECT_EQ(camera.flags, CAP_FRAME); }},
        {"the four capability bits",
         "entry \"MPP_expose_cap\" u8 1\nentry \"MPP_clock_cap\" u8 5\nentry \"High_hwell\" u8 255\n",
         [] { EXPECT_EQ(camera.flags, CAP_MPP_EXPOSE | CAP_MPP_CLOCK | CAP_HIGH_HWELL); }},
        {"Frame_capable 2 sets nothing", "entry \"Frame_capable\" u8 2\n", [] { EXPECT_EQ(camera.flags, 0); }},
        {"A/D_bits 40 gives 8", "entry \"A/D_bits\" u8 40\n", [] { EXPECT_EQ(camera.ad, 2 | 8 << 3); }},
        {"A/D_rate 9", "entry \"A/D_rate\" u8 9\n", [] {
             EXPECT_EQ(camera.ad & 7, 1);
             EXPECT_EQ(board_copy.ad_rate, 9);
         }},
        {"no A/D_rate: 2", "entry \"Prescan\" u16 3\n", [] {
             EXPECT_EQ(camera.ad, 2);
             EXPECT_EQ(board_copy.ad_rate, 2);
         }},
        {"KV310_base 0x300", "entry \"KV310_base\" u16 0x300\n", [] {
             EXPECT_EQ(KV310_base, 0x300);
             EXPECT_EQ(camera.mode & MODE_BASE_MASK, 16);
         }},
        {"no KV310_base: 0x220 gives code 2", "entry \"Prescan\" u16 3\n",
         [] { EXPECT_EQ(camera.mode & MODE_BASE_MASK, 2); }},
        {"Frame 3 and Shutter_o_delay 255", "entry \"Frame\" u8 3\nentry \"Shutter_o_delay\" u8 255\n", [] {
             EXPECT_EQ(camera.mode, MODE_FRAME | 255 << 6 | 2);
             EXPECT_EQ(board_copy.shutter_o_delay, 255);
         }},
        {"CCD_orient 7", "entry \"CCD_orient\" u8 7\n", [] {
             EXPECT_EQ(CCD_orient, 7);
             EXPECT_EQ(swap_axes, 1);
             EXPECT_EQ(mirror_x, 2);
             EXPECT_EQ(mirror_y, 4);
         }},
        {"CCD_orient 2", "entry \"CCD_orient\" u8 2\n", [] {
             EXPECT_EQ(swap_axes, 0);
             EXPECT_EQ(mirror_x, 2);
             EXPECT_EQ(mirror_y, 0);
         }},
        {"no Preamp_delay: 100", "entry \"Prescan\" u16 3\n", [] { EXPECT_EQ(camera.Preamp_delay, 100); }},
        {"MPP_mode, High_gain, Light_exposure, Clear_count",
         "entry \"MPP_mode\" u8 200\nentry \"High_gain\" u8 1\nentry \"Light_exposure\" u8 0\n"
         "entry \"Clear_count\" u8 9\n",
         [] {
             EXPECT_EQ(MPP_mode, 200);
             EXPECT_EQ(High_gain, 1);
             EXPECT_EQ(Light_exposure, 0);
             EXPECT_EQ(Clear_count, 9);
         }},
        {"cursor position", "entry \"Cursor_x\" s16 -5\nentry \"Cursor_y\" s16 700\n", [] {
             EXPECT_EQ(Cursor_x, -5);
             EXPECT_EQ(Cursor_y, 700);
         }},
        {"no Track table", "entry \"Prescan\" u16 3\n", [] {
             EXPECT_EQ(track_records, 0);
             EXPECT_EQ(region_count, 0);
             EXPECT_EQ(current_region, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_record_reset();
        board_copy = {{}, 0, 0, 2, 0, 0};
        write_cfg(cfg(c.blocks));
        load_config();
        c.check();
    }
}

TEST_F(ConfigFile, TrackRecordsBecomeRegions) {
    write_cfg(cfg(CAMERA + track({{1, 10, 0, 10, 500, 100, 1, 1},    // ends past column 511
                                  {1, 0, 20, 10, 0, 10, 1, 1},       // Groups 0: no region
                                  {1, 5, 508, 5, 0, 10, 1, 1},       // ends past row 511
                                  {1, 4, 508, 4, 412, 100, 3, 2},    // ends on the last pixel
                                  // 30000 + 30000 columns: -5536 as a signed
                                  // 16-bit sum, so not past column 511
                                  {1, 4, 0, 4, 30000, 30000, 1, 1}})));
    load_config();
    EXPECT_EQ(track_records, 5);
    EXPECT_EQ(region_count, 4);
    EXPECT_EQ(current_region, 0);
    EXPECT_EQ(regions[0].Active, 0);
    EXPECT_EQ(regions[1].Active, 1);
    EXPECT_EQ(regions[2].Active, 0);
    EXPECT_EQ(as_record(regions[3]), (Record{1, 4, 508, 4, 412, 100, 3, 2}));
    EXPECT_EQ(as_record(regions[4]), (Record{1, 4, 0, 4, 30000, 30000, 1, 1}));
}

// A file cut short inside its Track table: the records past its end are
// empty slots, not copies of the last record read.
TEST_F(ConfigFile, RecordsCutOffAreEmpty) {
    write_cfg(cfg(CAMERA + track({{1, 10, 0, 10, 0, 10, 1, 1}, {1, 10, 20, 10, 0, 10, 1, 1},
                                  {1, 10, 40, 10, 0, 10, 1, 1}}), 0));
    const std::string whole = bytes();
    kvtest::write_file(folder / "IMAGE.CFG", whole.substr(0, whole.size() - 2 * 29 + 10));
    load_config();
    EXPECT_EQ(track_records, 3);
    EXPECT_EQ(region_count, 1);
    EXPECT_EQ(as_record(regions[0]), (Record{1, 10, 0, 10, 0, 10, 1, 1}));
    EXPECT_EQ(as_record(regions[1]), (Record{}));
    EXPECT_EQ(as_record(regions[2]), (Record{}));
}

// A record the load could not read (here the last one lacks only its
// unused last byte) is left by a save as it is, the file not grown: with
// nothing put into its slot the save goes through; a region put there
// cannot be stored and the save says so.
TEST_F(ConfigFile, RecordsThatCannotBeReadAreLeftAsTheyAre) {
    const Record a = {1, 10, 0, 10, 0, 10, 1, 1}, b = {1, 10, 20, 10, 0, 10, 1, 1}, c = {1, 10, 40, 10, 0, 10, 1, 1};
    write_cfg(cfg(CAMERA + track({a, b, c}), 0));
    const std::string whole = bytes();
    const std::string cut = whole.substr(0, whole.size() - 1);
    const size_t last = cut.size() - 28;  // where the short record starts
    struct Case {
        const char* name;
        bool region_in_its_slot;
        int16_t result;
    } cases[] = {{"its slot left empty", false, 0}, {"a region put into its slot", true, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        config_record_reset();
        kvtest::write_file(folder / "IMAGE.CFG", cut);
        load_config();
        ASSERT_EQ(region_count, 2);
        ASSERT_EQ(as_record(regions[2]), (Record{}));
        regions[0].Ser_size = 4;
        if (k.region_in_its_slot) {
            regions[2] = {60, 10, 0, 10, 10, 1, 1, 1};
            region_count = 3;
        }
        EXPECT_EQ(save_config(), k.result);
        const std::string after = bytes();
        ASSERT_EQ(after.size(), cut.size()) << "nothing written past the end";
        EXPECT_EQ(after.substr(last), cut.substr(last)) << "the short record as it was";
        EXPECT_NE(after.substr(0, last), cut.substr(0, last)) << "the other records written";
    }
}

// Only names count: a table with its fields in another order and an extra
// one reads the same, and the extra one keeps its values through a save.
TEST_F(ConfigFile, FieldsAreFoundByName) {
    write_cfg(cfg(std::string(CAMERA) +
                  "entry \"Track\" table\n  field \"Ser_size\" u16 1\n  field \"Note\" u8 3\n"
                  "  field \"Groups\" u16 1\n  field \"Active\" u8 1\n  field \"Par_offset\" u16 1\n"
                  "  field \"Par_size\" u16 1\n  field \"Ser_offset\" u16 1\n  field \"Serial_bin\" u16 1\n"
                  "  field \"Parallel_bin\" u16 1\n"
                  "  record 30, 1 2 3, 7, 1, 40, 5, 20, 2, 1\n"));
    load_config();
    ASSERT_EQ(region_count, 1);
    EXPECT_EQ(as_record(regions[0]), (Record{1, 7, 40, 5, 20, 30, 2, 1}));
    // A save keeps the other field's values.
    regions[0].Par_size = 6;
    EXPECT_EQ(save_config(), 0);
    EXPECT_TRUE(has_line(dump(), "record 30, 1 2 3, 7, 1, 40, 6, 20, 2, 1")) << dump();
}

// Fields narrower than their element (a damaged or foreign field list):
// each gives and takes only its own bytes, so the fields after them keep
// theirs through a load and a save.
TEST_F(ConfigFile, NarrowFieldsKeepToTheirBytes) {
    write_cfg(cfg(std::string(CAMERA) +
                  "entry \"Track\" table\n  field \"Active\" u8 1\n  field \"Groups\" u8 1\n"
                  "  field \"Par_offset\" u16 1\n  field \"Par_size\" u16 1\n  field \"Ser_offset\" u16 1\n"
                  "  field \"Ser_size\" u16 1\n  field \"Serial_bin\" u16 1\n  field \"Parallel_bin\" u8 0\n"
                  "  field \"Note\" u8 2\n"
                  "  record 1, 7, 300, 5, 20, 30, 2, , 9 9\n"));
    load_config();
    ASSERT_EQ(region_count, 1);
    EXPECT_EQ(as_record(regions[0]), (Record{1, 7, 300, 5, 20, 30, 2, 0}));
    regions[0].Groups = 5;
    regions[0].Parallel_bin = 3;
    EXPECT_EQ(save_config(), 0);
    EXPECT_TRUE(has_line(dump(), "record 1, 5, 300, 5, 20, 30, 2,, 9 9")) << dump();
}

// A Track table lacking a field ends the program with 23 during the load
// and during the save; a save without IMAGE.CFG ends it with 22.
TEST_F(ConfigFile, FatalErrors) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string lacking = std::string(CAMERA) + TRACK_FIELDS;
    lacking.erase(lacking.find("  field \"Serial_bin\" u16 2\n"), 27);
    write_cfg(cfg(lacking + "record 1, 1 0, 0 0, 1 0, 0 0, 1 0, 1 0\n"));
    const std::string before = bytes();
    EXPECT_EXIT((screen_up(), load_config()), testing::ExitedWithCode(23), "");
    track_records = 1;  // what the load would have found
    EXPECT_EXIT((screen_up(), save_config()), testing::ExitedWithCode(23), "");
    EXPECT_EQ(bytes(), before);
    fs::remove(folder / "IMAGE.CFG");
    EXPECT_EXIT((screen_up(), save_config()), testing::ExitedWithCode(22), "");
    EXPECT_FALSE(fs::exists(folder / "IMAGE.CFG"));
}

// Loading and saving unchanged gives the same bytes back.
TEST_F(ConfigFile, SavingWhatWasLoadedChangesNothing) {
    fs::copy_file(kvtest::build_path("IMAGE.CFG"), folder / "IMAGE.CFG");
    const std::string before = bytes();
    load_config();
    EXPECT_EQ(save_config(), 0);
    EXPECT_EQ(bytes(), before);
}

TEST_F(ConfigFile, SaveCreatesMissingBlocksAndTheTrackTable) {
    write_cfg(cfg("entry \"Serial_size\" u16 512\nentry \"Parallel_size\" u16 512\n"));
    load_config();
    regions[0] = {5, 6, 7, 8, 6, 1, 1, 1};
    region_count = 1;
    MPP_mode = 0x1234;
    High_gain = 1;
    EXPECT_EQ(save_config(), 0);
    const std::string text = dump();
    // The new blocks take the free entries in the order they are written.
    int previous = -1;
    for (const char* line : {"entry \"Exposure\" u32 20", "entry \"Set_exposure\" u32 20",
                             "entry \"MPP_mode\" u8 52", "entry \"High_gain\" u8 1", "entry \"Track\" table",
                             "field \"Active\" u8 1", "field \"Parallel_bin\" u16 2"}) {
        const int at = line_number(text, line);
        EXPECT_GT(at, previous) << line << "\n" << text;
        previous = std::max(at, previous);
    }
    const Stored s = stored_track();
    EXPECT_EQ(s.fields, 8);
    EXPECT_EQ(s.record_size, 29);
    ASSERT_EQ(s.first.size(), 1u);
    EXPECT_EQ(s.first[0], (Record{1, 6, 5, 6, 7, 8, 1, 1}));
    EXPECT_NE(text.find(std::string(TRACK_FIELDS).substr(20)), std::string::npos) << text;
}

// Records are rewritten up to the larger of the old count and the regions,
// appended beyond it, never removed; every second element written is 0.
TEST_F(ConfigFile, TrackTableOnlyGrows) {
    const Record a = {1, 10, 0, 10, 0, 10, 1, 1}, b = {1, 10, 20, 10, 0, 10, 1, 1},
                 c = {1, 10, 40, 10, 0, 10, 1, 1};
    std::string three = track({a, b, c});
    // Non-zero second elements in the file.
    for (size_t at = three.find(" 0,"); at != std::string::npos; at = three.find(" 0,", at)) three.replace(at, 3, " 9,");
    {
        SCOPED_TRACE("two regions into three records");
        write_cfg(cfg(CAMERA + three));
        load_config();
        current_region = 1;
        regions[1].Active = 1;
        // delete_region's effect, by hand: the last region moves down.
        regions[1] = regions[2];
        regions[2].Groups = 0;
        regions[2].Active = 0;
        region_count = 2;
        EXPECT_EQ(save_config(), 0);
        const Stored s = stored_track();
        ASSERT_EQ(s.first.size(), 3u);
        EXPECT_EQ(s.first[0], a);
        EXPECT_EQ(s.first[1], c);
        EXPECT_EQ(s.first[2], (Record{0, 0, 40, 10, 0, 10, 1, 1}));
        for (const Record& r : s.second) EXPECT_EQ(r, (Record{}));
    }
    {
        SCOPED_TRACE("four regions into three records");
        config_record_reset();
        write_cfg(cfg(CAMERA + track({a, b, c})));
        load_config();
        regions[3] = {60, 10, 0, 10, 10, 1, 1, 1};
        region_count = 4;
        EXPECT_EQ(save_config(), 0);
        const Stored s = stored_track();
        ASSERT_EQ(s.first.size(), 4u);
        EXPECT_EQ(s.first[2], c);
        EXPECT_EQ(s.first[3], (Record{1, 10, 60, 10, 0, 10, 1, 1}));
        EXPECT_EQ(track_records, 3);  // not updated by a save
    }
}

// Records beyond the 16 region slots are not read and stay untouched.
TEST_F(ConfigFile, RecordsPastTheSlotsAreLeftAlone) {
    std::vector<Record> many;
    for (int k = 0; k < 18; ++k) many.push_back({1, 2, static_cast<int>(3 * k), 2, 0, 8, 1, 1});
    many[17] = {1, 2, 400, 2, 9999, 8, 1, 1};  // past the CCD: would be made inactive
    write_cfg(cfg(CAMERA + track(many)));
    load_config();
    EXPECT_EQ(track_records, 18);
    EXPECT_EQ(region_count, 16);
    regions[0].Ser_size = 4;
    EXPECT_EQ(save_config(), 0);
    Stored s = stored_track();
    ASSERT_EQ(s.first.size(), 18u);
    many[0][5] = 4;
    EXPECT_EQ(s.first, many);
}

// A Track block that does not open as a table is never replaced by a new
// empty one: not when the memory for opening it runs out (whichever heap
// block of the save fails, the records past the region slots stay and
// nothing is left on the heap), nor when it is a block of another type.
TEST_F(ConfigFile, AnExistingTrackBlockIsNeverReplaced) {
    std::vector<Record> many;
    for (int k = 0; k < 18; ++k) many.push_back({1, 2, static_cast<int>(3 * k), 2, 0, 8, 1, 1});
    write_cfg(cfg(CAMERA + track(many)));
    const std::string file = bytes();
    load_config();
    // The first two heap blocks are blk_open's, whose failure ends the save
    // with 22.
    for (int n = 3; n < 16; ++n) {
        SCOPED_TRACE("heap block " + std::to_string(n) + " fails");
        kvtest::write_file(folder / "IMAGE.CFG", file);
        const long heap = pc::far_outstanding();
        pc::far_fail_nth(n);
        save_config();
        pc::far_fail_nth(0);
        EXPECT_EQ(pc::far_outstanding(), heap);
        EXPECT_EQ(stored_track().first, many);
    }

    config_record_reset();
    write_cfg(cfg(std::string(CAMERA) + "entry \"Track\" u8 1 2 3 4 5\n"));
    load_config();
    regions[0] = {5, 6, 7, 8, 6, 1, 1, 1};
    region_count = 1;
    EXPECT_EQ(save_config(), -1);
    EXPECT_TRUE(has_line(dump(), "entry \"Track\" u8 1 2 3 4 5")) << dump();
}

// A save whose writes do not all go through says so, keeps what it wrote,
// and leaves a file that still opens.
TEST_F(ConfigFile, FailedWritesAreReported) {
    struct Case {
        const char* name;
        std::string file;
        int regions;
        std::vector<Record> stored;  // the Track table after the save
    } cases[] = {
        {"no room for the new blocks", cfg("entry \"Exposure\" u32 100\n" + track({}), 0), 1,
         {{1, 4, 0, 4, 0, 4, 1, 1}}},
        {"no room for a Track table", cfg(CAMERA, 0), 1, {}},
        {"a block after the Track table", cfg(CAMERA + track({}) + "entry \"Note\" u8 1\n"), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_record_reset();
        write_cfg(c.file);
        load_config();
        for (int k = 0; k < c.regions; ++k) regions[k] = {static_cast<int16_t>(10 * k), 4, 0, 4, 4, 1, 1, 1};
        region_count = c.regions;
        EXPECT_EQ(save_config(), -1);
        EXPECT_EQ(stored_track().first, c.stored);
        BlockFile* f = blk_open("IMAGE.CFG");
        EXPECT_NE(f, nullptr);
        blk_close(f);
    }
    // With nothing to write into a missing table, nothing is lost.
    config_record_reset();
    write_cfg(cfg(CAMERA, 0));
    load_config();
    EXPECT_EQ(save_config(), 0);
}

// The kth heap block, then the kth EMS allocation, of a load and a save
// fails, for k = 1, 2, ... until none is left to fail, with IMAGE.CFG on
// disk and as its pseudo-file: the save reports it (-1) or ends with 22 when
// the file cannot be opened, every heap block and EMS page comes back, and
// the file still opens.
TEST_F(ConfigFile, EveryAllocationFailingInTurn) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::vector<Record> three;
    for (int k = 0; k < 3; ++k) three.push_back({1, 2, static_cast<int16_t>(40 * k), 20, 0, 100, 1, 1});
    const std::string text = cfg(CAMERA + track(three));
    for (bool in_ems : {false, true})
        for (bool ems_fault : {false, true}) {
            SCOPED_TRACE(std::string(in_ems ? "pseudo-file, " : "disk file, ") + (ems_fault ? "EMS" : "heap"));
            int k = 1;
            for (;; ++k) {
                SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
                write_cfg(text);
                uint16_t pseudo = 0;
                if (in_ems) {
                    const std::string b = bytes();
                    pseudo = ems_alloc(static_cast<uint32_t>(b.size()));
                    ASSERT_NE(pseudo, 0);
                    char name[8] = {'I', 'M', 'A', 'G', 'E', 0, 0, 0};
                    pc::Regs r;
                    r.ax = 0x5301, r.dx = pseudo, r.ptr = name;
                    pc::int86(0x67, r);
                    ASSERT_EQ(r.ah, 0);
                    ASSERT_EQ(ems_seek(pseudo, 0), 0);
                    ASSERT_EQ(ems_write(pseudo, b.data(), static_cast<uint16_t>(b.size())), static_cast<int32_t>(b.size()));
                    ems_forget();
                    ems_map(3, pseudo, 0xFFFF);  // its page reaches the store before the child starts
                    fs::remove(folder / "IMAGE.CFG");  // only the pseudo-file is left
                }
                const uint16_t free_pages = ems_free_pages();
                const long heap = pc::far_outstanding();
                // In a child: a save that cannot open the file ends it.
                // Its status: 0 saved, 1 reported, 5 the fault never came,
                // 6 heap blocks or EMS pages kept.
                auto run = [&] {
                    screen_up();  // for the message box before an end with 22
                    if (ems_fault) pc::ems_fail_nth(k);
                    else pc::far_fail_nth(k);
                    load_config();
                    regions[region_count++] = {200, 10, 0, 50, 1, 1, 1, 1};
                    int16_t saved = save_config();
                    ems_cache_flush();
                    int left = ems_fault ? pc::ems_fail_nth(0) : pc::far_fail_nth(0);
                    int code = left > 0 ? 5 : saved == 0 ? 0 : 1;
                    if (pc::far_outstanding() != heap || ems_free_pages() != free_pages) code = 6;
                    pc::power_off();  // the EMS page frame's last writes reach the store, as at an exit
                    std::_Exit(code);
                };
                static int status;
                status = -1;
                auto exited = [](int s) {
                    status = s;
                    return WIFEXITED(s);
                };
                EXPECT_EXIT(run(), exited, "");
                const int code = WEXITSTATUS(status);
                EXPECT_TRUE(code == 0 || code == 1 || code == 5 || code == 22) << code;
                // The file as the next program finds it.
                ems_layer_reset();
                if (pseudo)
                    for (int p = 0; p < 4; ++p) ems_map(p, pseudo, 0xFFFF);
                BlockFile* f = blk_open("IMAGE.CFG");
                EXPECT_NE(f, nullptr);
                blk_close(f);
                // A load that failed keeps the initial values (no regions),
                // so what a save then writes varies; without a failure the
                // new region is the fourth.
                std::vector<Record> four = three;
                four.push_back({1, 1, 200, 10, 0, 50, 1, 1});
                if (code == 5) {
                    EXPECT_EQ(stored_track().first, four);
                }
                if (pseudo) {
                    // No page of this process's frame stays mapped, as an old
                    // view of what the next child changes.
                    ems_forget();
                    for (int p = 0; p < 4; ++p) ems_map(p, pseudo, 0xFFFF);
                    ems_free(pseudo);
                }
                if (code == 5 || HasFailure() || k > 200) break;
            }
            // A file on disk takes no EMS, nor does a save whose table fits
            // in the pseudo-file's pages.
            if (!ems_fault) {
                EXPECT_GT(k, 1) << "nothing was allocated";
            }
        }
}

}  // namespace
