// The stroke data itself: every glyph is a well-formed list of pairs that
// ends, its points lie on the design box, codes without strokes share the
// one empty glyph, and the font keeps to its size.
#include <gtest/gtest.h>

#include <set>

#include "graphics/font.h"

namespace {

// Number of pairs of the glyph at offset, its end pair included; 0 when the
// list is malformed or runs past the data.
int glyph_pairs(uint16_t offset, std::string& fault) {
    for (int n = 1; offset + 2 * n <= font_strokes_size; ++n) {
        const uint8_t gx = font_strokes[offset + 2 * n - 2];
        const uint8_t gy = font_strokes[offset + 2 * n - 1];
        if (gx == GLYPH_END || gx == GLYPH_LIFT) {
            if (gy != 0) {
                fault = "marker with second byte " + std::to_string(gy);
                return 0;
            }
            if (gx == GLYPH_END) return n;
        } else if (gx > 252) {
            fault = "point with gx " + std::to_string(gx);
            return 0;
        }
    }
    fault = "no end pair";
    return 0;
}

TEST(GlyphData, EveryGlyphIsWellFormed) {
    for (int code = 0; code < 256; ++code) {
        std::string fault;
        EXPECT_GT(glyph_pairs(font_glyphs[code], fault), 0) << "code " << code << ": " << fault;
    }
}

TEST(GlyphData, CodesWithoutStrokesShareTheEmptyGlyph) {
    std::set<int> drawn = {24, 25, 26, 27, 128, 135, 139, 155, 246, 248, 253};
    for (int c = 33; c <= 126; ++c) drawn.insert(c);
    const uint16_t empty = font_glyphs[32];
    EXPECT_EQ(font_strokes[empty], GLYPH_END);
    std::set<uint16_t> offsets;
    for (int code = 0; code < 256; ++code) {
        if (drawn.count(code)) {
            offsets.insert(font_glyphs[code]);
            EXPECT_NE(font_strokes[font_glyphs[code]], GLYPH_END) << "code " << code;
        } else {
            EXPECT_EQ(font_glyphs[code], empty) << "code " << code;
        }
    }
    EXPECT_EQ(offsets.size(), drawn.size()) << "each drawn code has its own glyph";
}

TEST(GlyphData, SizeAndLongestGlyph) {
    EXPECT_LE(font_strokes_size, 2560);
    int longest = 0;
    for (int code = 0; code < 256; ++code) {
        std::string fault;
        longest = std::max(longest, glyph_pairs(font_glyphs[code], fault));
    }
    EXPECT_LE(longest, 58);
}

}  // namespace
