// The region field editor in the built config, driven by input scripts:
// opening and closing, the fields without regions, offsets and sizes
// through the value entry dialog with the overlap refusal, the binning
// clamp and its "Ser Size:  " label, enable and disable over a frame, Up
// and Down, and a cancelled binning that still counts as a change. On the
// sample IMAGE.CFG at 640 x 480: the editor lies in (194, 359, 534, 459)
// with its fields at x 204..359 (serial) and 369..524 (parallel), rows
// 369, 389, 409 and 429; Close at (404, 434, 524, 449). Region 0 (serial
// 0..511, parallel 0..255) is outlined at (114, 18, 525, 223), region 1
// (serial 100..299, parallel 300..399, binning 2 x 2) at (194, 259, 354, 338).
#include <cstdlib>
#include <filesystem>

#include "tests/config_runs/config_run.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

const Record SAMPLE_0 = {1, 256, 0, 256, 0, 512, 1, 1};
const Record SAMPLE_1 = {1, 100, 300, 100, 100, 200, 2, 2};

const Rect EDITOR = {194, 359, 534, 459};
// Centres of buttons of the edit screen's bar.
const int BUTTON_Y = 467, ADD_X = 191, DEL_X = 232, REGION_X = 331, CAPTURE_X = 401, SAVE_X = 540;

class FieldEditor : public ConfigRun {
protected:
    // The pointer off the image and off the editor.
    RunResult run_parked(const std::string& script) { return run("move 600 200\n" + script); }
};

