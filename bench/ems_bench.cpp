// The EMS layer's speed on kvpc: pseudo-file stream reads and writes and
// record cache row fetches, each beside memcpy of the same bytes in the
// same run, with the remaps each costs (a hit in the mapped page costs
// none). Goal: the stream within 2.5x of memcpy for page-sized runs
// (x_memcpy: against memcpy of the same runs in the same run). The store
// lies where the programs keep theirs by default (second argument 0) or on
// tmpfs (1).
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "ems/ems.h"
#include "pc/machine.h"

namespace {

constexpr uint32_t PAGE = 16384;
constexpr uint16_t PAGES = 64;  // 1 MiB, as a pseudo-file or frame might be

// A machine with only the EMS driver, on a store in a folder of its own.
struct Machine {
    bench::StateDir state;
    uint16_t handle = 0;

    explicit Machine(int place = bench::DEFAULT_PLACE) : state("ems", place) {
        pc::Settings s = pc::test_settings();
        s.state_dir = state.str();
        pc::power_on(s, pc::PIECE_EMS);
        ems_layer_reset();
        handle = ems_alloc(PAGES * PAGE);
    }
    ~Machine() {
        ems_layer_reset();
        pc::power_off();
    }
};

void count_remaps(benchmark::State& state, uint64_t before) {
    state.counters["remaps/iter"] =
        benchmark::Counter(static_cast<double>(pc::remap_count() - before), benchmark::Counter::kAvgIterations);
}

// --- stream ---------------------------------------------------------------------
// Host buffers are page aligned like the window, so that memcpy meets the
// same alignment on both sides (on some hosts a source and destination 16
// bytes apart modulo 4 KiB make memcpy ten times slower).

using bench::Buffer;

constexpr uint32_t HANDLE_BYTES = PAGES * PAGE;

// The whole handle in runs of range(0) bytes: one remap per page.
void BM_StreamReadHandle(benchmark::State& state) {
    Machine m(static_cast<int>(state.range(1)));
    if (!m.state.ok()) {
        state.SkipWithError("no folder for the store there");
        return;
    }
    state.SetLabel(m.state.label());
    const auto run = static_cast<uint16_t>(state.range(0));
    const double memcpy_s = bench::memcpy_seconds(HANDLE_BYTES, run);
    Buffer out(HANDLE_BYTES, 0);
    uint64_t before = pc::remap_count();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ems_seek(m.handle, 0);
        for (uint32_t at = 0; at < HANDLE_BYTES; at += run) ems_read(m.handle, out.p + at, run);
        benchmark::DoNotOptimize(out.p);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpy_s;
    count_remaps(state, before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * HANDLE_BYTES);
}

void BM_StreamWriteHandle(benchmark::State& state) {
    Machine m(static_cast<int>(state.range(1)));
    if (!m.state.ok()) {
        state.SkipWithError("no folder for the store there");
        return;
    }
    state.SetLabel(m.state.label());
    const auto run = static_cast<uint16_t>(state.range(0));
    const double memcpy_s = bench::memcpy_seconds(HANDLE_BYTES, run);
    Buffer in(HANDLE_BYTES, 0x5A);
    uint64_t before = pc::remap_count();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ems_seek(m.handle, 0);
        // The last run would grow the handle: it is left out.
        for (uint32_t at = 0; at + run < HANDLE_BYTES; at += run) ems_write(m.handle, in.p + at, run);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpy_s;
    count_remaps(state, before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (HANDLE_BYTES - run));
}

// Runs inside the page the stream has mapped: no remap at all.
void BM_StreamReadInPage(benchmark::State& state) {
    Machine m;
    const auto run = static_cast<uint16_t>(state.range(0));
    Buffer out(PAGE, 0);
    ems_seek(m.handle, 0);
    uint64_t before = pc::remap_count();
    for (auto _ : state) {
        ems_seek(m.handle, 0);
        for (uint32_t at = 0; at + run < PAGE; at += run) ems_read(m.handle, out.p + at, run);
        benchmark::DoNotOptimize(out.p);
        benchmark::ClobberMemory();
    }
    count_remaps(state, before);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (PAGE / run - (PAGE % run ? 0 : 1)) * run);
}

