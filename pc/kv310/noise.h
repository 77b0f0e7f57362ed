// The board's random numbers: a small fast generator (xoshiro256**) seeded
// from the CCD's seed and a stream number, so that the same seed gives the
// same scene and the same noise on every run and every host, and normal
// deviates from a table of the inverse normal distribution.
#pragma once

#include <cstdint>

namespace pc::kv310 {

class Random {
public:
    Random(uint64_t seed = 1, uint64_t stream = 0) { reseed(seed, stream); }
    void reseed(uint64_t seed, uint64_t stream);
    uint64_t next() {
        uint64_t result = rotl(s_[1] * 5, 7) * 9;
        uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }
    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Makes the table of normal deviates, once, before the first of them
    // (not at every program's start: most never digitise a pixel).
    static void prepare_normals();
    // Standard normal deviate (the table's resolution: 2^14 levels).
    float normal() { return table_[next() >> (64 - TABLE_BITS)]; }
    // Four of them from one draw.
    void normals(float out[4]) {
        uint64_t r = next();
        for (int i = 0; i < 4; ++i) out[i] = table_[(r >> (16 * i + 16 - TABLE_BITS)) & ((1u << TABLE_BITS) - 1)];
    }

private:
    static constexpr int TABLE_BITS = 14;
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static const float* table_;
    uint64_t s_[4];
};

}  // namespace pc::kv310
