// Text on the Tseng 640 x 480 screen: where the strokes of a character land
// in its cell, the advance, which codes draw and which stay empty, the
// degree ring, and text drawn twice in XOR mode.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "tests/support/machine_test.h"

namespace kvtest {
namespace {

using Pixel = std::pair<int, int>;  // x, y

// Codes that have strokes: the printable ASCII characters, the four arrows
// and the seven signs.
std::set<int> codes_with_glyphs() {
    std::set<int> codes = {24, 25, 26, 27, 128, 135, 139, 155, 246, 248, 253};
    for (int c = 33; c <= 126; ++c) codes.insert(c);
    return codes;
}

class Font : public MachineTest {
protected:
    void SetUp() override {
        graphics_reset();
        power(pc::PIECE_VIDEO);
        detect_adapter();
        install_tseng_640();
        set_graphics(1);
        set_write_mode(WRITE_REPLACE);
        set_color(72);
        set_char_size(8, 13);
    }
    void TearDown() override {
        graphics_reset();
        MachineTest::TearDown();
    }

    // The pixels of columns x0..x1, rows y0..y1, row after row.
    static std::vector<uint8_t> grab(int x0, int y0, int x1, int y1) {
        std::vector<uint8_t> px;
        std::vector<uint8_t> row(size_t(x1 - x0 + 1));
        for (int y = y0; y <= y1; ++y) {
            read_row(int16_t(x0), int16_t(y), int16_t(row.size()), row.data());
            px.insert(px.end(), row.begin(), row.end());
        }
        return px;
    }

    // The pixels in the area that are not background (0).
    static std::vector<Pixel> lit(int x0, int y0, int x1, int y1) {
        std::vector<uint8_t> px = grab(x0, y0, x1, y1);
        std::vector<Pixel> out;
        const int w = x1 - x0 + 1;
        for (size_t i = 0; i < px.size(); ++i)
            if (px[i] != 0) out.emplace_back(x0 + int(i) % w, y0 + int(i) / w);
        return out;
    }

