// Test support for the toolkit: a machine with the adapter, mouse,
// keyboard and clock on, a screen in one of the program's two modes with
// the program's palette, cell and scaled panels, and ways to read the
// screen back by colour number.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "pc/machine.h"
#include "tests/support/machine_test.h"

inline bool operator==(const Rect& a, const Rect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ")";
}

namespace kvtest {

// The pixels of a rectangle, row by row.
struct Pixels {
    Rect r{};
    std::vector<uint8_t> bytes;

    uint8_t at(int x, int y) const { return bytes[(y - r.y0) * (r.x1 - r.x0 + 1) + (x - r.x0)]; }
    bool operator==(const Pixels&) const = default;
};
// A rectangle's pixels as a failure shows them: where, and how many of
// each colour.
inline void PrintTo(const Pixels& p, std::ostream* os) {
    *os << "pixels of (" << p.r.x0 << ", " << p.r.y0 << ", " << p.r.x1 << ", " << p.r.y1 << "):";
    int counts[256] = {};
    for (uint8_t v : p.bytes) ++counts[v];
    for (int c = 0; c < 256; ++c)
        if (counts[c]) *os << " colour " << c << " x " << counts[c];
}

// A screen as config brings it up: the adapter, the mode's width and the
// character cell start-up gives the font.
struct Screen {
    const char* name;
    pc::Video video;
    int width;
    int16_t cell_w, cell_h;
};
// 640 x 480 with 8 x 13 cells; 1024 x 768 with -h (12 x 16); -h on a
// Paradise card, which keeps 640 x 480 but takes the 12 x 16 cell.
extern const Screen SCREEN_640, SCREEN_1024, SCREEN_PARADISE_H;
extern const Screen SCREENS[3];
inline void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }
std::string screen_name(const testing::TestParamInfo<Screen>& info);

class UiTest : public MachineTest {
protected:
    // Powers the machine on (extra pieces, an input script and other
    // settings if given) and brings the screen up as config does: on a
    // Tseng card at 640 x 480 or 1024 x 768, or as the screen says.
    void start(int width = 640, unsigned extra_pieces = 0, const std::string& script = "",
               const std::function<void(pc::Settings&)>& tweak = {});
    void start(const Screen& screen, unsigned extra_pieces = 0, const std::string& script = "",
               const std::function<void(pc::Settings&)>& tweak = {});
    void TearDown() override;

    // Writes an input script into this test's folder; returns its path.
    std::string script(const std::string& lines);

    uint8_t pixel(int x, int y) const;
    Pixels grab(const Rect& r) const;
    Pixels grab_screen() const;
    void fill(const Rect& r, int colour) const;
    // Pixels of r that hold colour, as (x, y) pairs.
    std::vector<std::pair<int, int>> where(const Rect& r, int colour) const;
    // Bounding box of the pixels of r holding colour; x0 = -1 when none.
    Rect bounds(const Rect& r, int colour) const;

    // Runs action and returns r as it was on the screen at the first read of
    // the mouse or keyboard during it: what a waiting box shows.
    Pixels at_first_wait(const Rect& r, const std::function<void()>& action);
    // r as the screen shows it at the first read of the keyboard during
    // action: what a dialog shows when it first waits for a key.
    Pixels at_first_key_wait(const Rect& r, const std::function<void()>& action);
    // The box draw_text_box draws for line in the value entry's colours, as
    // a dialog's box shows it apart from the field's cursor; the screen
    // under it is put back.
    Pixels reference_box(const Rect& box, const char* line);
    // The part of p inside r; the columns of p left of x.
    static Pixels within(const Pixels& p, const Rect& r);
    static Pixels left_of(const Pixels& p, int x);

    Rect full{};  // the whole screen
};

}  // namespace kvtest