TEST_F(FieldEditor, OpensOverTheScreenAndClosesWithoutATrace) {
    const RunResult r = run_parked("screenshot before.png\nkey 'e'\nscreenshot open.png\nkey 'C'\n"
                                   "screenshot closed.png\nkey 'E'\nkey Esc\nkey 'E'\nkey F10\nkey 'E'\n"
                                   "click 464 441\nscreenshot clicked.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot before = shot("before.png"), open = shot("open.png"), closed = shot("closed.png"),
               clicked = shot("clicked.png");
    ASSERT_TRUE(before.png.ok && open.png.ok && closed.png.ok && clicked.png.ok);
    EXPECT_EQ(closed.png.pixels, before.png.pixels) << "Close: the screen and buttons as they were";
    // Esc, F10 and a click on Close close it too (the pointer then lies on
    // the screen, elsewhere).
    for (int y = EDITOR.y0; y <= EDITOR.y1; y += 10) EXPECT_EQ(clicked.at(300, y), before.at(300, y)) << y;

    EXPECT_TRUE(open.row_is(EDITOR.y0, EDITOR.x0, EDITOR.x1, C_BLACK)) << "the outer frame";
    EXPECT_TRUE(open.column_is(EDITOR.x0 + 3, EDITOR.y0 + 3, EDITOR.y1 - 3, C_BLACK)) << "the inner frame";
    EXPECT_EQ(open.at(EDITOR.x0 + 5, EDITOR.y0 + 5), C_BLUE) << "its background";
    EXPECT_EQ(open.at(210, 372), C_FACE) << "the fields are buttons";
    EXPECT_EQ(open.at(410, 437), C_FACE) << "Close";
    for (int x : {ADD_X, DEL_X, CAPTURE_X, SAVE_X}) EXPECT_EQ(open.at(x, BUTTON_Y), C_BLUE) << "disabled at " << x;
    EXPECT_EQ(open.at(REGION_X, BUTTON_Y), C_FACE) << "rEgion latched down";
}

// Closed by a key with the cross over the button bar: the buttons the
// edit screen switches back on are redrawn with the cross off the screen,
// so moving it away afterwards leaves none of it on them.
TEST_F(FieldEditor, ClosedWithTheCrossOverTheButtonsLeavesNoTrace) {
    const RunResult r = run_parked("screenshot before.png\nmove 331 467\nkey 'E'\nkey Esc\nmove 401 467\nkey 'E'\n"
                                   "key F10\nmove 600 200\nscreenshot after.png\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot before = shot("before.png"), after = shot("after.png");
    ASSERT_TRUE(before.png.ok && after.png.ok);
    EXPECT_EQ(after.png.pixels, before.png.pixels);
}

TEST_F(FieldEditor, WithoutRegionsTheFieldsDoNothing) {
    make_cfg(cfg(camera_blocks() + track({})));
    const std::string file = cfg_without_cursor();
    const RunResult r = run_parked("key 'E'\nscreenshot open.png\nkey 'B'\nkey 'O'\nkey 'S'\nkey 'R'\nkey 'I'\n"
                                   "key 'F'\nkey 'P'\nkey Up\nkey Down\nscreenshot keys.png\nkey 'C'\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot open = shot("open.png"), keys = shot("keys.png");
    ASSERT_TRUE(open.png.ok && keys.png.ok);
    EXPECT_EQ(keys.png.pixels, open.png.pixels) << "no dialog, no change";
    EXPECT_EQ(open.at(206, 371), C_BLUE) << "the fields are flat, disabled";
    EXPECT_EQ(open.bounds(C_RED, {204, 369, 359, 444}), (Rect{-1, -1, -1, -1})) << "no hot letters";
    EXPECT_EQ(open.bounds(C_RED, {369, 369, 524, 424}), (Rect{-1, -1, -1, -1}));
    EXPECT_EQ(cfg_without_cursor(), file) << "nothing changed, no question";
}

// Region 1's parallel offset 200 would share lines 200..255 with region 0:
// refused with the message, the offset kept. Its serial offset 300 and
// parallel size 150 are taken: the outline moves at once, on the picture
// under the editor too (its bottom edge at y 379 lies under it), and the
// editor stays as it was over it.
TEST_F(FieldEditor, OffsetsAndSizesThroughTheDialog) {
    const RunResult r = run_parked("key Down\nkey 'E'\nkey 'F'\ntype 200\nkey Enter\nscreenshot refused.png\nkey Enter\n"
                                   "key 'o'\nscreenshot prompt.png\ntype 300\nkey Enter\nscreenshot offset.png\nkey 'P'\n"
                                   "type 150\nkey Enter\nscreenshot sized.png\nkey 'C'\nscreenshot closed.png\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Record moved = SAMPLE_1;
    moved[4] = 300;  // Ser_offset
    moved[3] = 150;  // Par_size; Groups stays
    EXPECT_EQ(saved_track(), (std::vector<Record>{SAMPLE_0, moved}));

    const Shot refused = shot("refused.png");
    ASSERT_TRUE(refused.png.ok);
    // "This region overlaps another." in a box at (10, 200): 29 cells of 8.
    EXPECT_EQ(refused.bounds(C_BOX, {0, 190, 639, 240}), (Rect{11, 201, 253, 225}));
    // The offset prompt opens at its field: "Enter new serial offset [100]: "
    // is 31 cells, the box 39 cells wide, its frame on the field's top row.
    const Shot prompt = shot("prompt.png");
    EXPECT_TRUE(prompt.row_is(389, 204, 204 + 39 * 8 - 1, C_BLUE));

    const Shot offset = shot("offset.png"), sized = shot("sized.png"), closed = shot("closed.png");
    ASSERT_TRUE(offset.png.ok && sized.png.ok && closed.png.ok);
    EXPECT_TRUE(offset.row_is(259, 194, 354, C_GREY)) << "the old outline erased";
    EXPECT_TRUE(offset.column_is(194, 259, 338, C_GREY));
    EXPECT_EQ(offset.bounds(C_RED, {114, 240, 525, 350}), (Rect{355, 259, 515, 338})) << "moved";
    for (int x = 355; x <= 515; ++x) EXPECT_EQ(sized.at(x, 379), offset.at(x, 379)) << "the editor over it, " << x;
    EXPECT_EQ(closed.bounds(C_RED, {114, 240, 525, 429}), (Rect{355, 259, 515, 379})) << "the new outline";
    EXPECT_TRUE(closed.row_is(379, 355, 515, C_RED)) << "drawn on the picture under the editor";
}

// An overlap refused in the editor forgets the edit screen's band; the
// next band switches Add on again, and "A" adds it. Region 1's parallel
// offset 200 would overlap region 0; the bands lie below both regions.
TEST_F(FieldEditor, AfterTheBandIsForgottenANewBandSwitchesAddOn) {
    const RunResult r = run_parked("drag 150 370 250 420\nmove 600 200\nkey Down\nkey 'E'\nkey 'F'\ntype 200\n"
                                   "key Enter\nkey Enter\nkey 'C'\nscreenshot forgotten.png\ndrag 300 370 400 420\n"
                                   "move 600 200\nscreenshot new_band.png\nkey 'A'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot forgotten = shot("forgotten.png"), new_band = shot("new_band.png");
    ASSERT_TRUE(forgotten.png.ok && new_band.png.ok);
    EXPECT_EQ(forgotten.at(180, 462), C_BLUE) << "no band: Add is off";
    EXPECT_EQ(new_band.at(180, 462), C_FACE) << "Add is on for the new band";
    const auto saved = saved_track();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1], SAMPLE_1) << "the refused offset not taken";
    EXPECT_EQ(saved[2][4], 231) << "the new band's first column: floor((300 - 114) * 511 / 411)";
}

// A band that crosses region 1's old outline (at (300, 259) and
// (300, 338)) while the editor moves it: the outline goes from under the
// band too, and the next band's drag takes the old one away without a trace.
TEST_F(FieldEditor, OutlineMovedUnderABand) {
    const RunResult r = run_parked("key Down\ndrag 150 240 300 400\nmove 600 200\nkey 'E'\nkey 'O'\ntype 300\nkey Enter\n"
                                   "key 'C'\ndrag 400 100 450 150\nmove 600 200\nscreenshot after.png\nkey Esc\nkey 'N'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot after = shot("after.png");
    ASSERT_TRUE(after.png.ok);
    EXPECT_TRUE(after.row_is(259, 150, 354, C_GREY));
    EXPECT_TRUE(after.row_is(338, 150, 354, C_GREY));
    EXPECT_TRUE(after.column_is(300, 240, 400, C_GREY));
    EXPECT_TRUE(after.row_is(259, 355, 515, C_RED)) << "the new outline";
}

// A serial size below the serial binning lowers the binning to it; the
// size's label then reads "Ser Size:  1" (12 characters), until the next
// full field display shows "Ser size: 1" (11).
TEST_F(FieldEditor, SizeClampsTheBinning) {
    const RunResult r = run_parked("key Down\nkey 'E'\nkey 'S'\ntype 1\nkey Enter\nscreenshot changed.png\nkey 'P'\n"
                                   "type 1\nkey Enter\nkey 'C'\nkey 'E'\nscreenshot reopened.png\nkey 'C'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track()[1], (Record{1, 100, 300, 1, 100, 1, 1, 1}));
    const Shot changed = shot("changed.png"), reopened = shot("reopened.png");
    ASSERT_TRUE(changed.png.ok && reopened.png.ok);
    const Rect inner = {206, 411, 357, 422};  // inside the size field's bevel
    const Rect a = changed.bounds(C_BLACK, inner), b = reopened.bounds(C_BLACK, inner);
    ASSERT_GE(a.x0, 0);
    ASSERT_GE(b.x0, 0);
    EXPECT_EQ((a.x1 - a.x0) - (b.x1 - b.x0), 8) << "one cell more";
}

// Region 0 disabled and enabled again over a captured frame: disabling
// shows the picture under its outline (as Redraw draws it without the
// outline), enabling draws the red outline again. A Redraw that changes no
// pixel looks to the script like a program waiting for a key, and a key it
// delivered then would stop the drawing: the wait lets Redraw finish.
TEST_F(FieldEditor, EnableAndDisableOverAFrame) {
    const RunResult r = run_parked("key 'C'\ntype 250\nkey Enter\nkey 'E'\nkey 'R'\nscreenshot disabled.png\nkey 'C'\n"
                                   "key 'R'\nwait 1000\nscreenshot redrawn.png\nkey 'E'\nkey 'R'\nscreenshot enabled.png\n"
                                   "key 'R'\nkey 'C'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Record off = SAMPLE_0;
    off[0] = 0;
    EXPECT_EQ(saved_track(), (std::vector<Record>{off, SAMPLE_1}));
    const Shot disabled = shot("disabled.png"), redrawn = shot("redrawn.png"), enabled = shot("enabled.png");
    ASSERT_TRUE(disabled.png.ok && redrawn.png.ok && enabled.png.ok);
    // Under the old outline the picture again. The strips are drawn as
    // pictures of their own, so a side may show the neighbouring CCD line
    // or a grey level more or less than the whole picture has there; the
    // top row (CCD line 0 on both) matches within a grey level.
    for (int x = 114; x <= 525; ++x) {
        EXPECT_LT(disabled.at(x, 18), 64) << x;
        EXPECT_LT(disabled.at(x, 223), 64) << x;
        EXPECT_LE(std::abs(disabled.at(x, 18) - redrawn.at(x, 18)), 1) << x;
    }
    for (int y = 18; y <= 223; ++y) {
        EXPECT_LT(disabled.at(114, y), 64) << y;
        EXPECT_LT(disabled.at(525, y), 64) << y;
    }
    EXPECT_TRUE(enabled.row_is(18, 114, 525, C_RED));
    EXPECT_TRUE(enabled.column_is(525, 18, 223, C_RED));
}

// Down and Up in the editor: the outlines are recoloured on the picture and
// the fields show the other region; Up brings the first view back.
TEST_F(FieldEditor, UpAndDownMoveToTheOtherRegion) {
    const RunResult r = run_parked("key 'E'\nscreenshot first.png\nkey Down\nscreenshot second.png\nkey Up\n"
                                   "screenshot back.png\nkey 'C'\nkey Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Shot first = shot("first.png"), second = shot("second.png"), back = shot("back.png");
    ASSERT_TRUE(first.png.ok && second.png.ok && back.png.ok);
    EXPECT_TRUE(second.row_is(18, 114, 525, C_BLUE));
    EXPECT_TRUE(second.row_is(259, 194, 354, C_RED));
    int fields_differ = 0;
    for (int y = 369; y <= 424; ++y)
        for (int x = 204; x <= 524; ++x) fields_differ += first.at(x, y) != second.at(x, y);
    EXPECT_GT(fields_differ, 50) << "the other region's values";
    EXPECT_EQ(back.png.pixels, first.png.pixels);
}

// The binning prompt opens 60 pixels left of its field; cancelling it
// still marks the table changed, so leaving asks "Save changes?". A typed
// factor is stored.
TEST_F(FieldEditor, BinningPromptAndACancelledEntry) {
    const std::string file = cfg_without_cursor();
    RunResult r = run_parked("key 'E'\nkey 'B'\nscreenshot prompt.png\nkey Esc\nkey 'C'\nkey Esc\n"
                             "screenshot question.png\nkey 'n'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cfg_without_cursor(), file);
    const Shot prompt = shot("prompt.png"), question = shot("question.png");
    ASSERT_TRUE(prompt.png.ok && question.png.ok);
    // "Enter serial binning factor [1]: " is 33 cells, the box 41.
    EXPECT_EQ(prompt.at(143, 372), C_GREY);
    EXPECT_TRUE(prompt.column_is(144, 369, 369 + 2 * 13 - 1, C_BLUE)) << "the box's left edge at 204 - 60";
    EXPECT_TRUE(prompt.row_is(369, 144, 144 + 41 * 8 - 1, C_BLUE));
    EXPECT_EQ(question.at(469, 394), C_BLACK) << "the question box";

    r = run_parked("key 'E'\nkey 'B'\ntype 4\nkey Enter\nkey 'I'\ntype 8\nkey Enter\nkey 'C'\nkey 'S'\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(saved_track()[0], (Record{1, 256, 0, 256, 0, 512, 4, 8}));
}

}  // namespace
}  // namespace kvtest