    static void clear(int x0, int y0, int x1, int y1) {
        fill_rect_in(Rect{int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)}, 0);
    }
};

struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

Box bounds(const std::vector<Pixel>& px) {
    Box b{9999, 9999, -1, -1};
    for (auto [x, y] : px) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

TEST_F(Font, LettersAandBAtTheStandardCell) {
    move_to(100, 200);
    draw_text("AB");
    EXPECT_EQ(current_x(), 116);
    EXPECT_EQ(current_y(), 200);

    // The A's cell is columns 100..107, rows 188..200.
    std::vector<Pixel> a = lit(100, 188, 107, 200);
    EXPECT_EQ(bounds(a), (Box{100, 189, 106, 198}));
    EXPECT_EQ(lit(100, 189, 107, 189), (std::vector<Pixel>{{103, 189}})) << "apex";
    std::vector<Pixel> bar = lit(101, 195, 105, 195);
    EXPECT_EQ(bar.size(), 5u) << "bar from (101, 195) to (105, 195)";

    // The B keeps to its own cell, so nothing lies between or around them.
    std::vector<Pixel> b = lit(108, 188, 115, 200);
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(bounds(b).x0, 108);
    EXPECT_EQ(lit(90, 180, 125, 210).size(), a.size() + b.size());
    for (uint8_t v : grab(100, 188, 115, 200)) EXPECT_TRUE(v == 0 || v == 72) << "colour " << int(v);
}

TEST_F(Font, CodesWithoutStrokesOnlyAdvance) {
    for (uint8_t code : {uint8_t{32}, uint8_t{200}}) {
        move_to(100, 200);
        draw_char(code);
        EXPECT_EQ(current_x(), 108) << int(code);
        EXPECT_EQ(current_y(), 200) << int(code);
        EXPECT_TRUE(lit(90, 180, 125, 210).empty()) << int(code);
    }
}

TEST_F(Font, DigitOneInTheLargeCell) {
    set_char_size(12, 16);
    move_to(300, 300);
    draw_char('1');
    EXPECT_EQ(current_x(), 312);
    Box b = bounds(lit(290, 280, 320, 310));
    EXPECT_EQ(b.y0, 300 - 14);
    EXPECT_EQ(b.y1, 300 - 3);
}

// With the largest cell the products gx x W and gy x H come close to the
// 16-bit limit and must still be exact: the dash from (12, 144) to (228, 144).
TEST_F(Font, LargestCellScalesExactly) {
    set_char_size(129, 129);
    move_to(10, 300);
    draw_char('-');
    EXPECT_EQ(current_x(), 10 + 129);
    EXPECT_EQ(bounds(lit(0, 150, 160, 310)), (Box{10 + 6, 300 - 72, 10 + 114, 300 - 72}));
}

// The degree sign is a ring: some pixel inside it cannot be reached from
// outside without crossing it, and it lies in the upper third of the cell.
TEST_F(Font, DegreeSignIsAClosedRingInTheUpperThird) {
    for (auto [w, h] : {std::pair{8, 13}, std::pair{12, 16}, std::pair{24, 39}}) {
        clear(0, 0, 100, 100);
        set_char_size(int16_t(w), int16_t(h));
        const int x = 20, y = 80;
        move_to(x, y);
        draw_char(248);
        std::vector<Pixel> ring = lit(0, 0, 100, 100);
        ASSERT_FALSE(ring.empty());
        Box b = bounds(ring);
        EXPECT_GE(b.y0, y - (h - 1)) << w << " x " << h;
        EXPECT_LE(b.y1, y - 168 * (h - 1) / 255) << w << " x " << h;

        // Flood the unlit pixels from a corner of the box around the ring.
        const int x0 = b.x0 - 1, y0 = b.y0 - 1, cols = b.x1 - b.x0 + 3, rows = b.y1 - b.y0 + 3;
        std::vector<uint8_t> px = grab(x0, y0, x0 + cols - 1, y0 + rows - 1);
        std::vector<Pixel> todo = {{0, 0}};
        px[0] = 2;
        while (!todo.empty()) {
            auto [cx, cy] = todo.back();
            todo.pop_back();
            for (auto [dx, dy] : {Pixel{1, 0}, Pixel{-1, 0}, Pixel{0, 1}, Pixel{0, -1}}) {
                int nx = cx + dx, ny = cy + dy;
                if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
                uint8_t& p = px[size_t(ny * cols + nx)];
                if (p == 0) {
                    p = 2;
                    todo.emplace_back(nx, ny);
                }
            }
        }
        EXPECT_NE(std::count(px.begin(), px.end(), uint8_t{0}), 0) << w << " x " << h << ": ring is open";
    }
}

TEST_F(Font, TextDrawnTwiceInXorRestoresTheScreen) {
    // Something under the text: stripes of UI colours and greys, and text.
    for (int i = 0; i < 12; ++i)
        fill_rect_in(Rect{int16_t(40 + i * 20), 170, int16_t(59 + i * 20), 230}, int16_t(i * 7 % 77));
    move_to(50, 210);
    draw_text("Exposure: 1.50 s");
    const std::vector<uint8_t> before = grab(30, 160, 300, 240);

    set_write_mode(WRITE_XOR);
    set_color(128);
    for (int16_t size : {13, 39}) {
        set_char_size(size == 13 ? 8 : 24, size);
        const char* text = "Ser Offset: 120 {x}, 25\xF8";
        move_to(44, 205);
        draw_text(text);
        const int16_t end_x = current_x();
        EXPECT_NE(grab(30, 160, 300, 240), before);
        move_to(44, 205);
        draw_text(text);
        EXPECT_EQ(current_x(), end_x);
        EXPECT_EQ(grab(30, 160, 300, 240), before) << "cell height " << size;
    }
}

// Each code at three cell sizes: the glyphs draw inside their own cell and
// nowhere else, every other code draws nothing, and all advance one cell.
class EveryCode : public Font, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(EveryCode, DrawsInsideItsCellOrNothing) {
    const auto [w, h] = GetParam();
    set_char_size(int16_t(w), int16_t(h));
    const std::set<int> with_glyph = codes_with_glyphs();
    const int x = 200, y = 200;
    for (int code = 0; code < 256; ++code) {
        clear(x - w, y - 2 * h, x + 2 * w, y + h);
        move_to(x, y);
        draw_char(uint8_t(code));
        EXPECT_EQ(current_x(), x + w) << code;
        EXPECT_EQ(current_y(), y) << code;
        std::vector<Pixel> all = lit(x - w, y - 2 * h, x + 2 * w, y + h);
        if (!with_glyph.count(code)) {
            EXPECT_TRUE(all.empty()) << "code " << code << " draws";
            continue;
        }
        ASSERT_FALSE(all.empty()) << "code " << code << " draws nothing";
        Box b = bounds(all);
        EXPECT_TRUE(b.x0 >= x && b.x1 <= x + w - 1 && b.y0 >= y - (h - 1) && b.y1 <= y)
            << "code " << code << " draws at " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, EveryCode,
                         ::testing::Values(std::pair{8, 13}, std::pair{12, 16}, std::pair{24, 39}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace kvtest
