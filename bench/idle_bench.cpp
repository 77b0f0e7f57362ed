// A program idling in its input loop (key_peek and pointer_get) on the real
// clock should let the host CPU rest: reports the process's CPU time as a
// share of one core over the wall time of the run (the goal is under 5 %).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "input/input.h"
#include "pc/machine.h"

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

void BM_IdleInputLoop(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path script = fs::temp_directory_path() / "kvcam-idle-bench.txt";
    std::ofstream(script) << "wait 3600000\n";  // a script that keeps the program waiting

    pc::Settings s = pc::test_settings();
    s.clock = pc::ClockKind::real;
    s.input = script.string();
    pc::power_on(s, pc::PIECE_VIDEO | pc::PIECE_MOUSE | pc::PIECE_KEYBOARD | pc::PIECE_CLOCK |
                        pc::PIECE_SCRIPT);
    input_reset();
    pc::Regs mode;
    mode.ax = static_cast<uint16_t>(state.range(1));  // a graphics screen the script watches
    pc::int86(0x10, mode);

    const auto span = std::chrono::milliseconds(state.range(0));
    uint64_t turns = 0;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double cpu0 = cpu_seconds();
        auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < span) {
            if (key_peek()) key_read();
            int16_t x, y;
            benchmark::DoNotOptimize(pointer_get(&x, &y));
            ++turns;
        }
        cpu += cpu_seconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    pc::power_off();
    fs::remove(script);
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["turns_per_s"] = static_cast<double>(turns) / wall;
}

// Milliseconds of idling, BIOS video mode (Tseng 640 x 480 and 1024 x 768).
BENCHMARK(BM_IdleInputLoop)->Args({2000, 0x2E})->Args({2000, 0x38})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
