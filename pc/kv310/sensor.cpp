// The simulated CCD: rows of charge moving towards the serial register, the
// serial register and the output, and the A/D converter.
#include "pc/kv310/sensor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pc::kv310 {

namespace {
constexpr double NS = 1e-9;

// A run of one-pixel conversions. Built also for AVX2 where the host has it
// (without FMA: each operation rounds as in the plain build, so a frame is
// the same bit for bit on every host).
// Also tells whether a value of the run may have passed the ceiling of its
// pixels (Sensor::might_fill for each), to be taken again.
__attribute__((target_clones("avx2", "default"))) int convert_run(const float* __restrict q,
                                                                  const float* __restrict v,
                                                                  float cap,
                                                                  const float* __restrict nv,
                                                                  uint16_t* __restrict o, uint32_t run,
                                                                  float read2, float bias, float inv_e,
                                                                  float top, float margin) {
    int near = 0;
    for (uint32_t i = 0; i < run; ++i) {
        float z = std::sqrt(v[i] + read2) * nv[i];
        float units = bias + (q[i] + z) * inv_e;
        units = std::min(std::max(units, 0.0f), top);
        o[i] = static_cast<uint16_t>(static_cast<int32_t>(units + 0.5f));
        near |= q[i] + std::fabs(z) + margin > cap;
    }
    return near;
}

__attribute__((target_clones("avx2", "default"))) void add_dark(float* __restrict q, float* __restrict v, int run,
                                                                float dark_q, float dark_var) {
    for (int i = 0; i < run; ++i) q[i] += dark_q, v[i] += dark_var;
}

// Light and dark charge into a run of the serial register: from light
// already added up, or straight from the scene's rates over dt; a pixel at
// full well holds it and adds no counting noise.
__attribute__((target_clones("avx2", "default"))) void add_charge(float* __restrict q, float* __restrict v,
                                                                  const float* __restrict light, int run,
                                                                  float dark, float full) {
    for (int i = 0; i < run; ++i) {
        float c = light[i] + dark;
        float held = c >= full ? full : c;  // selects, so that the loop vectorises
        float counted = c >= full ? 0.0f : c;
        q[i] += held;
        v[i] += counted;
    }
}

__attribute__((target_clones("avx2", "default"))) void add_charge_from(float* __restrict q, float* __restrict v,
                                                                       const float* __restrict rate, int run,
                                                                       double dt, float dark, float full) {
    for (int i = 0; i < run; ++i) {
        float c = static_cast<float>(rate[i] * dt) + dark;
        float held = c >= full ? full : c;  // selects, so that the loop vectorises
        float counted = c >= full ? 0.0f : c;
        q[i] += held;
        v[i] += counted;
    }
}

}  // namespace

void Sensor::setup(const CcdSettings& ccd, Scene scene, uint64_t t) {
    w_ = ccd.width;
    h_ = ccd.height;
    pre_ = ccd.prescan;
    post_ = ccd.postscan;
    len_ = pre_ + w_ + post_;
    bias_ = static_cast<float>(ccd.bias);
    read2_ = static_cast<float>(ccd.noise * ccd.noise);
    dark_ = ccd.dark;
    scene_ = std::move(scene);
    ccd_ = ccd;
    noise_.reseed(ccd.seed, 0x4E4F495345ull);  // "NOISE"
    fill_noise_.reseed(ccd.seed, 0x46494C4Cull);  // "FILL"
    // The read part of a deviate stays within 8 standard deviations.
    fill_margin_ = static_cast<float>(8 * ccd.noise);
    spares_ = 0;
    rows_.assign(static_cast<std::size_t>(h_), Row{});
    for (Row& r : rows_) r.birth = t;
    lower_ = h_ / 2;
    low_ring_.resize(static_cast<std::size_t>(lower_));
    up_ring_.resize(static_cast<std::size_t>(h_ - lower_));
    for (int i = 0; i < lower_; ++i) low_ring_[i] = i;
    for (int i = lower_; i < h_; ++i) up_ring_[i - lower_] = i;
    low_start_ = up_start_ = 0;
    open_ = ft_ = parked_ = clearing_ = false;
    light_t_ = t;
    line_ = 0;
    q_.assign(static_cast<std::size_t>(len_), 0.0f);
    var_.assign(static_cast<std::size_t>(len_), 0.0f);
    cap_ = 0;
    normal_buf_.assign(static_cast<std::size_t>(len_) + 4, 0.0f);
    out_ = 0;
    shifted_ = 0;
    line0_ = 0, line1_ = -1;
    serial_empty_ = true;
    past_edge_ = false;
    set_conversion(ccd.gain, 16);
}

