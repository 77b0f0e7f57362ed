// Full-screen throughput of the video drivers' block routines: fill_box,
// put_row (row by row) and put_column (column by column) on each of the
// five drivers, beside memset and memcpy of the same number of bytes in
// host memory. The goal: a full-screen fill within 3x of memset. Each
// driver run also counts kvpc's window remaps per screen (one per bank
// change that moves the window), and a fill that stays inside the first
// 64 KB shows the drivers' own cost apart from the remaps. BM_BankWindow
// weighs the two ways a bank window can follow its bank register: a remap
// of video memory (what kvpc does) or a copy out and in, as the EMS page
// frame does, for a whole screen written bank after bank (/0, /1) and for
// one pixel per bank change, as a column does (/2, /3).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/video.h"
#include "bench/bench_support.h"
#include "pc/host/posix.h"
#include "pc/machine.h"

namespace {

struct Driver {
    pc::Video video;
    void (*install)();
    int16_t width, height;
};

const Driver DRIVERS[] = {
    {pc::Video::tseng, install_tseng_640, 640, 480},
    {pc::Video::tseng, install_tseng_1024, 1024, 768},
    {pc::Video::paradise, install_paradise_640, 640, 480},
    {pc::Video::trident, install_trident_640, 640, 480},
    {pc::Video::trident, install_trident_1024, 1024, 768},
};
const char* const NAMES[] = {"tseng_640", "tseng_1024", "paradise_640", "trident_640", "trident_1024"};

uint64_t remaps_at_start = 0;

const Driver& start(const benchmark::State& state) {
    const Driver& d = DRIVERS[state.range(0)];
    pc::Settings s = pc::test_settings();
    s.video = d.video;
    pc::power_on(s, pc::PIECE_VIDEO);
    graphics_reset();
    d.install();
    set_graphics(1);
    remaps_at_start = pc::remap_count();
    return d;
}

void finish(benchmark::State& state, int64_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["remaps"] = benchmark::Counter(double(pc::remap_count() - remaps_at_start) / double(state.iterations()));
    state.SetLabel(NAMES[state.range(0)]);
    pc::power_off();
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7);
    return v;
}

void BM_FillBox(benchmark::State& state) {
    const Driver& d = start(state);
    int16_t colour = 0;
    for (auto _ : state) {
        video_driver.fill_box(0, 0, d.width, d.height, colour);
        colour = int16_t((colour + 1) & 0xFF);
    }
    finish(state, int64_t(d.width) * d.height);
}

// 95 rows of 640 or 59 rows of 1024: short of the first 60 KB, so that no
// bank changes and the Paradise window is not re-based.
void BM_FillFirstBank(benchmark::State& state) {
    const Driver& d = start(state);
    int16_t rows = int16_t(0xF000 / d.width - 1);
    int16_t colour = 0;
    for (auto _ : state) {
        video_driver.fill_box(0, 0, d.width, rows, colour);
        colour = int16_t((colour + 1) & 0xFF);
    }
    finish(state, int64_t(d.width) * rows);
}

void BM_PutRow(benchmark::State& state) {
    const Driver& d = start(state);
    std::vector<uint8_t> src = pattern(size_t(d.width) * d.height);
    for (auto _ : state)
        for (int16_t y = 0; y < d.height; ++y) video_driver.put_row(0, y, d.width, &src[size_t(y) * d.width]);
    finish(state, int64_t(d.width) * d.height);
}

void BM_PutColumn(benchmark::State& state) {
    const Driver& d = start(state);
    std::vector<uint8_t> src = pattern(size_t(d.width) * d.height);
    for (auto _ : state)
        for (int16_t x = 0; x < d.width; ++x) video_driver.put_column(x, 0, d.height, &src[size_t(x) * d.height]);
    finish(state, int64_t(d.width) * d.height);
}

// The same bytes in host memory: 640 x 480 and 1024 x 768.
void BM_Memset(benchmark::State& state) {
    std::vector<uint8_t> dst(size_t(state.range(0)));
    int colour = 0;
    for (auto _ : state) {
        std::memset(dst.data(), colour++ & 0xFF, dst.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Both buffers page aligned: two vectors of 307200 bytes may lie 16 bytes
// apart modulo 4 KiB, where memcpy runs at a quarter of its speed.
void BM_Memcpy(benchmark::State& state) {
    const std::size_t n = size_t(state.range(0));
    std::vector<uint8_t> pat = pattern(n);
    bench::Buffer src(n), dst(n);
    std::memcpy(src.p, pat.data(), n);
    for (auto _ : state) {
        std::memcpy(dst.p, src.p, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BankWindow(benchmark::State& state) {
    constexpr std::size_t BANK = 0x10000, BANKS = 12;
    const bool copy = state.range(0) % 2 == 1, whole = state.range(0) < 2;
    int fd = pc::host::memory_file("bench-video", BANK * 16);
    uint8_t* window = pc::host::reserve(BANK);
    bench::Buffer video_copy(BANK * 16);  // video memory as the copying window reaches it
    if (fd < 0 || !window) {
        state.SkipWithError("no memory file");
        return;
    }
    int colour = 0;
    for (auto _ : state) {
        for (std::size_t b = 0; b < BANKS; ++b) {
            if (copy) {
                std::size_t before = (b + BANKS - 1) % BANKS;
                std::memcpy(video_copy.p + before * BANK, window, BANK);
                std::memcpy(window, video_copy.p + b * BANK, BANK);
            } else {
                pc::host::map_file(window, BANK, fd, static_cast<int64_t>(b * BANK));
            }
            if (whole) std::memset(window, colour, BANK);
            else window[b * 97] = static_cast<uint8_t>(colour);
        }
        ++colour;
        benchmark::ClobberMemory();
    }
    pc::host::map_zero(window, BANK);
    pc::host::close_file(fd);
    state.SetLabel(std::string(copy ? "copy" : "remap") + (whole ? ", whole banks" : ", a pixel a bank"));
    state.counters["per_change_us"] =
        benchmark::Counter(static_cast<double>(BANKS), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.counters["per_change_us"] = benchmark::Counter(static_cast<double>(BANKS) * 1e-6,
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

BENCHMARK(BM_FillBox)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillFirstBank)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PutRow)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PutColumn)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memset)->Arg(640 * 480)->Arg(1024 * 768)->Arg(640 * 95)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BankWindow)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(640 * 480)->Arg(1024 * 768)->Unit(benchmark::kMicrosecond);

}  // namespace