// The same bytes in the same runs, host memory to host memory.
void BM_MemcpyHandle(benchmark::State& state) {
    const auto run = static_cast<uint32_t>(state.range(0));
    Buffer from(HANDLE_BYTES, 0x5A), to(HANDLE_BYTES, 0);
    for (auto _ : state) {
        for (uint32_t at = 0; at < HANDLE_BYTES; at += run) std::memcpy(to.p + at, from.p + at, run);
        benchmark::DoNotOptimize(to.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * HANDLE_BYTES);
}

void BM_MemcpyInPage(benchmark::State& state) {
    const auto run = static_cast<uint32_t>(state.range(0));
    Buffer from(PAGE, 0x5A), to(PAGE, 0);
    for (auto _ : state) {
        for (uint32_t at = 0; at + run < PAGE; at += run) std::memcpy(to.p + at, from.p + at, run);
        benchmark::DoNotOptimize(to.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (PAGE / run - (PAGE % run ? 0 : 1)) * run);
}

BENCHMARK(BM_StreamReadHandle)->ArgsProduct({{16384, 4096, 512}, {bench::DEFAULT_PLACE, bench::TMPFS}});
BENCHMARK(BM_StreamWriteHandle)->ArgsProduct({{16384, 4096, 512}, {bench::DEFAULT_PLACE, bench::TMPFS}});
BENCHMARK(BM_MemcpyHandle)->Arg(16384)->Arg(4096)->Arg(512);
BENCHMARK(BM_StreamReadInPage)->Arg(8192)->Arg(4096)->Arg(512);
BENCHMARK(BM_MemcpyInPage)->Arg(8192)->Arg(4096)->Arg(512);

// --- record cache ---------------------------------------------------------------------

// Every row of a 512 x 1024 frame of 16-bit pixels, copied out, as the
// image display fetches them.
void BM_RecordRows(benchmark::State& state) {
    Machine m;
    constexpr int16_t ROWS = 512, COLUMNS = 1024;
    std::vector<uint8_t> row(COLUMNS * 2);
    uint64_t before = pc::remap_count();
    for (auto _ : state) {
        for (int16_t r = 0; r < ROWS; ++r) {
            auto* p = static_cast<uint8_t*>(ems_record(m.handle, r, COLUMNS, 2));
            std::memcpy(row.data(), p, row.size());
        }
        benchmark::DoNotOptimize(row.data());
    }
    count_remaps(state, before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ROWS * COLUMNS * 2);
}

// Rows that do not divide a page: every third one or so is a split copy.
void BM_RecordSplitRows(benchmark::State& state) {
    Machine m;
    constexpr int16_t ROWS = 512, SIZE = 1500;
    std::vector<uint8_t> row(SIZE);
    uint64_t before = pc::remap_count();
    for (auto _ : state) {
        for (int16_t r = 0; r < ROWS; ++r) {
            auto* p = static_cast<uint8_t*>(ems_record(m.handle, r, SIZE, 1));
            std::memcpy(row.data(), p, row.size());
        }
        benchmark::DoNotOptimize(row.data());
    }
    ems_cache_flush();
    count_remaps(state, before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ROWS * SIZE);
}

// Rows of one page again and again: hits in the mapped page, no remap.
void BM_RecordHitsInOnePage(benchmark::State& state) {
    Machine m;
    std::vector<uint8_t> row(1024);
    ems_record(m.handle, 0, 1024, 1);
    uint64_t before = pc::remap_count();
    int16_t r = 0;
    for (auto _ : state) {
        auto* p = static_cast<uint8_t*>(ems_record(m.handle, r, 1024, 1));
        std::memcpy(row.data(), p, row.size());
        benchmark::DoNotOptimize(row.data());
        r = static_cast<int16_t>((r + 1) % 16);
    }
    count_remaps(state, before);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}

// The rows' bytes from host memory.
void BM_MemcpyRows(benchmark::State& state) {
    const auto size = static_cast<uint32_t>(state.range(0));
    constexpr int ROWS = 512;
    std::vector<uint8_t> frame(PAGES * PAGE, 3), row(size);
    for (auto _ : state) {
        for (int r = 0; r < ROWS; ++r) std::memcpy(row.data(), frame.data() + r * size, size);
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ROWS * size);
}

BENCHMARK(BM_RecordRows);
BENCHMARK(BM_RecordSplitRows);
BENCHMARK(BM_RecordHitsInOnePage);
BENCHMARK(BM_MemcpyRows)->Arg(2048)->Arg(1500);

}  // namespace