void Sensor::set_conversion(double electrons_per_unit, int bits) {
    e_per_unit_ = electrons_per_unit;
    inv_e_ = static_cast<float>(1.0 / electrons_per_unit);
    ramp_top_ = static_cast<float>((w_ + h_) * electrons_per_unit);
    max_code_ = (1 << std::clamp(bits, 1, 16)) - 1;
}

int Sensor::row_at(int y) const {
    if (y < lower_) return low_ring_[(low_start_ + y) % lower_];
    int hi = h_ - lower_;
    return up_ring_[(up_start_ + y - lower_) % hi];
}

// Light falls on every position the shutter opens to, except the storage
// half in frame-transfer operation; each row notes it, to be added when the
// row is read (settle).
void Sensor::collect_light(uint64_t t) {
    if (t <= light_t_) return;
    double dt = (t - light_t_) * NS;
    light_t_ = t;
    if (!open_ || clearing_ || scene().ramp || scene_.rate.empty()) return;
    for (int y = ft_ ? lower_ : 0; y < h_; ++y) {
        Row& r = rows_[static_cast<std::size_t>(row_at(y))];
        if (r.pending == TERMS) settle(r);
        r.terms[r.pending++] = Term{y, dt};
    }
}

const Scene& Sensor::scene() {
    if (scene_.deferred) {
        // Only scenes that cannot fail are deferred (a file's pixels were
        // decoded at the settings' check).
        std::string why;
        if (!make_scene(ccd_, scene_, why)) scene_ = Scene{};
    }
    return scene_;
}

void Sensor::settle(Row& r) {
    for (int k = 0; k < r.pending; ++k) {
        const float* rate = scene_.rate.data() + static_cast<std::size_t>(r.terms[k].position) * w_;
        const double dt = r.terms[k].dt;
        if (r.empty) {
            r.light.resize(static_cast<std::size_t>(w_));
            for (int x = 0; x < w_; ++x) r.light[x] = static_cast<float>(rate[x] * dt);
            r.empty = false;
        } else {
            for (int x = 0; x < w_; ++x) r.light[x] += static_cast<float>(rate[x] * dt);
        }
    }
    r.pending = 0;
}

void Sensor::set_shutter(bool open, uint64_t t) {
    collect_light(t);
    open_ = open;
}

void Sensor::set_frame_transfer(bool on, bool parked, uint64_t t) {
    collect_light(t);
    ft_ = on;
    parked_ = on && parked;
}

void Sensor::clear_begin(uint64_t t) {
    collect_light(t);
    clearing_ = true;
}

void Sensor::clear_end(uint64_t t) {
    if (!clearing_) return;
    clearing_ = false;
    light_t_ = t;
    for (Row& r : rows_) r.clear(t);
    serial_clear();
    line_ = 0;
}

// The row at position 0 leaves; the rows of the moving part move down one
// position and an empty row enters at its top. Parked, only the storage
// half moves.
int Sensor::shift_out() {
    // The row returned already sits at the top again, so the caller must read its charge and mark
    // it empty before light is next collected.
    int out;
    if (parked_ || lower_ == 0) {
        if (lower_ == 0 && parked_) return -1;  // a one-line sensor has no storage
        std::vector<int>& ring = lower_ ? low_ring_ : up_ring_;
        int& start = lower_ ? low_start_ : up_start_;
        int size = static_cast<int>(ring.size());
        out = ring[start];
        start = (start + 1) % size;  // the slot out came from is now the top
    } else {
        // The image half's lowest row takes the slot freed in the storage ring, and the row that
        // left takes that row's slot. With low {0,1} and up {2,3}, the positions then read 1, 2,
        // 3, 0, and no charge was copied.
        out = low_ring_[low_start_];
        low_ring_[low_start_] = up_ring_[up_start_];
        low_start_ = (low_start_ + 1) % lower_;
        up_ring_[up_start_] = out;
        up_start_ = (up_start_ + 1) % (h_ - lower_);
    }
    return out;
}

void Sensor::serial_clear() {
    std::fill(q_.begin(), q_.end(), 0.0f);
    std::fill(var_.begin(), var_.end(), 0.0f);
    cap_ = 0;
    out_ = 0;
    shifted_ = 0;
    serial_empty_ = true;
}

