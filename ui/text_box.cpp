// Framed text boxes.
#include "ui/text_box.h"

#include "graphics/font.h"
#include "graphics/video.h"

void draw_text_box(const Rect& r, SavedArea area, const char* text, int16_t frame_colour,
                   int16_t fill_colour, int16_t text_colour) {
    save_area(r, area);
    paint_text_box(r, text, frame_colour, fill_colour, text_colour);
}

void paint_text_box(const Rect& r, const char* text, int16_t frame_colour, int16_t fill_colour,
                    int16_t text_colour) {
    // The caller's cell, the standard one wherever the program opens a box;
    // it is left as it was (docs/BEHAVIOUR.md, Mends).
    const int cw = char_width(), ch = char_height();

    set_write_mode(WRITE_REPLACE);
    fill_rect_in(r, fill_colour);
    set_color(frame_colour);
    frame_rect(r);
    frame_rect({static_cast<int16_t>(r.x0 + cw / 2), static_cast<int16_t>(r.y0 + ch / 4),
                static_cast<int16_t>(r.x1 - cw / 2), static_cast<int16_t>(r.y1 - ch / 4)});

    int lines = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\r') ++lines;
    // The caller's text is left as it is (see docs/BEHAVIOUR.md, Mends).
    int baseline = r.y0 + (r.y1 - r.y0 - lines * ch) / 2 + ch;
    set_color(text_colour);
    for (const char* p = text;; ++p) {
        move_to(static_cast<int16_t>(r.x0 + cw), static_cast<int16_t>(baseline));
        for (; *p && *p != '\r'; ++p) draw_char(static_cast<uint8_t>(*p));
        if (!*p) break;
        baseline += ch;
    }
}
