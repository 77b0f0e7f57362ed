// draw_image: a rectangle of a frame in EMS into a screen rectangle, by
// nearest-neighbour decimation or replication, in grey levels 0..63.
//
// One screen line at a time (a screen row, or a screen column when the
// picture is transposed): a source row is fetched once however many lines
// show it, turned into grey levels through the index table (source
// position of each buffer position, flips already applied) and written in
// one block transfer; the columns of a transposed picture are gathered and
// go to the screen as rows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ems/ems.h"
#include "image/display.h"
#include "input/input.h"
#include "pc/pc.h"

namespace {

constexpr int32_t GREY_ENTRIES = 32768;  // one per value / 2
constexpr int32_t GREY_MAX = 63;
// ems_record serves records of at most one page: 8192 values of 16 bits.
constexpr int32_t LONGEST_ROW = 8192;
// The most a band of transposed columns takes (ColumnBand).
constexpr int32_t BAND_BYTES = 1048576;

struct Span {
    int32_t start, extent;
};

Span span_of(int16_t a, int16_t b) {
    return {std::min(a, b), std::abs(static_cast<int32_t>(a) - b) + 1};
}

// The scaling recurrence: screen position k of D shows source index
// s0 + max(0, ceil((k * S - 2 * half) / D)), for reduction and enlargement;
// at equal sizes the first line shows twice (docs/BEHAVIOUR.md).
struct Scaling {
    int32_t index, error, S, D, half;
    Scaling(int32_t s0, int32_t s, int32_t d)
        : index(s0), error(0), S(s), D(d), half(static_cast<int32_t>((d + 1) * 0.5)) {
        error = -half;
    }
    // Moves to the next screen position; true when the source index moved.
    bool step() {
        bool moved = false;
        error += S;
        while (error > half) {
            error -= D;
            ++index;
            moved = true;
        }
        return moved;
    }
};

enum class Polarity { normal, inverted, threshold };

// The display range as the grey conversion needs it.
struct Range {
    Polarity polarity;
    int32_t low, high;
    uint32_t range;
    float scale;

    Range(int32_t lo, int32_t hi) : low(lo), high(hi) {
        if (hi > lo) {
            polarity = Polarity::normal;
            range = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
        } else if (hi < lo) {
            polarity = Polarity::inverted;
            range = static_cast<uint32_t>(lo) - static_cast<uint32_t>(hi);
        } else {
            // low = high: a plain threshold, the value itself white
            // (docs/BEHAVIOUR.md, "Kept on purpose").
            polarity = Polarity::threshold;
            range = 1;
        }
        scale = polarity == Polarity::threshold ? 1.0f : 63.0f / static_cast<float>(range);
    }

    uint8_t grey(uint16_t v) const {
        // The distance from low is taken in 64 bits: from a low below
        // -2147418112 it passes 32 bits (docs/BEHAVIOUR.md, "Mends").
        const int64_t value = v;
        switch (polarity) {
            case Polarity::normal:
                if (value < low) return 0;
                if (value > high) return GREY_MAX;
                return static_cast<uint8_t>(static_cast<float>(value - low) * scale);
            case Polarity::inverted:
                if (value < high) return GREY_MAX;
                if (value > low) return 0;
                return static_cast<uint8_t>(static_cast<float>(low - value) * scale);
            case Polarity::threshold:
                break;
        }
        return value < low ? 0 : GREY_MAX;
    }