// A line enters the serial register: image column s lands on serial pixel
// prescan + s, counted from the output.
void Sensor::load_line(Row& row, uint64_t t, bool replace) {
    // A row that collected light once, the common case, is added straight
    // from the scene (the same floats as adding it up first).
    const float* once = nullptr;
    double once_dt = 0;
    if (row.empty && row.pending == 1) {
        once = scene_.rate.data() + static_cast<std::size_t>(row.terms[0].position) * w_;
        once_dt = row.terms[0].dt;
        row.pending = 0;
    }
    settle(row);
    if (replace) serial_clear();
    // Each line loaded adds one well to what a pixel can hold; the ramp's
    // pattern is no charge the well limits.
    cap_ += full_well_ + (scene().ramp ? ramp_top_ : 0.0f);
    if (shifted_ > 0 || serial_empty_) line0_ = line_;
    line1_ = line_;
    shifted_ = 0;
    serial_empty_ = false;
    float dark = static_cast<float>(dark_ * (t > row.birth ? t - row.birth : 0) * NS);
    const float* light = row.empty ? nullptr : row.light.data();
    const float full = static_cast<float>(FULL_WELL);
    // Dark charge alone is the same all along the line.
    const float dark_q = std::min(dark, full), dark_var = dark < full ? dark : 0.0f;
    const float ramp_unit = static_cast<float>(e_per_unit_);
    const bool ramp = scene().ramp && line_ < h_;  // lines past the sensor's are empty
    int s = 0;
    // Two runs, split where the ring wraps; plain loops the compiler can
    // vectorise.
    for (int part = 0; part < 2 && s < w_; ++part) {
        int at = (out_ + pre_ + s) % len_;
        int run = std::min(w_ - s, len_ - at);
        float* q = q_.data() + at;
        float* v = var_.data() + at;
        if (once) {
            add_charge_from(q, v, once + s, run, once_dt, dark, full);
        } else if (light) {
            add_charge(q, v, light + s, run, dark, full);
        } else {
            add_dark(q, v, run, dark_q, dark_var);
        }
        if (ramp) {
            float first = static_cast<float>(s + line_);
            for (int i = 0; i < run; ++i) q[i] += (first + static_cast<float>(i)) * ramp_unit;
        }
        s += run;
    }
    ++line_;
}

void Sensor::dump_lines(uint32_t n, uint64_t t) {
    if (n == 0) return;
    if (!parked_) collect_light(t);
    uint32_t moving = static_cast<uint32_t>(parked_ ? lower_ : h_);
    // Past the moving rows every row shifted is one that entered empty now.
    uint32_t real = std::min(n, moving);
    for (uint32_t i = 0; i < real; ++i) {
        int r = shift_out();
        if (r < 0) break;
        Row& row = rows_[static_cast<std::size_t>(r)];
        if (i + 1 == n) load_line(row, t, true);
        else ++line_;
        row.clear(t);
    }
    if (n > real) {
        Row empty_row;
        empty_row.birth = t;
        line_ += static_cast<int>(std::min<uint32_t>(n - real - 1, 1u << 20));
        load_line(empty_row, t, true);
    }
    if (n >= static_cast<uint32_t>(h_)) line_ = 0;
}

void Sensor::sum_lines(uint32_t n, uint64_t t) {
    if (!parked_) collect_light(t);
    Row empty_row;
    empty_row.birth = t;
    for (uint32_t i = 0; i < n; ++i) {
        int r = shift_out();
        if (r < 0) {
            load_line(empty_row, t, false);
            continue;
        }
        load_line(rows_[static_cast<std::size_t>(r)], t, false);
        rows_[static_cast<std::size_t>(r)].clear(t);
    }
}

void Sensor::skip_pixels(uint32_t n) {
    if (n >= static_cast<uint32_t>(len_)) {
        long was = shifted_;
        serial_clear();
        shifted_ = was + static_cast<long>(std::min<uint32_t>(n, 1u << 30));
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        q_[out_] = 0, var_[out_] = 0;
        out_ = out_ + 1 == len_ ? 0 : out_ + 1;
    }
    shifted_ += n;
    if (shifted_ >= len_) cap_ = 0;  // every pixel came in empty since the line
}

void Sensor::take_normals(float* out, uint32_t n) {
    uint32_t k = 0;
    for (; k < n && spares_ > 0; ++k) out[k] = spare_[4 - spares_--];
    for (; k + 4 <= n; k += 4) noise_.normals(out + k);
    if (k < n) {
        noise_.normals(spare_);
        spares_ = 4;
        for (; k < n; ++k) out[k] = spare_[4 - spares_--];
    }
}

