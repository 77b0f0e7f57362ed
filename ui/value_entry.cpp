// The value entry dialogs: the prompt with the current value in a framed
// box, a field of at most 6 or 11 characters with an underscore cursor,
// and the number checked against its limits when Enter is pressed.
#include "ui/value_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/font.h"
#include "graphics/video.h"
#include "input/input.h"
#include "ui/saved_area.h"
#include "ui/text_box.h"
#include "ui/wait.h"

namespace {

constexpr uint16_t KEY_CLEAR_FIELD = 127;  // the DEL character (Ctrl-Backspace)

struct Field {
    int16_t x, baseline;
    int16_t field_colour, text_colour;
    char text[12];  // always NUL-terminated
    int count;
};

// Paints the typed text over in the field colour and puts the cursor at the
// field's start.
void clear_field(Field& f) {
    set_color(f.field_colour);
    move_to(f.x, f.baseline);
    draw_text(f.text);
    f.text[0] = 0;
    f.count = 0;
    set_color(f.text_colour);
    move_to(f.x, f.baseline);
    draw_char('_');
}

// The next key code; a mouse button held down counts as Enter.
uint16_t next_key() {
    for (;;) {
        if (key_peek()) return key_read();
        if (buttons_held() != 0) return KEY_ENTER;
    }
}

struct Kind {
    int extra_cells;  // box width beyond the prompt line, in cells
    int longest;      // characters the field takes
    bool real;        // '.', 'e', 'E' and '-' anywhere; else '-' only first
};

bool takes(const Kind& kind, uint16_t key, int count) {
    if (key >= '0' && key <= '9') return true;
    if (key == '-') return kind.real || count == 0;
    return kind.real && (key == '.' || key == 'e' || key == 'E');
}

// Runs the dialog over prompt line `line`. Returns 1 when cancelled; else 0
// with typed telling whether a number in range was entered.
int16_t run_entry(int16_t x, int16_t y, int16_t frame_colour, int16_t field_colour, int16_t text_colour,
                  double smallest, double largest, const char* line, const Kind& kind, bool* typed,
                  double* number) {
    const int cw = char_width(), ch = char_height();
    const int length = static_cast<int>(std::strlen(line));
    const int32_t width = static_cast<int32_t>(length + kind.extra_cells) * cw;
    int32_t left = x;
    if (left + width > max_x()) left = std::max<int32_t>(0, left - (left + width - max_x()));
    const Rect box{static_cast<int16_t>(left), y, static_cast<int16_t>(std::min<int32_t>(left + width, INT16_MAX)),
                   static_cast<int16_t>(std::min<int32_t>(y + 2 * ch, INT16_MAX))};

    SavedArea area = alloc_saved_area(box, field_colour);
    if (!area) return 1;  // the memory failure box has been shown
    draw_text_box(box, area, line, frame_colour, field_colour, text_colour);
    wait_buttons_up();

    Field f{static_cast<int16_t>(box.x0 + length * cw), static_cast<int16_t>(std::trunc(y + 1.75 * ch - 1)),
            field_colour, text_colour, {}, 0};
    clear_field(f);

    uint16_t key = 0;
    double value = 0;
    for (;;) {
        key = next_key();
        if (takes(kind, key, f.count)) {
            if (f.count < kind.longest) {
                erase_char_left('_', f.baseline, field_colour, text_colour);
                f.text[f.count++] = static_cast<char>(key);
                f.text[f.count] = 0;
                draw_char(static_cast<uint8_t>(key));
                draw_char('_');
            }
        } else if (key == KEY_BACKSPACE || key == KEY_DELETE || key == KEY_LEFT) {
            if (f.count > 0) {
                erase_char_left('_', f.baseline, field_colour, text_colour);
                erase_char_left(static_cast<uint8_t>(f.text[--f.count]), f.baseline, field_colour, text_colour);
                f.text[f.count] = 0;
                draw_char('_');
            }
        } else if (key == KEY_CLEAR_FIELD) {
            erase_char_left('_', f.baseline, field_colour, text_colour);
            clear_field(f);
        } else if (key == KEY_ENTER || key == KEY_ESC) {
            erase_char_left('_', f.baseline, field_colour, text_colour);
            value = std::strtod(f.text, nullptr);  // nothing convertible gives 0
            // A number out of range: the field is cleared and input goes on;
            // the button of a click that entered it is let go of first, or
            // it would enter the empty field at once (docs/BEHAVIOUR.md).
            if (key == KEY_ENTER && f.count > 0 && !(value >= smallest && value <= largest)) {
                clear_field(f);
                wait_buttons_up();
                continue;
            }
            break;
        }
    }

    wait_buttons_up();
    while (key_peek()) key_read();
    restore_area(box, area);
    free_saved_area(area, box);
    if (key == KEY_ESC) return 1;
    *typed = f.count > 0;
    *number = std::trunc(value);
    return 0;
}

}  // namespace

void erase_char_left(uint8_t character, int16_t y, int16_t field_colour, int16_t text_colour) {
    const int16_t cw = char_width();
    set_color(field_colour);
    move_to(static_cast<int16_t>(current_x() - cw), y);
    draw_char(character);
    move_to(static_cast<int16_t>(current_x() - cw), y);
    set_color(text_colour);
}

int16_t enter_long(int16_t x, int16_t y, int16_t frame_colour, int16_t field_colour, int16_t text_colour,
                   int32_t smallest, int32_t largest, const char* prompt, int32_t* value) {
    char line[100];
    std::snprintf(line, sizeof line, "%s [%ld]: ", prompt, static_cast<long>(*value));
    bool typed = false;
    double number = 0;
    const int16_t r = run_entry(x, y, frame_colour, field_colour, text_colour, smallest, largest, line,
                                Kind{13, 11, true}, &typed, &number);
    if (r == 0 && typed) *value = static_cast<int32_t>(number);
    return r;
}

int16_t enter_int(int16_t x, int16_t y, int16_t frame_colour, int16_t field_colour, int16_t text_colour,
                  int16_t smallest, int16_t largest, const char* prompt, int16_t* value) {
    char line[100];
    std::snprintf(line, sizeof line, "%s [%d]: ", prompt, *value);
    bool typed = false;
    double number = 0;
    const int16_t r = run_entry(x, y, frame_colour, field_colour, text_colour, smallest, largest, line,
                                Kind{8, 6, false}, &typed, &number);
    if (r == 0 && typed) *value = static_cast<int16_t>(number);
    return r;
}

int16_t exposure_dialog(int32_t unit, int32_t* exposure) {
    // A unit below 1 ms would divide by zero or turn the sign: milliseconds
    // then (docs/BEHAVIOUR.md, "Mends").
    if (unit < 1) unit = 1;
    int32_t v = *exposure / unit;
    const char* word = unit == 60000 ? "minutes" : unit == 1000 ? "seconds" : "milliseconds";
    char title[40];
    std::snprintf(title, sizeof title, "Exposure time in %s", word);
    const int16_t r = enter_long(static_cast<int16_t>(std::floor(max_x() * 0.17 + 0.5)),
                                 static_cast<int16_t>(std::floor(max_y() * 0.55 + 0.5)), 65, 76, 64, 0,
                                 2147483647, title, &v);
    // Stored back in every case, so a cancelled dialog rounds the exposure
    // down to whole units; a product past 32 bits is held at the largest
    // exposure (docs/BEHAVIOUR.md).
    const int64_t ms = static_cast<int64_t>(v) * unit;
    *exposure = static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
    return r;
}