    // The grey level of each value / 2. Bounds outside the table only limit
    // which entries are set to 0 or 63.
    void fill(uint8_t* table) const {
        const int64_t lo2 = low >> 1, hi2 = high >> 1;
        const int64_t span = std::llabs(hi2 - lo2);
        const float twice = 2.0f * scale;
        for (int32_t j = 0; j < GREY_ENTRIES; ++j) {
            int64_t steps;
            if (polarity == Polarity::normal) {
                if (j <= lo2) { table[j] = 0; continue; }
                if (j >= hi2) { table[j] = GREY_MAX; continue; }
                steps = j - lo2;
            } else if (polarity == Polarity::inverted) {
                if (j <= hi2) { table[j] = GREY_MAX; continue; }
                if (j >= lo2) { table[j] = 0; continue; }
                steps = lo2 - j;
            } else {
                table[j] = j < lo2 ? 0 : GREY_MAX;
                continue;
            }
            table[j] = static_cast<uint8_t>(span > 32 ? static_cast<int32_t>(static_cast<float>(steps) * twice)
                                                      : steps * GREY_MAX / span);
        }
    }
};

// Screen columns of a transposed picture gathered side by side and written
// as rows. Video memory is reached through a 64 KB window that moves at
// every 64 KB a write passes (every 64 rows at 1024 bytes a row): written
// one by one, the columns of a 768-row picture move it 13 times each; a
// band of columns written as rows moves it that often for the whole band,
// and bands go top down and bottom up in turn, so each starts where the
// window was left. A band holds the columns of at most ROWS source rows:
// the picture still grows on the screen as it is drawn, as a person (or an
// input script) waiting for a still screen expects. The columns are turned
// into rows BLOCK rows at a time, within the cache.
struct ColumnBand {
    static constexpr int32_t ROWS = 32, BLOCK = 16;
    uint8_t* columns = nullptr;  // width columns of height bytes
    uint8_t* rows = nullptr;     // BLOCK rows of width bytes
    int32_t width = 0, height = 0, top = 0;
    bool leftward = false;       // the columns come right to left (flipped)
    int32_t count = 0;           // columns gathered
    int32_t fetched = 0;         // source rows they show
    int32_t first_x = 0;         // screen x of the first one
    bool upward = false;

    // Columns come at consecutive x; a gap is closed with flush first.
    void add(int32_t x, const uint8_t* line) {
        if (count == width) flush();
        if (count == 0) first_x = x;
        std::memcpy(columns + static_cast<std::size_t>(count) * height, line, static_cast<std::size_t>(height));
        ++count;
    }
    void flush() {
        const int32_t left = leftward ? first_x - (count - 1) : first_x;
        const int32_t blocks = count > 0 ? (height + BLOCK - 1) / BLOCK : 0;
        for (int32_t n = 0; n < blocks; ++n) {
            const int32_t y0 = (upward ? blocks - 1 - n : n) * BLOCK, h = std::min(BLOCK, height - y0);
            for (int32_t j = 0; j < count; ++j) {
                const uint8_t* from = columns + static_cast<std::size_t>(j) * height + y0;
                const int32_t at = leftward ? count - 1 - j : j;
                for (int32_t i = 0; i < h; ++i) rows[i * width + at] = from[i];
            }
            for (int32_t r = 0; r < h; ++r) {
                const int32_t i = upward ? h - 1 - r : r;
                write_row(static_cast<int16_t>(left), static_cast<int16_t>(top + y0 + i), static_cast<int16_t>(count),
                          rows + i * width);
            }
        }
        if (count > 0) upward = !upward;
        count = 0;
        fetched = 0;
    }
};

// The working storage of one call, released on every way out.
struct Work {
    uint16_t* index = nullptr;
    uint8_t* line = nullptr;
    uint8_t* grey = nullptr;
    ColumnBand band;
    ~Work() {
        pc::far_free(band.rows);
        pc::far_free(band.columns);
        pc::far_free(grey);
        pc::far_free(line);
        pc::far_free(index);
    }
};

}  // namespace