uint16_t Sensor::digitise(uint32_t bin, Origin* origin) {
    uint16_t v = 0;
    // Uses up a whole draw of four deviates, so pixels digitised singly get other noise than the
    // same pixels in one call.
    digitise(1, bin, &v, origin);
    return v;
}

void Sensor::digitise(uint32_t n, uint32_t bin, uint16_t* out, Origin* origins) {
    Random::prepare_normals();
    if (bin < 1) bin = 1;
    // An empty register read (a bias line) is no readout of the sensor.
    const uint64_t end = static_cast<uint64_t>(shifted_) + static_cast<uint64_t>(n) * bin;
    if (!serial_empty_ && (line1_ >= h_ || end > static_cast<uint64_t>(len_))) past_edge_ = true;
    uint32_t k = 0;
    if (bin == 1) {
        // The common case, one pixel each: runs of the ring without its wrap,
        // with the converter's constants held in locals (the stores through
        // out could otherwise alias them).
        const float read2 = read2_, bias = bias_, inv_e = inv_e_, top = static_cast<float>(max_code_);
        const float margin = fill_margin_;
        while (k < n) {
            uint32_t run = std::min<uint32_t>(n - k, static_cast<uint32_t>(len_ - out_));
            float* q = q_.data() + out_;
            float* v = var_.data() + out_;
            // A register that took no line since it was cleared holds nothing to stop.
            const float c = cap_ > 0 ? cap_ : std::numeric_limits<float>::infinity();
            uint16_t* o = out + k;
            float* nv = normal_buf_.data();
            take_normals(nv, run);
            // Values near the ceiling, rare but for a bright field, again.
            if (convert_run(q, v, c, nv, o, run, read2, bias, inv_e, top, margin))
                for (uint32_t i = 0; i < run; ++i) {
                    float z = std::sqrt(v[i] + read2) * nv[i];
                    if (!might_fill(q[i], v[i], c, z)) continue;
                    float units = bias + filled(q[i], v[i], c, z) * inv_e;
                    units = std::min(std::max(units, 0.0f), top);
                    o[i] = static_cast<uint16_t>(static_cast<int32_t>(units + 0.5f));
                }
            std::fill(q, q + run, 0.0f);
            std::fill(v, v + run, 0.0f);
            if (origins)
                for (uint32_t i = 0; i < run; ++i) {
                    long col = shifted_ + i;
                    origins[k + i] = Origin{static_cast<int>(std::min<long>(col, 1L << 30)), col < len_ ? 1 : 0,
                                            line0_, serial_empty_ ? -1 : line1_};
                }
            out_ = (out_ + static_cast<int>(run)) % len_;
            shifted_ += run;
            if (shifted_ >= len_) cap_ = 0;
            k += run;
        }
        return;
    }
    uint32_t in_register = std::min<uint32_t>(bin, static_cast<uint32_t>(len_));
    for (; k < n; ++k) {
        if (origins) {
            origins[k].col0 = static_cast<int>(std::min<long>(shifted_, 1L << 30));
            origins[k].cols = static_cast<int>(std::max<long>(0, std::min<long>(bin, len_ - shifted_)));
            origins[k].line0 = line0_;
            origins[k].line1 = serial_empty_ ? -1 : line1_;
        }
        float q = 0, v = 0;
        for (uint32_t i = 0; i < in_register; ++i) {
            q += q_[out_];
            v += var_[out_];
            q_[out_] = 0, var_[out_] = 0;
            out_ = out_ + 1 == len_ ? 0 : out_ + 1;
        }
        const float cap = cap_ * static_cast<float>(in_register);
        shifted_ += bin;
        if (shifted_ >= len_) cap_ = 0;
        float normal;
        take_normals(&normal, 1);
        out[k] = convert(q, v, cap, normal);
    }
}

// The well is a ceiling after the counting noise (docs/BEHAVIOUR.md, Mends).
// Given the deviate z of both noises, the counting part x is normal with
// mean a z and variance var read2 / (var + read2), a = var / (var + read2);
// the charge stops at the ceiling and the read part z - x is added after.
float Sensor::filled(float q, float var, float cap, float z) {
    float x = z;
    if (read2_ > 0) {
        float sum = var + read2_;
        x = var / sum * z + std::sqrt(var * read2_ / sum) * fill_noise_.normal();
    }
    if (q + x <= cap) return q + z;
    return cap + (z - x);
}

}  // namespace pc::kv310
