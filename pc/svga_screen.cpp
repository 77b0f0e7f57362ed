// The adapter's screen as the host sees it: the version number by which the
// input script tells a still screen, screenshots as palette PNGs, and the
// window that shows the graphics screen and passes its input on as neutral
// events. The window is served from kvpc's own calls (polls and video BIOS
// calls), never from a thread of its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/events.h"
#include "pc/host/png.h"
#include "pc/host/posix.h"
#include "pc/host/window.h"
#include "pc/host/write_watch.h"
#include "pc/machine.h"
#include "pc/svga_adapter.h"
#include "pc/video.h"

namespace pc::svga {
namespace {

constexpr uint64_t EVENT_PERIOD_US = 1000;   // host input is looked at this often
constexpr uint64_t FRAME_PERIOD_US = 16667;  // the window is redrawn at most 60 times a second

// What the screen shows: the mode, the palette and either the graphics
// pixels or the active text page.
struct View {
    int mode = -1;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

uint8_t* bda(unsigned off) { return far_ptr(0x40, static_cast<uint16_t>(off)); }

bool graphics_on() { return memory_size() != 0 && current_mode().graphics; }

View view_now(std::vector<uint8_t>& scratch) {
    View v;
    v.mode = bda(0x49)[0];
    if (graphics_on()) {
        const VideoMode& m = current_mode();
        v.bytes = visible_pixels(scratch);
        v.size = static_cast<size_t>(m.width) * m.height;
    } else {
        // With no VGA at all the text page is still the screen.
        unsigned columns = std::clamp(bda(0x4A)[0] | bda(0x4A)[1] << 8, 1, 132);
        unsigned rows = std::clamp(bda(0x84)[0] + 1, 1, 60);
        unsigned start = (bda(0x4E)[0] | bda(0x4E)[1] << 8) & 0x7FFF;
        v.bytes = far_ptr(0xB800, static_cast<uint16_t>(start));
        v.size = std::min<size_t>(2u * columns * rows, 0x8000 - start);
    }
    return v;
}

// What the screen shows beyond the bytes it is built of: the mode and the
// start of the text page.
struct Frame {
    int mode = -1;
    const uint8_t* bytes = nullptr;
    bool operator==(const Frame&) const = default;
};

struct HostScreen {
    bool window = false;  // a window is wanted and the display is there
    int scale = 0;        // 0: fit the display
    std::string screenshot;
    int poll_hook = 0, exit_hook = 0;
    uint64_t events_at = 0, drawn_at = 0;
    bool pumping = false;
    int pointer_x = -1, pointer_y = -1;
    uint64_t shown = 0;  // the screen version in the window
    std::vector<uint8_t> scratch;
};

HostScreen hs;

// The screen version: stores into the screen's windows (seen by the write
// watch), the adapter's own writes (palette, mode sets), and what frames
// the screen (mode, text page) - never the contents, so a store of the
// value already there counts as much as any.
struct Version {
    uint64_t number = 0;
    uint64_t stores = 0, written = 0;
    Frame frame;
};
Version version;
uint64_t adapter_writes = 0;

uint8_t level8(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

void draw_window() {
    hs.shown = screen_version();
    View v = view_now(hs.scratch);
    uint32_t palette[256];
    const uint8_t* levels = dac_levels();
    for (int i = 0; i < 256; ++i)
        palette[i] = static_cast<uint32_t>(level8(levels[3 * i])) << 16 |
                     static_cast<uint32_t>(level8(levels[3 * i + 1])) << 8 | level8(levels[3 * i + 2]);
    host::window_draw(v.bytes, palette);
    hs.drawn_at = host::monotonic_us();
}

void pointer_to(int x, int y) {
    if (x == hs.pointer_x && y == hs.pointer_y) return;
    hs.pointer_x = x, hs.pointer_y = y;
    event_pointer_move(x, y);
}

void take_events() {
    host::WindowEvent e{host::WindowEvent::Kind::motion};
    while (host::window_next_event(e)) {
        switch (e.kind) {
            case host::WindowEvent::Kind::close:
                std::fprintf(stderr, "kvpc: window closed\n");
                dos_exit(130);
            case host::WindowEvent::Kind::motion: pointer_to(e.x, e.y); break;
            case host::WindowEvent::Kind::button:
                pointer_to(e.x, e.y);
                event_button(static_cast<MouseButton>(e.button), e.down);
                break;
            case host::WindowEvent::Kind::key: event_key(e.scan, e.ch); break;
        }
    }
}

void at_exit() {
    std::string why;
    if (!hs.screenshot.empty() && !write_screenshot(hs.screenshot, why)) {
        std::fprintf(stderr, "kvpc: cannot write the screenshot %s: %s\n", hs.screenshot.c_str(), why.c_str());
        note_failure();
    }
    host::window_stop();
    hs.window = false;
}

}  // namespace

void screen_written() { ++adapter_writes; }

void screen_power_on(const Settings& s, bool adapter) {
    hs = HostScreen{};
    // The graphics window at A000 and the text pages at B000 and B800.
    host::watch_writes(linear_ptr(WINDOW_LINEAR), 0x20000);
    version = Version{};
    version.number = 1;
    hs.scale = s.scale;
    hs.screenshot = s.screenshot;
    if (adapter && s.display == Display::window) {
        std::string error;
        if (host::window_start(error)) {
            hs.window = true;
            hs.poll_hook = add_poll_hook([](PollKind) { window_pump(); });
        } else if (std::getenv("KVPC_DISPLAY")) {
            std::fprintf(stderr, "kvpc: KVPC_DISPLAY: cannot open a window (%s)\n", error.c_str());
            std::exit(2);
        }
        // Otherwise the display named by DISPLAY is not there: headless, as
        // without one.
    }
    hs.exit_hook = add_exit_hook(at_exit);
}

void screen_power_off() {
    if (hs.poll_hook) remove_poll_hook(hs.poll_hook);
    remove_exit_hook(hs.exit_hook);
    host::window_stop();
    hs = HostScreen{};
    host::watch_writes(nullptr, 0);
}

void screen_mode_changed() {
    if (!hs.window) return;
    const VideoMode& m = current_mode();
    if (!m.graphics) {
        host::window_hide();
        return;
    }
    int scale = hs.scale ? hs.scale : host::window_fit_scale(m.width, m.height);
    std::string error;
    if (!host::window_show(m.width, m.height, scale, error)) {
        std::fprintf(stderr, "kvpc: the window cannot be shown (%s)\n", error.c_str());
        return;
    }
    draw_window();
}

}  // namespace pc::svga

namespace pc {

using namespace svga;

uint64_t screen_version() {
    std::vector<uint8_t> none;
    Frame f;
    f.mode = bda(0x49)[0];
    if (!graphics_on()) f.bytes = view_now(none).bytes;
    const uint64_t stores = host::watch_count();
    if (stores != version.stores || adapter_writes != version.written || !(f == version.frame)) {
        ++version.number;
        version.stores = stores, version.written = adapter_writes, version.frame = f;
    }
    host::watch_arm();
    return version.number;
}

bool screen_untouched() {
    return host::watch_armed() && host::watch_count() == version.stores && adapter_writes == version.written &&
           bda(0x49)[0] == version.frame.mode;
}

bool write_screenshot(const std::string& path) {
    std::string why;
    return write_screenshot(path, why);
}

bool write_screenshot(const std::string& path, std::string& why) {
    if (!graphics_on()) {
        static const uint8_t black[8 * 8] = {};
        static const uint8_t palette[3] = {0, 0, 0};
        return host::write_palette_png(path, 8, 8, black, palette, 1, why);
    }
    const VideoMode& m = current_mode();
    std::vector<uint8_t> scratch;
    const uint8_t* pixels = visible_pixels(scratch);
    uint8_t palette[768];
    const uint8_t* levels = dac_levels();
    for (int i = 0; i < 768; ++i) palette[i] = level8(levels[i]);
    return host::write_palette_png(path, m.width, m.height, pixels, palette, 256, why);
}

void window_pump() {
    if (!hs.window || hs.pumping) return;
    hs.pumping = true;  // an event handler that calls the BIOS does not pump again
    uint64_t now = host::monotonic_us();
    if (now - hs.events_at >= EVENT_PERIOD_US) {
        hs.events_at = now;
        take_events();
    }
    if (host::window_visible()) {
        bool due = now - hs.drawn_at >= FRAME_PERIOD_US;
        if (host::window_damaged() || (due && screen_version() != hs.shown)) draw_window();
    }
    hs.pumping = false;
}

void window_refresh() {
    if (hs.window && host::window_visible()) draw_window();
}

bool window_open() { return hs.window; }

}  // namespace pc