int16_t draw_image(uint16_t handle, const Rect& source, const Rect& dest, int16_t row_length, int32_t low,
                   int32_t high, int16_t flip_x, int16_t flip_y, int16_t swap, int16_t pixel_type) {
    (void)pixel_type;  // always unsigned 16-bit values
    const Span sx = span_of(source.x0, source.x1), sy = span_of(source.y0, source.y1);
    const Span dx = span_of(dest.x0, dest.x1), dy = span_of(dest.y0, dest.y1);
    const Range range(low, high);

    // Along a screen line the source runs along a stored row; across the
    // lines it counts rows. Flips act in screen space.
    const Span along_src = swap ? sy : sx, across_src = swap ? sx : sy;
    const int32_t along = swap ? dy.extent : dx.extent, across = swap ? dx.extent : dy.extent;
    const bool flip_along = swap ? flip_y : flip_x, flip_across = swap ? flip_x : flip_y;

    {
        Work work;
        work.index = static_cast<uint16_t*>(pc::far_alloc(static_cast<std::size_t>(along) * 2));
        work.line = static_cast<uint8_t*>(pc::far_alloc(static_cast<std::size_t>(along)));
        if (!work.index || !work.line) return IMAGE_NO_MEMORY;
        const uint64_t pixels = static_cast<uint64_t>(sx.extent) * static_cast<uint64_t>(sy.extent);
        if (range.range < pixels) {
            work.grey = static_cast<uint8_t*>(pc::far_alloc(GREY_ENTRIES));
            if (!work.grey) return IMAGE_NO_MEMORY;
            range.fill(work.grey);
        }

        // A source position outside the row would be read from beyond it:
        // it is held at the row's nearest end (docs/BEHAVIOUR.md, "Mends").
        const bool rows_fetchable = row_length >= 1 && row_length <= LONGEST_ROW;
        const int32_t last_in_row = std::max<int32_t>(row_length, 1) - 1;
        Scaling pos(along_src.start, along_src.extent, along);
        for (int32_t k = 0; k < along; ++k, pos.step()) {
            const int32_t b = flip_along ? along - 1 - k : k;
            work.index[b] = static_cast<uint16_t>(std::clamp(pos.index, int32_t{0}, last_in_row));
        }

        // The band is a saving, not a need: without memory for it the
        // columns go one by one.
        ColumnBand& band = work.band;
        if (swap) {
            // A source row shows on at most ceil(D / S) + 1 screen lines.
            const int32_t per_row = (across + across_src.extent - 1) / across_src.extent + 1;
            band.width = std::min<int32_t>({across, ColumnBand::ROWS * per_row, BAND_BYTES / along, INT16_MAX});
            if (band.width > 1) {
                band.columns = static_cast<uint8_t*>(pc::far_alloc(static_cast<std::size_t>(band.width) * along));
                band.rows = static_cast<uint8_t*>(pc::far_alloc(static_cast<std::size_t>(band.width) * ColumnBand::BLOCK));
                if (!band.columns || !band.rows) {
                    pc::far_free(band.rows);
                    pc::far_free(band.columns);
                    band.rows = band.columns = nullptr;
                }
            }
            band.height = along;
            band.top = dy.start;
            band.leftward = flip_across;
        }

        Scaling row(across_src.start, across_src.extent, across);
        bool fetch = true, have_row = false;
        for (int32_t k = 0; k < across; ++k) {
            if (fetch) {
                fetch = false;
                if (band.fetched == ColumnBand::ROWS) band.flush();
                if (key_peek()) break;
                // A row the record cache cannot deliver leaves its screen
                // lines as they were (docs/BEHAVIOUR.md).
                const uint16_t* values = nullptr;
                if (rows_fetchable && row.index >= 0 && row.index <= INT16_MAX)
                    values = static_cast<const uint16_t*>(
                        ems_record(handle, static_cast<int16_t>(row.index), row_length, 2));
                have_row = values != nullptr;
                if (!have_row) {
                    band.flush();  // the band's columns stay side by side
                } else {
                    ++band.fetched;
                    if (work.grey)
                        for (int32_t i = 0; i < along; ++i) work.line[i] = work.grey[values[work.index[i]] >> 1];
                    else
                        for (int32_t i = 0; i < along; ++i) work.line[i] = range.grey(values[work.index[i]]);
                }
            }
            if (have_row) {
                const int32_t at = flip_across ? across - 1 - k : k;
                if (band.columns)
                    band.add(dx.start + at, work.line);
                else if (swap)
                    write_column(static_cast<int16_t>(dx.start + at), static_cast<int16_t>(dy.start),
                                 static_cast<int16_t>(along), work.line);
                else
                    write_row(static_cast<int16_t>(dx.start), static_cast<int16_t>(dy.start + at),
                              static_cast<int16_t>(along), work.line);
            }
            if (row.step()) fetch = true;
        }
        // Also after a stop: every column reached is shown.
        if (band.columns) band.flush();
    }

    uint16_t last = 0;
    while (key_peek()) last = key_read();
    return static_cast<int16_t>(last);
}
