// Test support for the image display: a machine with EMS, the adapter at
// 640 x 480 and the keyboard, and frames of 16-bit values put into EMS
// handles as a capture leaves them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ems/ems.h"
#include "graphics/draw.h"
#include "graphics/video.h"
#include "input/input.h"
#include "pc/events.h"
#include "pc/machine.h"
#include "tests/support/machine_test.h"

namespace kvtest {

class ImageTest : public MachineTest {
protected:
    void SetUp() override {
        ems_layer_reset();
        graphics_reset();
        input_reset();
        power(pc::PIECE_EMS | pc::PIECE_VIDEO | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK);
        install_tseng_640();
        set_graphics(1);
    }
    void TearDown() override {
        ems_cache_flush();
        for (uint16_t h : handles) ems_free(h);
        ems_layer_reset();
        graphics_reset();
        input_reset();
        MachineTest::TearDown();
    }

    // A frame of rows x columns values value(column, row), row after row.
    uint16_t frame(int columns, int rows, const std::function<uint16_t(int, int)>& value) {
        const uint32_t bytes = static_cast<uint32_t>(columns) * rows * 2;
        uint16_t h = ems_alloc(bytes);
        EXPECT_NE(h, 0);
        handles.push_back(h);
        std::vector<uint16_t> row(static_cast<size_t>(columns));
        EXPECT_EQ(ems_seek(h, 0), 0);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) row[c] = value(c, r);
            EXPECT_EQ(ems_write(h, row.data(), static_cast<uint16_t>(columns * 2)), columns * 2);
        }
        ems_forget();
        return h;
    }

    uint8_t pixel(int x, int y) const {
        uint8_t v = 0;
        read_row(static_cast<int16_t>(x), static_cast<int16_t>(y), 1, &v);
        return v;
    }
    std::vector<uint8_t> row_of(int x, int y, int count) const {
        std::vector<uint8_t> v(static_cast<size_t>(count));
        read_row(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(count), v.data());
        return v;
    }
    std::vector<uint8_t> column_of(int x, int y, int count) const {
        std::vector<uint8_t> v;
        for (int i = 0; i < count; ++i) v.push_back(pixel(x, y + i));
        return v;
    }
    void paint(int colour) const { fill_rect_in({0, 0, max_x(), max_y()}, static_cast<int16_t>(colour)); }

    std::vector<uint16_t> handles;
};

}  // namespace kvtest
