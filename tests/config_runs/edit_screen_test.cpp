// The region edit screen of the built config, driven by input scripts as a
// user works: bands added as regions (by key and by the Add button), the
// overlap message, Del and the "Save changes?" question, leaving without
// changes, the four-region limit, lower-case keys, recolouring on Up and
// Down, and saves that fail. The sample IMAGE.CFG's 512 x 512 CCD fills
// image_rect (114, 18, 525, 429) at 640 x 480; its region 0 (serial
// 0..511, parallel 0..255, current) is drawn at (114, 18, 525, 223), its
// region 1 (serial 100..299, parallel 300..399) at (194, 259, 354, 338).
#include <unistd.h>

#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

const Record SAMPLE_0 = {1, 256, 0, 256, 0, 512, 1, 1};
const Record SAMPLE_1 = {1, 100, 300, 100, 100, 200, 2, 2};

// The band from (150, 370) to (400, 420) maps to serial 44..355, parallel
// 437..499 (screen_to_ccd: x = floor((sx - 114) * 511 / 411), likewise y),
// and that region's outline to (149, 369, 399, 419), one pixel lower.
const char BAND[] = "drag 150 370 400 420\n";
const Record BAND_REGION = {1, 63, 437, 63, 44, 312, 1, 1};

// Centres of buttons at 640 x 480.
const char CLICK_ADD[] = "click 191 467\n";
const char CLICK_YES[] = "click 511 431\n";

using EditScreen = ConfigRun;

