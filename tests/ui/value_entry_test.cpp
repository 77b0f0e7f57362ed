// The value entry dialogs on kvpc with an input script as the user: what a
// typed text stores, the keys that edit the field, the range refusal, a
// click as Enter, Esc; the prompt box's size and place; the exposure
// dialog's title and units. Every dialog leaves the screen as it found it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "tests/ui/ui_test.h"
#include "ui/saved_area.h"
#include "ui/text_box.h"
#include "ui/value_entry.h"

namespace kvtest {
namespace {

class ValueEntry : public UiTest {
protected:
    void begin(const std::string& lines) {
        start(640, pc::PIECE_SCRIPT, script(lines));
        for (int y = 0; y <= full.y1; y += 2) fill({0, int16_t(y), full.x1, int16_t(y)}, 75);
    }
    // Bounding box of the pixels of p holding colour.
    static Rect colour_bounds(const Pixels& p, int colour) {
        Rect b{-1, -1, -1, -1};
        for (int y = p.r.y0; y <= p.r.y1; ++y)
            for (int x = p.r.x0; x <= p.r.x1; ++x) {
                if (p.at(x, y) != colour) continue;
                if (b.x0 < 0) b = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
                b.x0 = std::min<int16_t>(b.x0, int16_t(x));
                b.x1 = std::max<int16_t>(b.x1, int16_t(x));
                b.y0 = std::min<int16_t>(b.y0, int16_t(y));
                b.y1 = std::max<int16_t>(b.y1, int16_t(y));
            }
        return b;
    }
};

// --- typing --------------------------------------------------------------------

struct EntryCase {
    const char* name;
    bool is_long;  // enter_long, else enter_int
    int32_t smallest, largest, initial;
    const char* script;
    int16_t result;
    int32_t value;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

const EntryCase ENTRY_CASES[] = {
    {"exponent", true, 0, 1000000, 5, "type 1e3\nkey Enter\n", 0, 1000},
    {"fraction_truncated", true, 0, 1000000, 5, "type 12.9\nkey Enter\n", 0, 12},
    {"negative_fraction_to_zero", true, -100, 100, 5, "type -0.5\nkey Enter\n", 0, 0},
    // Out of range: the field is cleared, the dialog stays; nothing is said.
    {"out_of_range_cleared", true, 0, 1000, 5, "type 1001\nkey Enter\ntype 7\nkey Enter\n", 0, 7},
    {"range_ends_allowed", true, 0, 1000, 5, "type 1000\nkey Enter\n", 0, 1000},
    {"int_out_of_range_cleared", false, 1, 16, 2, "type 17\nkey Enter\ntype 0\nkey Enter\ntype 16\nkey Enter\n", 0, 16},
    {"clear_character_127", false, -100, 100, 2, "type 45\nkey 0x0E7F\ntype 3\nkey Enter\n", 0, 3},
    {"backspace", false, -100, 200, 2, "type 123\nkey Backspace\nkey Enter\n", 0, 12},
    {"backspace_on_empty_field", false, -100, 100, 2, "key Backspace\ntype 7\nkey Enter\n", 0, 7},
    {"delete_and_left_erase_too", true, 0, 1000, 5, "type 991\nkey Delete\nkey Left\ntype 4\nkey Enter\n", 0, 94},
    {"click_as_enter", true, 0, 1000, 5, "type 42\nclick 5 5\n", 0, 42},
    // A click on a number out of range clears it and input goes on, as
    // Enter does (the button still down is no second Enter).
    {"click_out_of_range_cleared", true, 0, 1000, 5, "type 1001\nclick 5 5\ntype 7\nkey Enter\n", 0, 7},
    {"int_click_out_of_range_cleared", false, 1, 16, 2, "type 17\nclick 5 5\nkey Esc\n", 1, 2},
    {"click_on_empty_field", true, 0, 1000, 5, "click 5 5\n", 0, 5},
    {"enter_on_empty_field", false, 0, 100, 9, "key Enter\n", 0, 9},
    {"esc_cancels", true, 0, 1000, 5, "type 42\nkey Esc\n", 1, 5},
    {"esc_after_a_refusal", false, 0, 10, 3, "type 11\nkey Enter\ntype 4\nkey Esc\n", 1, 3},
    // enter_int takes a minus only as the first character; enter_long
    // anywhere (and the conversion stops at it).
    {"int_minus_after_digit_ignored", false, -100, 100, 2, "type 5-3\nkey Enter\n", 0, 53},
    {"int_minus_first", false, -100, 100, 2, "type -7\nkey Enter\n", 0, -7},
    {"long_minus_after_digit_stored", true, -100, 100, 2, "type 5-3\nkey Enter\n", 0, 5},
    {"int_six_characters", false, -32768, 32767, 2, "type 0000123\nkey Enter\n", 0, 12},
    {"long_eleven_characters", true, 0, 2147483647, 2, "type 000000000012\nkey Enter\n", 0, 1},
    {"int_takes_digits_only", false, -100, 100, 2, "type 1.e5a\nkey Enter\n", 0, 15},
    {"long_ignores_other_letters", true, 0, 100, 2, "type 1a2\nkey Enter\n", 0, 12},
    {"nothing_convertible_is_zero", true, -5, 5, 3, "type e\nkey Enter\n", 0, 0},
};

class Typing : public ValueEntry, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(Typing, StoresWhatWasTyped) {
    const EntryCase& c = GetParam();
    begin(c.script);
    const Pixels before = grab_screen();
    const long blocks = pc::far_outstanding();
    int16_t result = -1;
    int32_t value = c.initial;
    if (c.is_long) {
        result = enter_long(100, 200, 65, 76, 64, c.smallest, c.largest, "Value", &value);
    } else {
        int16_t v = static_cast<int16_t>(c.initial);
        result = enter_int(100, 200, 65, 76, 64, static_cast<int16_t>(c.smallest), static_cast<int16_t>(c.largest),
                           "Value", &v);
        value = v;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(grab_screen(), before);
    EXPECT_EQ(pc::far_outstanding(), blocks);
    EXPECT_EQ(key_peek(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Typing, ::testing::ValuesIn(ENTRY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the box -----------------------------------------------------------------------

// "Enter serial binning factor [2]: " is 33 characters; the box is 33 + 8
// cells wide and two high; the field starts on the line's last cell.
TEST_F(ValueEntry, PromptBoxOfThirtyThreeCharacters) {
    begin("key Esc\n");
    const Rect around{90, 140, 500, 190};
    int16_t v = 2;
    const Pixels shown = at_first_key_wait(
        around, [&] { enter_int(100, 150, 65, 76, 64, 1, 16, "Enter serial binning factor", &v); });
    const Rect box{100, 150, 100 + 41 * 8, 150 + 2 * 13};
    EXPECT_EQ(colour_bounds(shown, 65), box);
    // Apart from the field, the box is the text box of the prompt line.
    const int field_x = 100 + 33 * 8;
    Pixels in_box{box, {}};
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) in_box.bytes.push_back(shown.at(x, y));
    EXPECT_EQ(left_of(in_box, field_x), left_of(reference_box(box, "Enter serial binning factor [2]: "), field_x));
    // The cursor: black in the field's first cell, above the baseline
    // trunc(150 + 1.75 * 13 - 1) = 171; nothing black after it.
    Rect cursor{-1, -1, -1, -1};
    for (int y = box.y0 + 4; y <= box.y1 - 4; ++y)
        for (int x = field_x; x < box.x1 - 4; ++x)
            if (shown.at(x, y) == 64) {
                if (cursor.x0 < 0) cursor = {int16_t(x), int16_t(y), int16_t(x), int16_t(y)};
                cursor.x1 = std::max<int16_t>(cursor.x1, int16_t(x));
                cursor.y1 = std::max<int16_t>(cursor.y1, int16_t(y));
            }
    EXPECT_GE(cursor.x0, field_x);
    EXPECT_LT(cursor.x1, field_x + 8);
    EXPECT_LE(cursor.y1, 171);
    EXPECT_GE(cursor.y1, 171 - 3);
    EXPECT_EQ(v, 2);
}

// A box that would pass the screen's right edge is moved left to end there.
TEST_F(ValueEntry, BoxMovedLeftToEndAtTheScreenEdge) {
    begin("key Esc\n");
    int16_t v = 2;
    const Pixels shown =
        at_first_wait(full, [&] { enter_int(500, 150, 65, 76, 64, 1, 16, "Enter serial binning factor", &v); });
    EXPECT_EQ(colour_bounds(shown, 65), (Rect{639 - 41 * 8, 150, 639, 176}));
}

// Each key shows at once in the field; Backspace takes the last character
// off so that the field is as it was before that character was typed.
TEST_F(ValueEntry, FieldFollowsTheKeys) {
    begin("type 12\nkey Backspace\nkey Enter\n");
    // "Value [0]: " is 11 characters: the field from x = 100 + 11 * 8.
    const Rect field{188, 203, 286, 223};
    std::vector<Pixels> seen;
    const int hook = pc::add_poll_hook([&](pc::PollKind k) {
        if (k != pc::PollKind::keyboard) return;
        Pixels now = grab(field);
        if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
    });
    int32_t v = 0;
    EXPECT_EQ(enter_long(100, 200, 65, 76, 64, 0, 100, "Value", &v), 0);
    pc::remove_poll_hook(hook);
    EXPECT_EQ(v, 1);
    // The cursor alone, "1_", "12_", "1_" again, and the box gone.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3], seen[1]);
    EXPECT_NE(seen[2], seen[1]);
    EXPECT_NE(seen[1], seen[0]);
}

// --- exposure -------------------------------------------------------------------------

struct ExposureCase {
    const char* name;
    int32_t unit, exposure;
    const char* script;
    const char* line;  // the prompt line shown
    int16_t result;
    int32_t after;
};

void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

const ExposureCase EXPOSURE_CASES[] = {
    // Shown in whole units; stored back in every case, Esc too.
    {"minutes_esc", 60000, 150000, "key Esc\n", "Exposure time in minutes [2]: ", 1, 120000},
    {"seconds", 1000, 150000, "type 3\nkey Enter\n", "Exposure time in seconds [150]: ", 0, 3000},
    {"milliseconds", 1, 2500, "type 40\nkey Enter\n", "Exposure time in milliseconds [2500]: ", 0, 40},
    {"other_units_are_milliseconds", 10, 2500, "key Enter\n", "Exposure time in milliseconds [250]: ", 0, 2500},
    // Past 32 bits of milliseconds the exposure is held at the largest.
    {"held_at_the_largest", 60000, 0, "type 40000\nkey Enter\n", "Exposure time in minutes [0]: ", 0, 2147483647},
    {"unit_zero_taken_as_milliseconds", 0, 2500, "key Enter\n", "Exposure time in milliseconds [2500]: ", 0, 2500},
    {"negative_refused", 1, 2500, "type -4\nkey Enter\nkey Esc\n", "Exposure time in milliseconds [2500]: ", 1, 2500},
};

class Exposure : public ValueEntry, public ::testing::WithParamInterface<ExposureCase> {};

TEST_P(Exposure, TitleAndStoredValue) {
    const ExposureCase& c = GetParam();
    begin(c.script);
    const Pixels before = grab_screen();
    int32_t exposure = c.exposure;
    int16_t result = -1;
    const Pixels shown = at_first_wait(full, [&] { result = exposure_dialog(c.unit, &exposure); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(exposure, c.after);
    EXPECT_EQ(grab_screen(), before);

    // At (floor(639 * 0.17 + 0.5), floor(479 * 0.55 + 0.5)) = (109, 263).
    const int n = static_cast<int>(std::strlen(c.line));
    const Rect box{109, 263, int16_t(109 + (n + 13) * 8), 263 + 26};
    Pixels in_box{box, {}};
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x) in_box.bytes.push_back(shown.at(x, y));
    const int field_x = box.x0 + n * 8;
    EXPECT_EQ(left_of(in_box, field_x), left_of(reference_box(box, c.line), field_x));
    EXPECT_EQ(shown.at(box.x1, box.y1), 65);
    EXPECT_EQ(shown.at(box.x1 + 1, box.y1), before.at(box.x1 + 1, box.y1));
}

INSTANTIATE_TEST_SUITE_P(Units, Exposure, ::testing::ValuesIn(EXPOSURE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// No memory for the screen under the box: the memory box, then cancelled.
TEST_F(ValueEntry, NoMemoryCountsAsCancelled) {
    begin("key Enter\n");
    int32_t v = 5;
    pc::far_fail_nth(1);
    EXPECT_EQ(enter_long(100, 200, 65, 76, 64, 0, 100, "Value", &v), 1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(pixel(180, 227), 64);  // the memory box left black
}

}  // namespace
}  // namespace kvtest
