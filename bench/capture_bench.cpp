// The Capture command's work on kvpc, end to end in virtual time: a
// 2048 x 2048 frame exposed and read out of the emulated board's FIFO into
// EMS, the split (one region: the raw buffer is the image), the min/max
// estimate and the drawing into the image rectangle of the 1024 x 768
// screen; beside memcpy of the frame's 8 MiB. Goal: within 35x of memcpy.
// The store lies where the programs keep theirs by default (argument 0) or
// on tmpfs (1).
// Counters: x_memcpy the ratio; capture_ms the wall time of the capture
// itself (list, exposure, readout into EMS); machine_ms the machine time it
// took on the board (exposure and pixel clock, no wall time in virtual
// time); ems_remaps the page frame remaps kvpc made for the whole job,
// readout_remaps those of the capture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "camera/board.h"
#include "camera/board_lists.h"
#include "config/globals.h"
#include "config/record.h"
#include "ems/ems.h"
#include "graphics/font.h"
#include "graphics/video.h"
#include "image/capture.h"
#include "image/display.h"
#include "input/input.h"
#include "pc/machine.h"
#include "regions/geometry.h"
#include "ui/colours.h"
#include "ui/panel_tables.h"

namespace {

constexpr int FRAME = 2048;
constexpr size_t FRAME_BYTES = size_t{FRAME} * FRAME * 2;
constexpr uint32_t PAGE_FRAME = 0xD0000;

// A machine with EMS, the 1024 x 768 screen, the keyboard and clock, and
// the board with a 2048 x 2048 star field, set up as config's start-up
// leaves it.
struct Machine {
    bench::StateDir state;

    explicit Machine(int place) : state("capture", place) {
        pc::Settings s = pc::test_settings();
        s.state_dir = state.str();
        s.video = pc::Video::tseng;
        s.ccd.width = FRAME;
        s.ccd.height = FRAME;
        pc::power_on(s, pc::PIECE_EMS | pc::PIECE_VIDEO | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK | pc::PIECE_BOARD);
        ems_layer_reset();
        graphics_reset();
        input_reset();
        panel_tables_reset();
        config_record_reset();
        install_tseng_1024();
        set_graphics(1);
        load_ui_palette();
        set_char_size(12, 16);
        scale_panel(region_edit_panel, LAYOUT_SPACE, {0, 0, max_x(), max_y()});

        camera.Serial_size = FRAME;
        camera.Parallel_size = FRAME;
        camera.Prescan = 10;
        camera.Postscan = 20;
        camera.Parallel_delay = 10;
        camera.Parallel_states = 3;
        camera.mode = static_cast<uint16_t>((0x220 >> 4) & MODE_BASE_MASK);
        camera.ad = static_cast<uint8_t>(2 | 16 << 3);
        Exposure = 100;
        board_setup(camera);
        board_idle();
        layout_image_rect();
    }
    ~Machine() {
        ems_cache_flush();
        ems_layer_reset();
        graphics_reset();
        config_record_reset();
        pc::power_off();
    }
};

double memcpy_seconds() { return bench::memcpy_seconds(FRAME_BYTES); }

void BM_CaptureFrame(benchmark::State& state) {
    Machine m(static_cast<int>(state.range(0)));
    if (!m.state.ok()) {
        state.SkipWithError("no folder for the store there");
        return;
    }
    state.SetLabel(m.state.label());
    const double memcpy_s = memcpy_seconds();
    const CaptureRegion whole = {0, FRAME - 1, 0, FRAME - 1, 1, 1};
    double seconds = 0, readout_s = 0;
    uint64_t machine_us = 0, readout_remaps = 0, remaps = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t m0 = pc::now_us(), r0 = pc::remap_count_at(PAGE_FRAME);
        uint16_t handle = 0;
        if (capture_regions(&whole, &handle, 1) != CAPTURE_OK) {
            state.SkipWithError("capture failed");
            break;
        }
        machine_us += pc::now_us() - m0;
        readout_remaps += pc::remap_count_at(PAGE_FRAME) - r0;
        readout_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int32_t min = 0, max = 0;
        image_min_max(handle, ccd_rect, &min, &max, swap_axes, PIXEL_U16);
        draw_image(handle, ccd_rect, image_rect, FRAME, min, max, mirror_x, mirror_y, swap_axes, PIXEL_U16);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        remaps += pc::remap_count_at(PAGE_FRAME) - r0;
        state.PauseTiming();
        ems_cache_flush();
        ems_free(handle);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = seconds / n / memcpy_s;
    state.counters["memcpy_us"] = memcpy_s * 1e6;
    state.counters["machine_ms"] = static_cast<double>(machine_us) / n / 1000.0;
    state.counters["capture_ms"] = readout_s / n * 1000.0;
    state.counters["readout_remaps"] = static_cast<double>(readout_remaps) / n;
    state.counters["ems_remaps"] = static_cast<double>(remaps) / n;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FRAME_BYTES));
}

// The same frame read as two regions, its left and right halves: the
// readout and the split into two images through the record cache (what the
// Capture command, always one region, is spared).
void BM_CaptureSplitInTwo(benchmark::State& state) {
    Machine m(bench::DEFAULT_PLACE);
    const double memcpy_s = memcpy_seconds();
    const CaptureRegion halves[2] = {{0, FRAME / 2 - 1, 0, FRAME - 1, 1, 1}, {FRAME / 2, FRAME - 1, 0, FRAME - 1, 1, 1}};
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint16_t handles[2] = {};
        if (capture_regions(halves, handles, 2) != CAPTURE_OK) {
            state.SkipWithError("capture failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        ems_cache_flush();
        ems_free(handles[0]);
        ems_free(handles[1]);
        state.ResumeTiming();
    }
    state.counters["x_memcpy"] = seconds / static_cast<double>(state.iterations()) / memcpy_s;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FRAME_BYTES));
}

void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(FRAME_BYTES, 7), to(FRAME_BYTES);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FRAME_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FRAME_BYTES));
}

BENCHMARK(BM_CaptureFrame)->Arg(bench::DEFAULT_PLACE)->Arg(bench::TMPFS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureSplitInTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
