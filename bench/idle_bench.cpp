// A program idling in its input loop on the real clock should let the host
// CPU rest: reports the process's CPU time as a share of one core over the
// wall time of the run (the goal is under 5 %). Two loops: the bare input
// calls (key_peek and pointer_get), and the screens' own poll_input over the
// region edit panel with the cross cursor shown.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "graphics/video.h"
#include "input/input.h"
#include "pc/machine.h"
#include "ui/colours.h"
#include "ui/cursor.h"
#include "ui/item.h"
#include "ui/panel_tables.h"
#include "ui/poll.h"
#include "ui/text_cell.h"

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// Powers on a real-clock machine whose script keeps the program waiting,
// with the screen in the given BIOS mode.
std::filesystem::path idle_machine(int mode) {
    namespace fs = std::filesystem;
    fs::path script = fs::temp_directory_path() / "kvcam-idle-bench.txt";
    std::ofstream(script) << "wait 3600000\n";

    pc::Settings s = pc::test_settings();
    s.clock = pc::ClockKind::real;
    s.input = script.string();
    pc::power_on(s, pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK |
                        pc::PIECE_SCRIPT);
    input_reset();
    pc::Regs r;
    r.ax = static_cast<uint16_t>(mode);  // a graphics screen the script watches
    pc::int86(0x10, r);
    return script;
}

// Runs turn() for the benchmark's span and reports CPU share and turn rate.
template <typename Turn>
void idle(benchmark::State& state, const std::filesystem::path& script, Turn turn) {
    const auto span = std::chrono::milliseconds(state.range(0));
    uint64_t turns = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double cpu0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < span) {
            turn();
            ++turns;
        }
        cpu += cpu_seconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    pc::power_off();
    std::filesystem::remove(script);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["turns_per_s"] = static_cast<double>(turns) / wall;
}

void BM_IdleInputLoop(benchmark::State& state) {
    auto script = idle_machine(static_cast<int>(state.range(1)));
    idle(state, script, [] {
        if (key_peek()) key_read();
        int16_t x, y;
        benchmark::DoNotOptimize(pointer_get(&x, &y));
    });
}

void BM_IdlePollInput(benchmark::State& state) {
    auto script = idle_machine(0x03);
    graphics_reset();
    panel_tables_reset();
    cursor_reset();
    poll_reset();
    install_tseng_640();
    set_graphics(1);
    load_ui_palette();
    set_standard_cell(8, 13);
    Rect full = {0, 0, max_x(), max_y()};
    scale_panel(region_edit_panel, LAYOUT_SPACE, full);
    pointer_install();
    pointer_set_limits(full);
    set_panel(&region_edit_panel);
    for (int16_t i = 0; i < region_edit_panel.item_count; ++i) draw_item(i, "Item", 0);
    show_cursor();
    idle(state, script, [] { benchmark::DoNotOptimize(poll_input()); });
    pointer_remove();
    graphics_reset();
}

// Milliseconds of idling, BIOS video mode (Tseng 640 x 480 and 1024 x 768).
BENCHMARK(BM_IdleInputLoop)->Args({2000, 0x2E})->Args({2000, 0x38})->Iterations(1)->Unit(benchmark::kMillisecond);
// Milliseconds of idling in poll_input at 640 x 480.
BENCHMARK(BM_IdlePollInput)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