TEST_F(EditScreen, BandAddedByKeyIsSaved) {
    const RunResult r = run(std::string(BAND) + "screenshot band.png\nkey 'a'\nscreenshot added.png\nkey 's'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0, SAMPLE_1, BAND_REGION}));

    const Shot band = shot("band.png");
    ASSERT_TRUE(band.png.ok);
    EXPECT_TRUE(band.row_is(370, 151, 399, C_BAND)) << "XOR leaves the corners";
    EXPECT_EQ(band.at(180, 462), C_FACE) << "Add is on once a band is drawn";

    const Shot added = shot("added.png");
    EXPECT_TRUE(added.row_is(369, 149, 399, C_RED)) << "the new region is current";
    EXPECT_TRUE(added.column_is(149, 369, 419, C_RED));
    EXPECT_TRUE(added.row_is(18, 114, 525, C_BLUE)) << "the old current one turns blue";
    EXPECT_EQ(added.at(300, 370), C_GREY) << "the band is gone";
    EXPECT_EQ(added.at(180, 462), C_BLUE) << "Add is off again";
}

TEST_F(EditScreen, BandAddedByTheAddButton) {
    const RunResult r = run(std::string(BAND) + CLICK_ADD + "key 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0, SAMPLE_1, BAND_REGION}));
}

// "A" typed while the button is still held adds the band as it stands; the
// rest of that drag draws nothing, and no XOR line is left on the screen.
TEST_F(EditScreen, BandAddedDuringTheDrag) {
    const RunResult r = run("move 150 370\npress left\nmove 300 400\nmove 400 420\nkey 'a'\n"
                            "move 420 425\nmove 430 428\nrelease left\nmove 639 479\nscreenshot s.png\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0, SAMPLE_1, BAND_REGION}));
    const Shot s = shot("s.png");
    ASSERT_TRUE(s.png.ok);
    int xor_pixels = 0;
    for (int y = 0; y <= 446; ++y)
        for (int x = 0; x < 640; ++x) xor_pixels += s.at(x, y) >= 128;
    EXPECT_EQ(xor_pixels, 0);
    EXPECT_TRUE(s.row_is(369, 149, 399, C_RED));
}

TEST_F(EditScreen, OverlappingBandIsRefused) {
    const std::string before = cfg_without_cursor();
    const RunResult r = run("drag 150 100 400 150\nkey 'A'\nscreenshot box.png\nkey Enter\n"
                            "screenshot after.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cfg_without_cursor(), before) << "no change, no question";

    const Shot box = shot("box.png");
    ASSERT_TRUE(box.png.ok);
    // "This region overlaps another." in a box at (10, 200): 29 cells of 8.
    EXPECT_EQ(box.bounds(C_BOX, {0, 190, 639, 240}), (Rect{11, 201, 253, 225}));
    const Shot after = shot("after.png");
    EXPECT_EQ(after.bounds(C_BOX), (Rect{-1, -1, -1, -1}));
    EXPECT_EQ(after.at(300, 150), C_GREY) << "the band is erased";
    EXPECT_TRUE(after.row_is(18, 114, 525, C_RED)) << "the regions as they were";
}

// Del, then the question on leaving: other keys are ignored, "Y" saves.
TEST_F(EditScreen, DeleteThenYes) {
    const RunResult r = run("key 'd'\nscreenshot deleted.png\nkey Esc\nscreenshot question.png\n"
                            "key 'x'\nkey F10\nkey Esc\nkey Enter\nscreenshot still.png\nkey 'y'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Slot 1 moved down; the freed record keeps the last region's fields.
    Record freed = SAMPLE_1;
    freed[0] = 0;
    freed[1] = 0;
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_1, freed}));

    const Shot deleted = shot("deleted.png");
    ASSERT_TRUE(deleted.png.ok);
    EXPECT_TRUE(deleted.row_is(18, 114, 525, C_GREY)) << "region 0's outline erased";
    EXPECT_TRUE(deleted.row_is(259, 194, 354, C_RED)) << "the following region is current";
    EXPECT_EQ(deleted.at(261, 468), C_BLACK) << "one region left: the arrows are black";

    const Shot question = shot("question.png"), still = shot("still.png");
    ASSERT_TRUE(question.png.ok);
    EXPECT_EQ(question.at(469, 394), C_BLACK) << "the question box's frame";
    EXPECT_EQ(question.at(475, 400), C_BLUE);
    EXPECT_EQ(still.png.pixels, question.png.pixels) << "ignored keys change nothing";
}

TEST_F(EditScreen, DeleteThenNoKeepsTheFile) {
    const std::string before = cfg_without_cursor();
    const RunResult r = run("key 'D'\nkey F10\nkey 'n'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cfg_without_cursor(), before);
}

TEST_F(EditScreen, ClickOnYesSaves) {
    const RunResult r = run(std::string(BAND) + "key 'A'\nkey Esc\n" + CLICK_YES);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track().size(), 3u);
}

// Without a change F10 and Esc leave at once, and with the mouse left alone
// the file stays byte for byte as it was.
TEST_F(EditScreen, LeavingWithoutChangesTouchesNothing) {
    const std::string before = cfg_bytes();
    for (const char* key : {"F10", "Esc"}) {
        const RunResult r = run(std::string("key ") + key + "\n");
        EXPECT_EQ(r.status, 0) << key << ": " << r.err;
        EXPECT_EQ(cfg_bytes(), before) << key;
    }
}

// A 100 x 80 CCD is enlarged to (62, 18, 577, 429): a band dragged past
// its far corner is held there and becomes a region that ends at the last
// column and row (serial 65..99, parallel 54..79), which the next run
// loads enabled and draws.
TEST_F(EditScreen, BandToTheEdgeOfAnEnlargedCcd) {
    make_cfg(cfg(camera_blocks(100, 80) + track({})));
    RunResult r = run("drag 400 300 630 470\nkey 'A'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track(), (std::vector<Record>{{1, 26, 54, 26, 65, 35, 1, 1}}));
    r = run("move 600 200\nscreenshot again.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot again = shot("again.png");
    ASSERT_TRUE(again.png.ok);
    EXPECT_TRUE(again.row_is(299, 400, 577, C_RED)) << "enabled: outlined from (400, 299)";
}

// Two more regions make four: a fifth band leaves Add off and "A" does
// nothing.
TEST_F(EditScreen, FourRegionsAtMost) {
    const RunResult r = run("drag 130 350 250 420\nkey 'A'\ndrag 300 350 500 420\nkey 'A'\n"
                            "drag 130 235 500 250\nscreenshot full.png\nkey 'A'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto saved = saved_track();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0], SAMPLE_0);
    EXPECT_EQ(saved[1], SAMPLE_1);
    const Shot full = shot("full.png");
    ASSERT_TRUE(full.png.ok);
    EXPECT_TRUE(full.row_is(235, 131, 499, C_BAND)) << "the band stays";
    EXPECT_EQ(full.at(180, 462), C_BLUE) << "Add stays off";
}

// Down and Up move the red outline, wrapping round; the arrows are lit.
TEST_F(EditScreen, UpAndDownRecolour) {
    const RunResult r = run("key Down\nscreenshot down.png\nkey Down\nscreenshot wrap.png\n"
                            "key Up\nscreenshot up.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot down = shot("down.png"), wrap = shot("wrap.png"), up = shot("up.png");
    ASSERT_TRUE(down.png.ok && wrap.png.ok && up.png.ok);
    EXPECT_TRUE(down.row_is(18, 114, 525, C_BLUE));
    EXPECT_TRUE(down.row_is(259, 194, 354, C_RED));
    EXPECT_EQ(down.at(261, 468), C_RED) << "two regions: the arrows are lit";
    EXPECT_TRUE(wrap.row_is(18, 114, 525, C_RED)) << "Down on the last selects the first";
    EXPECT_TRUE(wrap.row_is(259, 194, 354, C_BLUE));
    EXPECT_TRUE(up.row_is(259, 194, 354, C_RED)) << "Up on the first selects the last";
}

// Outlines that change under a rubber band: the band comes off the screen
// while they are drawn and goes back on, so once the next drag has taken it
// away the outline shows where the band crossed it. The band (150, 240,
// 300, 400) crosses region 1's outline at (300, 259) and (300, 338).
struct UnderBand {
    const char* name;
    const char* keys;
    int colour;  // region 1's outline at the crossings afterwards
};

void PrintTo(const UnderBand& c, std::ostream* os) { *os << c.name; }

class OutlinesUnderABand : public ConfigRun, public ::testing::WithParamInterface<UnderBand> {};

TEST_P(OutlinesUnderABand, LeaveNoStrayPixels) {
    const UnderBand& c = GetParam();
    const RunResult r = run("move 600 200\ndrag 150 240 300 400\nmove 600 200\n" + std::string(c.keys) +
                            "drag 400 100 450 150\nmove 600 200\nscreenshot after.png\nkey Esc\nkey 'N'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot after = shot("after.png");
    ASSERT_TRUE(after.png.ok);
    for (int y : {259, 338}) EXPECT_EQ(after.at(300, y), c.colour) << y;
    EXPECT_TRUE(after.column_is(150, 240, 400, C_GREY)) << "the band is gone";
}

const UnderBand UNDER_BAND[] = {
    {"down", "key Down\n", C_RED},
    {"down_up", "key Down\nkey Up\n", C_BLUE},
    {"down_delete", "key Down\nkey 'D'\n", C_GREY},
    {"field_editor_down", "key 'E'\nkey Down\nkey 'C'\n", C_RED},
};

INSTANTIATE_TEST_SUITE_P(Keys, OutlinesUnderABand, ::testing::ValuesIn(UNDER_BAND),
                         [](const auto& info) { return std::string(info.param.name); });

// A save whose Track table cannot grow (a block follows it) says so and
// waits, keeps the records it could write and a file that opens; the
// program then ends with 22, without a second box.
TEST_F(EditScreen, SaveThatFailsPartWayIsShown) {
    make_cfg(cfg(camera_blocks() + track({SAMPLE_0}) + "entry \"Note\" u8 1\n"));
    const RunResult r = run(std::string(BAND) + "key 'A'\nkey 'S'\nscreenshot failed.png\nkey Enter\n");
    ASSERT_EQ(r.status, 22) << r.err;
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0}));
    EXPECT_EQ(dump_cfg(folder / "IMAGE.CFG").rfind("not a block file", 0), std::string::npos);
    const Shot failed = shot("failed.png");
    ASSERT_TRUE(failed.png.ok);
    // "Not all regions and settings could be saved.": 44 cells of 8.
    EXPECT_EQ(failed.bounds(C_BOX, {0, 190, 639, 240}), (Rect{11, 201, 373, 225}));
}

// The same in EMS: IMAGE fills its page and the store has no page left for
// the appended record.
TEST_F(EditScreen, SaveIntoAFullEmsStoreEndsWith22) {
    const std::map<std::string, std::string> ems = {{"KVPC_STATE", (folder / "state").string()},
                                                    {"KVPC_EMS_PAGES", "4"}};
    auto padded = [&](std::size_t n) {
        make_cfg(cfg(camera_blocks() + "entry \"Note\" text \"" + std::string(n, 'n') + "\"\n" + track({SAMPLE_0})));
    };
    padded(1);
    padded(1 + 16384 - 10 - cfg_bytes().size());
    ASSERT_EQ(cfg_bytes().size(), 16384u - 10);
    write_file(folder / "FILL.DAT", std::string(3 * 16384, 'f'));
    for (const char* file : {"IMAGE.CFG", "FILL.DAT"})
        ASSERT_EQ(run_program("emsfile", {"load", file}, ems, folder.str()).status, 0) << file;
    const std::string before = cfg_bytes();
    const RunResult r = run(std::string(BAND) + "key 'A'\nkey 'S'\nscreenshot failed.png\nkey Enter\n", {},
                            {{"KVPC_EMS_PAGES", "4"}});
    ASSERT_EQ(r.status, 22) << r.err;
    EXPECT_EQ(shot("failed.png").bounds(C_BOX, {0, 190, 639, 240}), (Rect{11, 201, 373, 225}));
    EXPECT_EQ(cfg_bytes(), before);  // the disk file is not the file while EMS holds it
    ASSERT_EQ(run_program("emsfile", {"save", "IMAGE.CFG"}, ems, folder.str()).status, 0);
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0}));
}

TEST_F(EditScreen, SaveWithoutTheFileEndsWith22) {
    fs::remove(folder / "IMAGE.CFG");
    const RunResult r = run(std::string(BAND) + "key 'A'\nkey 'S'\nscreenshot fatal.png\nkey Enter\n");
    EXPECT_EQ(r.status, 22) << r.err;
    EXPECT_FALSE(fs::exists(folder / "IMAGE.CFG"));
    // "Unable to open config file." at (20, 200).
    EXPECT_EQ(shot("fatal.png").bounds(C_BOX, {0, 190, 639, 240}), (Rect{21, 201, 247, 225}));
}

// A read-only IMAGE.CFG (run as a user who may not write it; root may
// write any file) is read at start: the sample's regions are drawn. Save
// cannot open it and ends with 22, the file as it was.
TEST_F(EditScreen, ReadOnlyFileIsReadAndSaveEndsWith22) {
    fs::permissions(folder / "IMAGE.CFG", fs::perms(0444));
    const std::string before = cfg_bytes();
    const std::string script =
        "move 600 200\nscreenshot start.png\n" + std::string(BAND) + "key 'A'\nkey 'S'\nscreenshot fatal.png\nkey Enter\n";
    RunResult r;
    if (geteuid() == 0) {
        const char setpriv[] = "/usr/bin/setpriv";
        if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "run as root, and no " << setpriv << " to drop to nobody";
        // nobody writes the screenshots and its machine state here.
        fs::permissions(folder.path(), fs::perms::all);
        write_file(folder / "input.txt", script);
        r = run_program(setpriv,
                        {"--reuid=65534", "--regid=65534", "--clear-groups", "--", bin_path("config")},
                        {{"KVPC_INPUT", "input.txt"}, {"KVPC_STATE", (folder / "state").string()}}, folder.str());
    } else {
        r = run(script);
    }
    EXPECT_EQ(r.status, 22) << r.err;
    EXPECT_EQ(cfg_bytes(), before);
    const Shot start = shot("start.png"), fatal = shot("fatal.png");
    ASSERT_TRUE(start.png.ok && fatal.png.ok);
    EXPECT_TRUE(start.row_is(18, 114, 525, C_RED)) << "region 0 of the 512 x 512 CCD";
    EXPECT_TRUE(start.row_is(259, 194, 354, C_BLUE)) << "region 1";
    // "Unable to open config file." at (20, 200).
    EXPECT_EQ(fatal.bounds(C_BOX, {0, 190, 639, 240}), (Rect{21, 201, 247, 225}));
}

// A file that is no block file starts the program with the defaults and is
// never written to.
TEST_F(EditScreen, DamagedFileIsLeftAlone) {
    for (const std::string& bytes : {std::string("not a block file\n"), std::string(40, '\xFF'), std::string()}) {
        write_file(folder / "IMAGE.CFG", bytes);
        RunResult r = run("key Esc\n");
        EXPECT_EQ(r.status, 0) << r.err;
        r = run(std::string(BAND) + "key 'A'\nkey 'S'\nkey Enter\n");
        EXPECT_EQ(r.status, 22) << r.err;
        EXPECT_EQ(cfg_bytes(), bytes);
    }
}

// A copy of the sample cut short inside its blocks: the blocks past its end
// read as their defaults, and the cursor position, which lies past it too,
// cannot be stored at the exit: both failures are reported, each waiting
// for a key, and the file keeps its bytes, so the next start reads the same
// defaults and not zeros.
TEST_F(EditScreen, FileCutShortIsNotExtended) {
    const std::string cut = cfg_bytes().substr(0, 980);
    write_file(folder / "IMAGE.CFG", cut);
    const RunResult r = run("key Esc\nkey Enter\nkey Enter\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " Cursor_x return val: -2\n Cursor_y return val: -2\n");
    EXPECT_TRUE(cfg_bytes() == cut);
}

// IMAGE.CFG in EMS: config reads and saves the pseudo-file IMAGE.
TEST_F(EditScreen, SavesIntoThePseudoFile) {
    const std::map<std::string, std::string> state = {{"KVPC_STATE", (folder / "state").string()}};
    ASSERT_EQ(run_program("emsfile", {"load", "IMAGE.CFG"}, state, folder.str()).status, 0);
    const std::string on_disk = cfg_bytes();
    ASSERT_EQ(run(std::string(BAND) + "key 'A'\nkey 'S'\n").status, 0);
    EXPECT_EQ(cfg_bytes(), on_disk) << "the disk file is not the one in use";
    ASSERT_EQ(run_program("emsfile", {"save", "IMAGE.CFG"}, state, folder.str()).status, 0);
    run_program("emsfile", {"free", "IMAGE"}, state, folder.str());
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0, SAMPLE_1, BAND_REGION}));
}

}  // namespace
}  // namespace kvtest
