// Seeding and the normal table of the board's random numbers.
#include "pc/kv310/noise.h"

#include <cmath>
#include <vector>

namespace pc::kv310 {
namespace {

// Moves x on by a fixed odd step and returns a scrambled copy; x itself keeps only the plain
// count, so later calls go on from it.
uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Inverse of the standard normal distribution (Acklam's rational
// approximation, relative error below 1.2e-9).
double inverse_normal(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    // p must be above 0, since the logarithm has no finite value there.
    if (p < low) {
        double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // The upper tail mirrors the lower: 0.99 becomes minus the result for 0.01, one call deep.
    if (p > 1 - low) return -inverse_normal(1 - p);
    double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

const float* make_table(int bits) {
    static std::vector<float> t;
    std::size_t n = std::size_t{1} << bits;
    t.resize(n);
    // The half step keeps p off 0 and 1, where the inverse is infinite; with 14 bits the ends are
    // 0.5/16384 and 16383.5/16384, about -4 and +4.
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<float>(inverse_normal((i + 0.5) / n));
    return t.data();
}

}  // namespace

// Null until prepare_normals has run; normal() and normals() index it unchecked.
const float* Random::table_ = nullptr;

void Random::prepare_normals() {
    if (!table_) table_ = make_table(TABLE_BITS);
}

void Random::reseed(uint64_t seed, uint64_t stream) {
    // The product is taken before the XOR, so streams of one seed start from different x.
    uint64_t x = seed * 0x2545F4914F6CDD1Dull ^ stream;
    // The scrambling is one-to-one and x differs each time, so the four words can't all be zero, a
    // state xoshiro never leaves.
    for (uint64_t& s : s_) s = splitmix(x);
}

}  // namespace pc::kv310
