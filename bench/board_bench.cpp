// A full-frame readout on kvpc: a 2048 x 2048 CCD read by board_readout
// through the board's FIFO into EMS in virtual time (the CCD simulation,
// the FIFO, insw, the EMS page maps), beside memcpy of the frame's bytes.
// Counters: the page maps of a readout against the least the frame needs
// (one per 16 KiB page), the machine time a readout takes, and x_memcpy,
// the readout's time over memcpy of the frame in the same run. The store
// lies where the programs keep theirs by default (argument 0) or on tmpfs
// (1). Goal: within 25x of memcpy.
#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "camera/board.h"
#include "camera/board_lists.h"
#include "camera/programs.h"
#include "bench/bench_support.h"
#include "ems/ems.h"
#include "pc/machine.h"

namespace {

constexpr int SIDE = 2048;
constexpr uint32_t FRAME_BYTES = SIDE * SIDE * 2;
constexpr uint32_t PAGE = 16384;

struct Machine {
    bench::StateDir state;
    uint16_t handle = 0;

    explicit Machine(int place) : state("board", place) {
        pc::Settings s = pc::test_settings();
        s.state_dir = state.str();
        s.ccd.width = SIDE, s.ccd.height = SIDE, s.ccd.prescan = 0, s.ccd.postscan = 0;
        pc::power_on(s, pc::PIECE_EMS | pc::PIECE_BOARD | pc::PIECE_CLOCK);
        ems_layer_reset();
        handle = ems_alloc(FRAME_BYTES);
        const SequencerProgram& d = sequencer_programs[PROGRAM_D];  // 16 bits at 500 kpixel/s
        board_load_program(d.bytes, d.length);
        board_command(0x1A), board_send_value(10);  // a line shift of 30 us
        board_command(0x1B), board_send_value(3);
    }
    ~Machine() {
        ems_free(handle);
        ems_layer_reset();
        pc::power_off();
    }
};

using bench::Buffer;

// Clears the sensor twice, then reads every line whole; the board keeps
// clearing after it.
const BoardListWord full_frame[] = {
    {0x0A, 2 * SIDE}, {0x0C, 3 * SIDE}, {0x01, SIDE}, {0x0B, 1}, {0x0E, SIDE}, {0x02, 0}, {0x03, 0}};

void BM_FullFrameReadoutIntoEms(benchmark::State& state) {
    Machine m(static_cast<int>(state.range(0)));
    if (!m.state.ok()) {
        state.SkipWithError("no folder for the store there");
        return;
    }
    state.SetLabel(m.state.label());
    const double memcpy_s = bench::memcpy_seconds(FRAME_BYTES);
    uint64_t maps = pc::remap_count(), machine_us = pc::now_us();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        board_command(0x1C);
        for (const BoardListWord& w : full_frame) board_send_word(w.opcode, w.operand);
        board_send_word(0, 0);
        board_wait_idle();
        board_reset_fifo();
        board_command(0x1E);
        board_readout(m.handle);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpy_s;
    auto per_readout = [&](double v) { return benchmark::Counter(v, benchmark::Counter::kAvgIterations); };
    state.counters["maps"] = per_readout(static_cast<double>(pc::remap_count() - maps));
    state.counters["least_maps"] = FRAME_BYTES / PAGE;
    state.counters["machine_s"] = per_readout((pc::now_us() - machine_us) / 1e6);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FRAME_BYTES);
}

void BM_MemcpyFrame(benchmark::State& state) {
    Buffer from(FRAME_BYTES, 0x5A), to(FRAME_BYTES, 0);
    for (auto _ : state) {
        std::memcpy(to.p, from.p, FRAME_BYTES);
        benchmark::DoNotOptimize(to.p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FRAME_BYTES);
}

BENCHMARK(BM_FullFrameReadoutIntoEms)->Arg(bench::DEFAULT_PLACE)->Arg(bench::TMPFS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
