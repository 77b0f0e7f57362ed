/*
 * Brings up a simulated machine with a screen for each toolkit test and reads pixels back for
 * comparison. Both forms of start end in the one that takes a Screen, which powers the machine,
 * resets the modules' state, installs a video mode and only then scales the panels to it. The
 * reading helpers build on grab, whose rectangles include both end coordinates. The two wait
 * helpers take their picture from inside a poll hook while the tested dialog is still running.
 */
#include "tests/ui/ui_test.h"

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "ui/cursor.h"
#include "ui/colours.h"
#include "ui/panel_tables.h"
#include "ui/poll.h"
#include "ui/rubber_band.h"
#include "ui/saved_area.h"
#include "ui/text_box.h"

namespace kvtest {

const Screen SCREEN_640 = {"Tseng640", pc::Video::tseng, 640, 8, 13};
const Screen SCREEN_1024 = {"Tseng1024", pc::Video::tseng, 1024, 12, 16};
const Screen SCREEN_PARADISE_H = {"Paradise640Cell12x16", pc::Video::paradise, 640, 12, 16};
// Copies of the three objects above, which must stay defined before it: within one source file
// initialisation follows the order of definition.
const Screen SCREENS[3] = {SCREEN_640, SCREEN_1024, SCREEN_PARADISE_H};

std::string screen_name(const testing::TestParamInfo<Screen>& info) { return info.param.name; }

void UiTest::start(int width, unsigned extra_pieces, const std::string& script_path,
                   const std::function<void(pc::Settings&)>& tweak) {
    // Any width other than 1024 gets the 640 screen.
    start(width == 1024 ? SCREEN_1024 : SCREEN_640, extra_pieces, script_path, tweak);
}

void UiTest::start(const Screen& screen, unsigned extra_pieces, const std::string& script_path,
                   const std::function<void(pc::Settings&)>& tweak) {
    // tweak runs last, so it can override the adapter and the script path. The mode installed
    // below still follows screen.video, not what tweak set.
    power(pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK | extra_pieces,
          [&](pc::Settings& s) {
              s.video = screen.video;
              s.input = script_path;
              if (tweak) tweak(s);
          });
    graphics_reset();
    input_reset();
    panel_tables_reset();
    cursor_reset();
    poll_reset();
    rubber_band_reset();
    // The adapter is tested before the width, because the Paradise screen is also 640 wide and
    // would otherwise get the Tseng mode.
    if (screen.video == pc::Video::paradise)
        install_paradise_640();
    else if (screen.width == 1024)
        install_tseng_1024();
    else
        install_tseng_640();
    set_graphics(1);
    load_ui_palette();
    pointer_reset();
    // Start-up gives the font its cell; the toolkit takes it from there.
    set_char_size(screen.cell_w, screen.cell_h);
    // Inclusive corners, so 640 x 480 gives (0, 0, 639, 479). The panels are scaled to this
    // rectangle and need it set first.
    full = {0, 0, max_x(), max_y()};
    scale_panel(region_edit_panel, LAYOUT_SPACE, full);
    scale_panel(region_field_panel, LAYOUT_SPACE, full);
    scale_panel(save_changes_panel, LAYOUT_SPACE, full);
}

void UiTest::TearDown() {
    graphics_reset();
    input_reset();
    MachineTest::TearDown();
}

// Every call writes the same input.txt, so one test can't keep two scripts side by side.
std::string UiTest::script(const std::string& lines) {
    auto path = state / "input.txt";
    write_file(path, lines);
    return path.string();
}

uint8_t UiTest::pixel(int x, int y) const {
    uint8_t v = 0;
    read_row(static_cast<int16_t>(x), static_cast<int16_t>(y), 1, &v);
    return v;
}

Pixels UiTest::grab(const Rect& r) const {
    Pixels p{r, {}};
    const int w = r.x1 - r.x0 + 1;
    // Both ends count: (10, 100, 629, 105) is 620 wide and 6 high, 3720 bytes.
    p.bytes.resize(static_cast<size_t>(w * (r.y1 - r.y0 + 1)));
    for (int y = r.y0; y <= r.y1; ++y)
        read_row(r.x0, static_cast<int16_t>(y), static_cast<int16_t>(w), &p.bytes[(y - r.y0) * w]);
    return p;
}

Pixels UiTest::grab_screen() const { return grab(full); }

void UiTest::fill(const Rect& r, int colour) const { fill_rect_in(r, static_cast<int16_t>(colour)); }

std::vector<std::pair<int, int>> UiTest::where(const Rect& r, int colour) const {
    Pixels p = grab(r);
    std::vector<std::pair<int, int>> out;
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            if (p.at(x, y) == colour) out.emplace_back(x, y);
    return out;
}

Rect UiTest::bounds(const Rect& r, int colour) const {
    Rect b{-1, -1, -1, -1};
    for (auto [x, y] : where(r, colour)) {
        // A negative x0 marks that nothing has been found yet; the first match sets all four
        // sides, later ones only widen them.
        if (b.x0 < 0) {
            b = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x),
                 static_cast<int16_t>(y)};
            continue;
        }
        b.x0 = std::min<int16_t>(b.x0, static_cast<int16_t>(x));
        b.x1 = std::max<int16_t>(b.x1, static_cast<int16_t>(x));
        b.y0 = std::min<int16_t>(b.y0, static_cast<int16_t>(y));
        b.y1 = std::max<int16_t>(b.y1, static_cast<int16_t>(y));
    }
    return b;
}

