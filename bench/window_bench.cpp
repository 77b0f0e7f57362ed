// The cost of showing the screen: one window refresh (under the X server
// DISPLAY names, e.g. Xvfb), the palette conversion it is built on, and the
// screen version the input script asks for when it looks at the screen,
// and a bounded wait on the board (65535 status reads, the one after Esc
// in an exposure) on the real clock with the window open: each read
// serves the window, which must not cost a look at the whole screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "pc/host/window.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

// Powers on the adapter in a graphics mode with a picture on it.
void power_screen(int mode, pc::Display display) {
    pc::Settings s = pc::test_settings();
    s.video = pc::Video::tseng;
    s.start_mode = mode;
    s.display = display;
    s.scale = 1;
    pc::power_on(s, pc::PIECE_VIDEO);
    for (uint8_t bank = 0; bank < 12; ++bank) {
        pc::outp(0x3CD, static_cast<uint8_t>(bank * 0x11));
        for (unsigned off = 0; off < 0x10000; ++off) *pc::far_ptr(0xA000, static_cast<uint16_t>(off)) = static_cast<uint8_t>(off * 7 + bank);
    }
}

int mode_width(int mode) { return mode == 0x38 ? 1024 : 640; }
int mode_height(int mode) { return mode == 0x38 ? 768 : 480; }

void BM_PaletteConvert(benchmark::State& state) {
    size_t n = static_cast<size_t>(mode_width(static_cast<int>(state.range(0))) * mode_height(static_cast<int>(state.range(0))));
    std::vector<uint8_t> pixels(n);
    for (size_t i = 0; i < n; ++i) pixels[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint32_t> palette(256), out(n);
    for (unsigned i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
    for (auto _ : state) {
        pc::host::palette_convert(pixels.data(), n, palette.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_PaletteConvert)->Arg(0x2E)->Arg(0x38);

void BM_WindowRefresh(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY: run under Xvfb for the whole refresh");
        return;
    }
    power_screen(static_cast<int>(state.range(0)), pc::Display::window);
    for (auto _ : state) pc::window_refresh();
    pc::power_off();
}
BENCHMARK(BM_WindowRefresh)->Arg(0x2E)->Arg(0x38)->Unit(benchmark::kMicrosecond);

// A still screen: the write watch saw no store since the last look.
void BM_ScreenVersionStill(benchmark::State& state) {
    power_screen(static_cast<int>(state.range(0)), pc::Display::none);
    for (auto _ : state) benchmark::DoNotOptimize(pc::screen_version());
    pc::power_off();
}
BENCHMARK(BM_ScreenVersionStill)->Arg(0x2E)->Arg(0x38)->Unit(benchmark::kMicrosecond);

// A screen written between looks: the store's fault and the watch armed again.
void BM_ScreenVersionChanging(benchmark::State& state) {
    power_screen(static_cast<int>(state.range(0)), pc::Display::none);
    pc::outp(0x3CD, 0x00);
    uint8_t v = 0;
    for (auto _ : state) {
        *pc::far_ptr(0xA000, 100) = ++v;
        benchmark::DoNotOptimize(pc::screen_version());
    }
    pc::power_off();
}
BENCHMARK(BM_ScreenVersionChanging)->Arg(0x2E)->Arg(0x38)->Unit(benchmark::kMicrosecond);

void BM_BoardWaitWithWindow(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY: run under Xvfb for the window");
        return;
    }
    pc::Settings s = pc::test_settings();
    s.video = pc::Video::tseng;
    s.start_mode = 0x2E;
    s.display = pc::Display::window;
    s.scale = 1;
    s.clock = pc::ClockKind::real;
    pc::power_on(s, pc::PIECE_VIDEO | pc::PIECE_CLOCK | pc::PIECE_BOARD);
    pc::window_refresh();
    const uint16_t status = 0x220 + 0xA;
    for (auto _ : state)
        for (long i = 0; i < 65535; ++i) benchmark::DoNotOptimize(pc::inp(status));
    pc::power_off();
}
BENCHMARK(BM_BoardWaitWithWindow)->Unit(benchmark::kMillisecond);

}  // namespace
