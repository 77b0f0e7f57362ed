// The simulated CCD of the KV310: an image area of width x height pixels,
// a serial register of prescan + width + postscan pixels with its output
// amplifier, and the A/D converter.
//
// Charge is kept in electrons as its expected value; the counting (shot)
// noise of light and dark charge and the read noise are drawn once per
// digitised value, from the variance the summed pixels carry, so binning
// sums charge and adds read noise once per binned pixel. An image pixel
// holds at most FULL_WELL electrons, its counting noise included (a full
// pixel adds none): the well is a ceiling, and only the read noise of the
// output scatters a value above it; the A/D converter clips at its data
// bit count.
//
// Lines are counted from the serial register: line 0 is the first read
// out. The line counter (which line leaves the image area next) starts
// again at every frame start: a list start, the end of an exposure, a
// frame transfer, and a shift of the whole height.
//
// Frame transfer: while frame-transfer words run, the half of the lines
// nearest the serial register (lines 0 .. height/2 - 1) is the masked
// storage area and gets no light; parked, only the storage area is
// clocked and the image half keeps its charge.
//
// The ramp scene is the test pattern: the pixel at image column s of line
// p holds (s + p) x the electrons of one A/D unit, whatever the exposure,
// so with bias, noise and dark at 0 it digitises to exactly s + p.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/kv310/noise.h"
#include "pc/kv310/scene.h"
#include "pc/settings.h"

namespace pc::kv310 {

constexpr double FULL_WELL = 100000;  // electrons an image pixel holds
constexpr double HIGH_GAIN = 4;       // high gain gives 4 x the A/D units per electron

// The CCD pixels one digitised value summed: serial columns from the first
// prescan pixel (col0 .. col0 + cols - 1, beyond the line: none) of lines
// line0 .. line1.
struct Origin {
    int col0 = 0, cols = 0;
    int line0 = 0, line1 = -1;
};

class Sensor {
public:
    // Times are machine time in nanoseconds.
    void setup(const CcdSettings& ccd, Scene scene, uint64_t t);
    int width() const { return w_; }
    int height() const { return h_; }
    int line_length() const { return len_; }
    int next_line() const { return line_; }

    void set_shutter(bool open, uint64_t t);
    bool shutter_open() const { return open_; }
    void set_frame_transfer(bool on, bool parked, uint64_t t);
    // Continuous clearing: nothing collects until it ends.
    void clear_begin(uint64_t t);
    void clear_end(uint64_t t);
    void frame_start() { line_ = 0; }

    // Shifts n lines into the serial register, clearing it before each, so
    // that the last one stays there.
    void dump_lines(uint32_t n, uint64_t t);
    // Shifts n lines into the serial register, summing them.
    void sum_lines(uint32_t n, uint64_t t);
    // Shifts n serial pixels out without digitising them.
    void skip_pixels(uint32_t n);
    // Sums the next bin serial pixels at the output and digitises them.
    uint16_t digitise(uint32_t bin, Origin* origin);
    // n values of bin pixels each into out; origins (when given) gets
    // where each came from.
    void digitise(uint32_t n, uint32_t bin, uint16_t* out, Origin* origins);

    // A value was digitised beyond the sensor: past the end of a line or of
    // the lines, a readout planned for a larger CCD.
    bool read_past_edge() const { return past_edge_; }

    // The A/D conversion: electrons per unit, data bits.
    void set_conversion(double electrons_per_unit, int bits);
    double electrons_per_unit() const { return e_per_unit_; }

private:
    // Light a row has collected and not yet added up: the position it lay
    // at and for how long. Added when the row is read (or when the terms
    // are full), in the order it fell, so the sums are the same floats as
    // when each interval was added to every row at once.
    struct Term {
        int position;
        double dt;
    };
    static constexpr int TERMS = 4;
    struct Row {
        std::vector<float> light;  // electrons from light; empty: none yet
        bool empty = true;
        uint64_t birth = 0;        // the row started to collect dark charge
        Term terms[TERMS] = {};
        int pending = 0;           // terms not yet in light
        void clear(uint64_t t) { empty = true, birth = t, pending = 0; }
    };
    void settle(Row& row);
    const Scene& scene();
    int row_at(int position) const;
    int shift_out();  // the row leaving the moving part; a new row enters
    void collect_light(uint64_t t);
    void load_line(Row& row, uint64_t t, bool replace);
    void serial_clear();
    uint16_t convert(float q, float var, float cap, float normal) {
        float s2 = var + read2_;
        float z = std::sqrt(s2) * normal;
        float e = might_fill(q, var, cap, z) ? filled(q, var, cap, z) : q + z;
        float units = bias_ + e * inv_e_;
        if (!(units > 0)) return 0;
        if (units >= max_code_) return static_cast<uint16_t>(max_code_);
        return static_cast<uint16_t>(units + 0.5f);
    }
    // Whether charge q with counting variance var, drawn with the deviate z
    // of counting and read noise together, may have passed the ceiling cap.
    bool might_fill(float q, float var, float cap, float z) const {
        return var > 0 && q + std::fabs(z) + fill_margin_ > cap;
    }
    float filled(float q, float var, float cap, float z);

    int w_ = 0, h_ = 0, pre_ = 0, post_ = 0, len_ = 0;
    float bias_ = 0, read2_ = 0;
    double dark_ = 0;
    Scene scene_;
    CcdSettings ccd_;  // what a deferred scene is made from
    Random noise_;
    // Splits the deviate of a value near the ceiling into its counting and
    // read parts; drawn only there, so that every other value keeps the
    // one deviate it always had.
    Random fill_noise_;
    float fill_margin_ = 0;  // beyond this the read part never reaches
    std::vector<Row> rows_;
    // Positions 0 .. lower_ - 1 (storage half) and lower_ .. h - 1, each a ring.
    int lower_ = 0;
    std::vector<int> low_ring_, up_ring_;
    int low_start_ = 0, up_start_ = 0;
    bool open_ = false, ft_ = false, parked_ = false, clearing_ = false;
    uint64_t light_t_ = 0;
    int line_ = 0;
    // Serial register: a ring of len_ pixels from the output; the pixels
    // shifted since the last line came in give each pixel's column.
    std::vector<float> q_, var_;
    // The electrons a pixel of the register can hold: a well for each line
    // loaded since every pixel in it came in empty (pixels that came in
    // since hold less, and less charge), the bound the ceiling checks.
    float cap_ = 0;
    float full_well_ = static_cast<float>(FULL_WELL);
    float ramp_top_ = 0;  // the ramp pattern's largest charge
    std::vector<float> normal_buf_;  // normal deviates for a run of conversions
    // Deviates drawn four at a time and not used yet: each pixel takes the
    // next one, however the conversions are split into runs.
    float spare_[4] = {};
    int spares_ = 0;
    void take_normals(float* out, uint32_t n);
    int out_ = 0;
    long shifted_ = 0;
    int line0_ = 0, line1_ = -1;
    bool serial_empty_ = true;
    bool past_edge_ = false;
    double e_per_unit_ = 2;
    float inv_e_ = 0.5f;
    int max_code_ = 65535;
};

}  // namespace pc::kv310