Pixels UiTest::at_first_wait(const Rect& r, const std::function<void()>& action) {
    Pixels seen;
    bool taken = false;
    // Other poll kinds are ignored, and taken keeps later reads from replacing the picture. If
    // action never reads either device, the result has no bytes. The hook refers to locals here,
    // so it must be removed before returning.
    const int hook = pc::add_poll_hook([&](pc::PollKind kind) {
        if (taken || (kind != pc::PollKind::mouse && kind != pc::PollKind::keyboard)) return;
        taken = true;
        seen = grab(r);
    });
    action();
    pc::remove_poll_hook(hook);
    return seen;
}

Pixels UiTest::at_first_key_wait(const Rect& r, const std::function<void()>& action) {
    Pixels seen;
    bool taken = false;
    const int hook = pc::add_poll_hook([&](pc::PollKind kind) {
        // Mouse reads are passed over here, so a dialog that polls the mouse first is caught later
        // than by at_first_wait.
        if (taken || kind != pc::PollKind::keyboard) return;
        taken = true;
        seen = grab(r);
    });
    action();
    pc::remove_poll_hook(hook);
    return seen;
}

// The area starts filled with 0, so the restore brings the screen back only because draw_text_box
// saved it there; the last check confirms that. The picture must be taken before the restore.
Pixels UiTest::reference_box(const Rect& box, const char* line) {
    const Pixels under = grab(box);
    SavedArea area = alloc_saved_area(box, 0);
    draw_text_box(box, area, line, 65, 76, 64);
    const Pixels drawn = grab(box);
    restore_area(box, area);
    free_saved_area(area, box);
    EXPECT_EQ(grab(box), under);
    return drawn;
}

// r must lie inside p.r, since at does no range check. The result carries r, so comparing two
// results compares place as well as colours.
Pixels UiTest::within(const Pixels& p, const Rect& r) {
    Pixels out{r, {}};
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) out.bytes.push_back(p.at(x, y));
    return out;
}

Pixels UiTest::left_of(const Pixels& p, int x) {
    // Column x itself is left out: a box from 100 with x = 364 keeps columns 100 to 363, 264 in
    // all.
    Pixels out{{p.r.x0, p.r.y0, static_cast<int16_t>(x - 1), p.r.y1}, {}};
    for (int y = p.r.y0; y <= p.r.y1; ++y)
        for (int c = p.r.x0; c < x; ++c) out.bytes.push_back(p.at(c, y));
    return out;
}

}  // namespace kvtest
