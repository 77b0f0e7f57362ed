// The image display's speed on kvpc: draw_image of a 2048 x 2048 frame held
// in EMS into a 1024 x 768 rectangle (Tseng, 1024 x 768), beside memcpy of
// the rows it shows (x_memcpy, in the same run). Goal: within 15x of
// memcpy. The store lies where the programs keep theirs by default
// (argument 0) or on tmpfs (1). Each run counts the EMS
// page maps asked of the driver, the real remaps of the page frame and of
// the video window (bank changes), each against the least the job needs:
// one map per page that holds a shown row, one bank change per 64 KB bank
// the rectangle covers. The scripted runs draw as a program under an input
// script does: the script watches the screen for stillness at every poll.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_support.h"
#include "ems/ems.h"
#include "graphics/video.h"
#include "image/display.h"
#include "input/input.h"
#include "pc/machine.h"

namespace {

constexpr int FRAME = 2048;                   // columns and rows
constexpr int SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t PAGE = 16384;
constexpr uint32_t VIDEO_WINDOW = 0xA0000, PAGE_FRAME = 0xD0000;

uint16_t value_at(int x, int y) { return static_cast<uint16_t>(1000 + (x * 3 + y * 5) % 2000); }

// The source index each of D screen positions shows (the scaling rule).
std::vector<int> shown(int S, int D) {
    const int half = (D + 1) / 2;
    std::vector<int> v;
    for (int k = 0; k < D; ++k) {
        const long n = static_cast<long>(k) * S - 2L * half;
        v.push_back(n <= 0 ? 0 : static_cast<int>((n + D - 1) / D));
    }
    return v;
}

// A machine with EMS, the Tseng 1024 x 768 screen and the keyboard, and the
// frame in an EMS handle; counts the driver's page map calls.
struct Machine {
    bench::StateDir state;
    uint16_t handle = 0;
    uint64_t map_calls = 0;

    Machine(int place, bool scripted) : state("image", place) {
        pc::Settings s = pc::test_settings();
        s.state_dir = state.str();
        s.video = pc::Video::tseng;
        if (scripted) {
            s.input = state.str() + "/script.txt";
            std::ofstream(s.input) << "wait 3600000\n";
        }
        pc::power_on(s, pc::PIECE_EMS | pc::PIECE_VIDEO | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK |
                            (scripted ? pc::PIECE_SCRIPT : 0u));
        ems_layer_reset();
        graphics_reset();
        input_reset();
        install_tseng_1024();
        set_graphics(1);

        uint16_t seg = 0, off = 0;
        pc::get_vector(0x67, seg, off);
        pc::Service driver = pc::service_of(0x67);
        pc::set_service(0x67, seg, off, [this, driver](pc::Regs& r) {
            if (r.ah == 0x44) ++map_calls;
            driver(r);
        });

        handle = ems_alloc(static_cast<uint32_t>(FRAME) * FRAME * 2);
        std::vector<uint16_t> row(FRAME);
        ems_seek(handle, 0);
        for (int y = 0; y < FRAME; ++y) {
            for (int x = 0; x < FRAME; ++x) row[x] = value_at(x, y);
            ems_write(handle, row.data(), FRAME * 2);
        }
        ems_forget();
    }
    ~Machine() {
        ems_cache_flush();
        ems_free(handle);
        ems_layer_reset();
        graphics_reset();
        pc::power_off();
    }
};

// The least the job needs per draw: the pages holding the shown rows, and
// the banks of the screen rectangle (the window starts each draw on the
// last bank of the one before).
double least_pages(int across, int across_source) {
    std::set<int> pages;
    for (int r : shown(across_source, across)) pages.insert(static_cast<int>(static_cast<uint32_t>(r) * FRAME * 2 / PAGE));
    return static_cast<double>(pages.size());
}
double least_banks() { return static_cast<double>((static_cast<uint32_t>(SCREEN_W) * SCREEN_H + 0xFFFF) / 0x10000); }

// memcpy of the rows draw_image shows, in runs of one row: its yardstick.
double rows_shown_memcpy_seconds() {
    return bench::memcpy_seconds(static_cast<std::size_t>(SCREEN_H) * FRAME * 2, FRAME * 2);
}

void draw(benchmark::State& state, int16_t swap, bool scripted = false) {
    Machine m(static_cast<int>(state.range(0)), scripted);
    if (!m.state.ok()) {
        state.SkipWithError("no folder for the store there");
        return;
    }
    state.SetLabel(m.state.label());
    const double memcpy_s = rows_shown_memcpy_seconds();
    const int32_t low = 1000, high = 3000;  // a capture's proposed range: the table path
    const Rect source{0, 0, FRAME - 1, FRAME - 1};
    const Rect dest{0, 0, SCREEN_W - 1, SCREEN_H - 1};
    draw_image(m.handle, source, dest, FRAME, low, high, 0, 0, swap, PIXEL_U16);  // warm the pages
    const uint64_t calls = m.map_calls, frame_remaps = pc::remap_count_at(PAGE_FRAME),
                   window_remaps = pc::remap_count_at(VIDEO_WINDOW);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (draw_image(m.handle, source, dest, FRAME, low, high, 0, 0, swap, PIXEL_U16) != 0)
            state.SkipWithError("draw_image stopped");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = seconds / n / memcpy_s;
    state.counters["ems_maps"] = static_cast<double>(m.map_calls - calls) / n;
    state.counters["ems_remaps"] = static_cast<double>(pc::remap_count_at(PAGE_FRAME) - frame_remaps) / n;
    state.counters["ems_least"] = swap ? least_pages(SCREEN_W, FRAME) : least_pages(SCREEN_H, FRAME);
    state.counters["bank_changes"] = static_cast<double>(pc::remap_count_at(VIDEO_WINDOW) - window_remaps) / n;
    state.counters["bank_least"] = least_banks();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SCREEN_W * SCREEN_H);
}

// Screen rows, one source row each (the configuration's usual orientation).
void BM_DrawImage(benchmark::State& state) { draw(state, 0); }
// Transposed: stored rows become screen columns (write_column).
void BM_DrawImageSwapped(benchmark::State& state) { draw(state, 1); }
void BM_DrawImageScripted(benchmark::State& state) { draw(state, 0, true); }
void BM_DrawImageSwappedScripted(benchmark::State& state) { draw(state, 1, true); }

// memcpy of the rows draw_image shows, from host memory: 768 rows of 4096
// bytes out of a 2048 x 2048 frame; and of the screen's bytes.
void BM_MemcpyRowsShown(benchmark::State& state) {
    std::vector<uint16_t> frame(static_cast<size_t>(FRAME) * FRAME);
    for (int y = 0; y < FRAME; ++y)
        for (int x = 0; x < FRAME; ++x) frame[static_cast<size_t>(y) * FRAME + x] = value_at(x, y);
    std::vector<uint16_t> row(FRAME);
    const std::vector<int> rows = shown(FRAME, SCREEN_H);
    for (auto _ : state) {
        for (int r : rows) {
            std::memcpy(row.data(), &frame[static_cast<size_t>(r) * FRAME], FRAME * 2);
            benchmark::DoNotOptimize(row.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SCREEN_H * FRAME * 2);
}

void BM_MemcpyScreen(benchmark::State& state) {
    std::vector<uint8_t> from(static_cast<size_t>(SCREEN_W) * SCREEN_H, 7), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SCREEN_W * SCREEN_H);
}

BENCHMARK(BM_DrawImage)->Arg(bench::DEFAULT_PLACE)->Arg(bench::TMPFS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImageSwapped)->Arg(bench::DEFAULT_PLACE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImageScripted)->Arg(bench::DEFAULT_PLACE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImageSwappedScripted)->Arg(bench::DEFAULT_PLACE)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyRowsShown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
