// The host window through SDL2: a streaming texture of the screen's size,
// drawn with nearest-pixel sampling at a whole zoom, or stretched (aspect
// kept) when the user or a window manager resizes the window, and the
// window's input turned into PC terms through what is shown.
#include "pc/host/window.h"

#include <SDL2/SDL.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace pc::host {
namespace {

// A default-built Window is the unstarted state: window_start and window_stop both assign one to
// clear the old state. width, height and scale describe the present texture, and they change only
// after a texture of that size has been made.
struct Window {
    bool started = false;
    SDL_Window* win = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0, scale = 1;
    bool visible = false, damaged = false;
};

Window w;

// Does nothing without a texture. The pointer must be cleared: window_draw skips drawing while it
// is null, and window_show takes null as the sign to make a new one.
void drop_texture() {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = nullptr;
}

// The program and the folder it runs in, as a user tells two runs apart.
std::string title() {
    std::string t = program_invocation_short_name;
    std::string folder(4096, '\0');
    if (getcwd(folder.data(), folder.size())) t += " \u2014 " + std::string(folder.c_str());
    return t;
}

// --- keys ---------------------------------------------------------------------
//
// Scan codes are those of set 1, as the BIOS stores them; characters those of
// the US layout. Alt takes precedence over Ctrl, Ctrl over Shift.

constexpr uint8_t GREY = 0xE0;  // the character of the grey cursor block

// Letters a..z, their scan codes.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// A zero in alt_scan likewise means no keystroke with Alt. The test has to be on the scan code,
// since character 0 is a real result: Ctrl+2 gives (03h, 00h).
struct TypingKey {
    SDL_Scancode sdl;
    uint8_t scan, normal, shifted;  // shifted 0: (scan, 00h)
    uint8_t ctrl_scan, ctrl_ch;     // ctrl_scan 0: no keystroke with Ctrl
    uint8_t alt_scan, alt_ch;
};

// Searched from the top by SDL scancode. Two SDL keys may share a PC scan code, as the two
// backslash entries with 2Bh do. Num Lock has no effect on the keypad keys listed here.
constexpr TypingKey TYPING[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B, 0x01, 0x1B, 0x01, 0},
    {SDL_SCANCODE_1, 0x02, '1', '!', 0, 0, 0x78, 0},
    {SDL_SCANCODE_2, 0x03, '2', '@', 0x03, 0x00, 0x79, 0},
    {SDL_SCANCODE_3, 0x04, '3', '#', 0, 0, 0x7A, 0},
    {SDL_SCANCODE_4, 0x05, '4', '$', 0, 0, 0x7B, 0},
    {SDL_SCANCODE_5, 0x06, '5', '%', 0, 0, 0x7C, 0},
    {SDL_SCANCODE_6, 0x07, '6', '^', 0x07, 0x1E, 0x7D, 0},
    {SDL_SCANCODE_7, 0x08, '7', '&', 0, 0, 0x7E, 0},
    {SDL_SCANCODE_8, 0x09, '8', '*', 0, 0, 0x7F, 0},
    {SDL_SCANCODE_9, 0x0A, '9', '(', 0, 0, 0x80, 0},
    {SDL_SCANCODE_0, 0x0B, '0', ')', 0, 0, 0x81, 0},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_', 0x0C, 0x1F, 0x82, 0},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+', 0, 0, 0x83, 0},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08, 0x0E, 0x7F, 0x0E, 0},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0, 0x94, 0x00, 0xA5, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{', 0x1A, 0x1B, 0x1A, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}', 0x1B, 0x1D, 0x1B, 0},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D, 0x1C, 0x0A, 0x1C, 0},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':', 0, 0, 0x27, 0},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"', 0, 0, 0x28, 0},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~', 0, 0, 0x29, 0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|', 0x2B, 0x1C, 0x2B, 0},
    {SDL_SCANCODE_NONUSHASH, 0x2B, '\\', '|', 0x2B, 0x1C, 0x2B, 0},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<', 0, 0, 0x33, 0},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>', 0, 0, 0x34, 0},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?', 0, 0, 0x35, 0},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' ', 0x39, ' ', 0x39, ' '},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, '\\', '|', 0, 0, 0, 0},
    // The grey keys of the keypad.
    {SDL_SCANCODE_KP_DIVIDE, GREY, '/', '/', 0x95, 0x00, 0xA4, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*', 0x96, 0x00, 0x37, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-', 0x8E, 0x00, 0x4A, 0},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+', 0x90, 0x00, 0x4E, 0},
    {SDL_SCANCODE_KP_ENTER, GREY, 0x0D, 0x0D, GREY, 0x0A, 0xA6, 0},
};

// The grey cursor block: character E0h, or 00h with Alt.
struct CursorKey {
    // There is no column for Shift because it changes nothing here: Shift+Home gives (47h, E0h),
    // just as Home does.
    SDL_Scancode sdl;
    uint8_t scan, ctrl_scan, alt_scan;
};

constexpr CursorKey CURSOR[] = {
    {SDL_SCANCODE_INSERT, 0x52, 0x92, 0xA2}, {SDL_SCANCODE_HOME, 0x47, 0x77, 0x97},
    {SDL_SCANCODE_PAGEUP, 0x49, 0x84, 0x99}, {SDL_SCANCODE_DELETE, 0x53, 0x93, 0xA3},
    {SDL_SCANCODE_END, 0x4F, 0x75, 0x9F},    {SDL_SCANCODE_PAGEDOWN, 0x51, 0x76, 0xA1},
    {SDL_SCANCODE_RIGHT, 0x4D, 0x74, 0x9D},  {SDL_SCANCODE_LEFT, 0x4B, 0x73, 0x9B},
    {SDL_SCANCODE_DOWN, 0x50, 0x91, 0xA0},   {SDL_SCANCODE_UP, 0x48, 0x8D, 0x98},
};

// The number keys of the keypad: the digit with Num Lock (or Shift), the
// cursor function (character 00h) without.
struct PadKey {
    SDL_Scancode sdl;
    uint8_t scan, digit, ctrl_scan;
};

// The scan codes with Ctrl equal those of the matching CURSOR keys, so only the character tells
// them apart: Ctrl+Home gives (77h, E0h), Ctrl with keypad 7 gives (77h, 00h).
constexpr PadKey PAD[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7', 0x77}, {SDL_SCANCODE_KP_8, 0x48, '8', 0x8D},
    {SDL_SCANCODE_KP_9, 0x49, '9', 0x84}, {SDL_SCANCODE_KP_4, 0x4B, '4', 0x73},
    {SDL_SCANCODE_KP_5, 0x4C, '5', 0x8F}, {SDL_SCANCODE_KP_6, 0x4D, '6', 0x74},
    {SDL_SCANCODE_KP_1, 0x4F, '1', 0x75}, {SDL_SCANCODE_KP_2, 0x50, '2', 0x91},
    {SDL_SCANCODE_KP_3, 0x51, '3', 0x76}, {SDL_SCANCODE_KP_0, 0x52, '0', 0x92},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', 0x93},
};

// Returns true so that a caller can store the keystroke and report success in one return
// statement.
bool give(uint8_t s, uint8_t c, uint8_t& scan, uint8_t& ch) {
    scan = s, ch = c;
    return true;
}

}  // namespace

// Tries letters, then function keys, then the three tables. scan and ch are written only through
// give, so they keep their old values when the result is false.
bool bios_keystroke(int code, const KeyState& m, uint8_t& scan, uint8_t& ch) {
    // Relies on SDL numbering A to Z consecutively: i indexes LETTER_SCAN and is also the distance
    // from 'a'. Ctrl+C has i = 2 and gives (2Eh, 03h).
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        int i = code - SDL_SCANCODE_A;
        uint8_t s = LETTER_SCAN[i];
        if (m.alt) return give(s, 0, scan, ch);
        if (m.ctrl) return give(s, static_cast<uint8_t>(i + 1), scan, ch);
        // Shift and Caps Lock cancel each other: either alone gives a capital, both together a
        // small letter. Caps Lock is looked at for letters only.
        return give(s, static_cast<uint8_t>((m.shift != m.caps ? 'A' : 'a') + i), scan, ch);
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        // Per shift state (none, Shift, Ctrl, Alt): F1-F10 run on from a base,
        // F11 and F12 from another.
        static constexpr uint8_t F1_BASE[4] = {0x3B, 0x54, 0x5E, 0x68};
        static constexpr uint8_t F11_BASE[4] = {0x85, 0x87, 0x89, 0x8B};
        int i = code - SDL_SCANCODE_F1;
        int state = m.alt ? 3 : m.ctrl ? 2 : m.shift ? 1 : 0;
        // Shift+F3 has i = 2 and gives 54h + 2 = 56h; Ctrl+F12 has i = 11 and gives 89h + 11 - 10
        // = 8Ah.
        uint8_t s = static_cast<uint8_t>(i < 10 ? F1_BASE[state] + i : F11_BASE[state] + i - 10);
        return give(s, 0, scan, ch);
    }
    for (const TypingKey& k : TYPING) {
        if (k.sdl != code) continue;
        // A key without an entry for the held modifier gives no keystroke at all, rather than
        // falling back to its plain character.
        if (m.alt) return k.alt_scan ? give(k.alt_scan, k.alt_ch, scan, ch) : false;
        if (m.ctrl) return k.ctrl_scan ? give(k.ctrl_scan, k.ctrl_ch, scan, ch) : false;
        if (m.shift) return give(k.scan, k.shifted, scan, ch);
        return give(k.scan, k.normal, scan, ch);
    }
    for (const CursorKey& k : CURSOR) {
        if (k.sdl != code) continue;
        if (m.alt) return give(k.alt_scan, 0, scan, ch);
        if (m.ctrl) return give(k.ctrl_scan, GREY, scan, ch);
        return give(k.scan, GREY, scan, ch);
    }
    for (const PadKey& k : PAD) {
        if (k.sdl != code) continue;
        if (m.alt) return false;  // Alt with digits enters a character code: not kept
        if (m.ctrl) return give(k.ctrl_scan, 0, scan, ch);
        // Shift reverses Num Lock: with just one of them keypad 7 gives (47h, '7'), with both or
        // neither (47h, 00h).
        if (m.num != m.shift) return give(k.scan, k.digit, scan, ch);
        if (k.scan == 0x4C) return false;  // the middle key has no cursor function
        return give(k.scan, 0, scan, ch);
    }
    return false;
}

// A pixel byte can be up to 255 and is not checked, so palette needs all 256 entries; out needs
// room for n values.
void palette_convert(const uint8_t* pixels, std::size_t n, const uint32_t* palette, uint32_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = palette[pixels[i]];
}

// A second call while started changes nothing and succeeds. A failure leaves w unstarted, so the
// call can be repeated later.
bool window_start(std::string& error) {
    if (w.started) return true;
    // Without a display SDL would settle for its invisible offscreen driver:
    // a window nobody sees is no window (unless asked for by SDL_VIDEODRIVER).
    auto set = [](const char* name) {
        // A variable that is set but empty counts as not set.
        const char* v = std::getenv(name);
        return v && *v;
    };
    bool chosen = set("SDL_VIDEODRIVER");
    if (!chosen && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        error = "no display: DISPLAY is not set";
        return false;
    }
    if (!chosen) {
        // Only the kinds of display there are, X first as SDL prefers it.
        std::string drivers = set("DISPLAY") ? "x11" : "";
        // SDL tries a comma-separated list in order: with both variables set it is "x11,wayland".
        if (set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // Must come before SDL starts, or SDL would catch SIGINT and SIGTERM itself and turn them into
    // quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL reads this when a texture is created, so it has to be set before window_show makes one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Otherwise closing the only window would bring a quit event after the window's own close
    // event, and window_next_event would report close twice.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Every click belongs to the machine's mouse: SDL would otherwise drop a
    // press that comes within 10 ms of the window gaining focus, which it
    // also gains each time it is shown on a display without a window manager.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!chosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        error = "no display";
        return false;
    }
    w = Window{};
    w.started = true;
    return true;
}

// Frees in order of dependence: the texture belongs to the renderer, the renderer to the window.
// SDL_Quit ends all SDL subsystems, so any other use of SDL in the process must be over by then.
// Afterwards window_start may be called again.
void window_stop() {
    if (!w.started) return;
    drop_texture();
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.win) SDL_DestroyWindow(w.win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    w = Window{};
}

// Tries the largest zoom first, on display 0. With 1920x1080 usable, a 640x480 screen fails at 4
// (2560 wide) and 3 (1440 high) and gets 2. The answer is 1 also when the display can't be asked
// or even zoom 1 does not fit.
int window_fit_scale(int width, int height) {
    SDL_Rect r;
    if (!w.started || SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
    for (int s = 4; s > 1; --s)
        if (width * s <= r.w && height * s <= r.h) return s;
    return 1;
}

bool window_show(int width, int height, int scale, std::string& error) {
    if (!w.started) {
        error = "no display";
        return false;
    }
    if (!w.win) {
        w.win = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 width * scale, height * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!w.win) {
            error = SDL_GetError();
            return false;
        }
        w.renderer = SDL_CreateRenderer(w.win, -1, 0);
        if (!w.renderer) w.renderer = SDL_CreateRenderer(w.win, -1, SDL_RENDERER_SOFTWARE);
        if (!w.renderer) {
            error = SDL_GetError();
            SDL_DestroyWindow(w.win);
            w.win = nullptr;
            return false;
        }
    }
    if (width != w.width || height != w.height || scale != w.scale || !w.texture) {
        drop_texture();
        SDL_SetWindowSize(w.win, width * scale, height * scale);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      width, height);
        // The screen fills the window whatever its size, its aspect kept,
        // and SDL gives pointer positions in screen pixels of what is shown.
        if (w.texture && SDL_RenderSetLogicalSize(w.renderer, width, height) != 0) drop_texture();
        if (!w.texture) {
            error = SDL_GetError();
            return false;
        }
        w.width = width, w.height = height, w.scale = scale;
    }
    if (!w.visible) {
        SDL_ShowWindow(w.win);
        SDL_ShowCursor(SDL_DISABLE);  // the machine's mouse driver draws its own
        w.visible = true;
    }
    w.damaged = true;
    return true;
}

// Window, renderer and texture are kept, so a later window_show of the same size only has to show
// the window again.
void window_hide() {
    if (w.win && w.visible) SDL_HideWindow(w.win);
    w.visible = false;
}

bool window_visible() { return w.visible; }
// Set by window_show and by events that window_next_event takes in, cleared by window_draw;
// uncovering is noticed only while events are being fetched.
bool window_damaged() { return w.damaged; }

void window_draw(const uint8_t* pixels, const uint32_t* palette) {
    if (!w.visible || !w.texture) return;
    void* dest;
    int pitch;
    if (SDL_LockTexture(w.texture, nullptr, &dest, &pitch) != 0) return;
    for (int y = 0; y < w.height; ++y)
        palette_convert(pixels + static_cast<std::size_t>(y) * w.width, static_cast<std::size_t>(w.width),
                        palette, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dest) + y * pitch));
    SDL_UnlockTexture(w.texture);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);  // the bars beside a stretched screen
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
    w.damaged = false;
}

bool window_next_event(WindowEvent& e) {
    if (!w.started) return false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Already in screen pixels (the logical size); the bars beside the
        // picture give positions off it, held at its edge.
        auto pixel = [](int v, int limit) { return std::clamp(v, 0, std::max(limit - 1, 0)); };
        switch (ev.type) {
            case SDL_QUIT:
                e = WindowEvent{WindowEvent::Kind::close};
                return true;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                    e = WindowEvent{WindowEvent::Kind::close};
                    return true;
                }
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED || ev.window.event == SDL_WINDOWEVENT_SHOWN ||
                    ev.window.event == SDL_WINDOWEVENT_RESTORED || ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    w.damaged = true;
                break;
            case SDL_MOUSEMOTION:
                e = WindowEvent{WindowEvent::Kind::motion};
                e.x = pixel(ev.motion.x, w.width), e.y = pixel(ev.motion.y, w.height);
                return true;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = ev.button.button == SDL_BUTTON_LEFT    ? 0
                        : ev.button.button == SDL_BUTTON_RIGHT ? 1
                        : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
                if (b < 0) break;
                e = WindowEvent{WindowEvent::Kind::button};
                e.x = pixel(ev.button.x, w.width), e.y = pixel(ev.button.y, w.height);
                e.button = b;
                e.down = ev.type == SDL_MOUSEBUTTONDOWN;
                return true;
            }
            case SDL_KEYDOWN: {
                Uint16 mod = ev.key.keysym.mod;
                KeyState m;
                m.shift = mod & KMOD_SHIFT, m.ctrl = mod & KMOD_CTRL, m.alt = mod & KMOD_ALT;
                m.caps = mod & KMOD_CAPS, m.num = mod & KMOD_NUM;
                e = WindowEvent{WindowEvent::Kind::key};
                if (bios_keystroke(ev.key.keysym.scancode, m, e.scan, e.ch)) return true;
                break;
            }
            default: break;
        }
    }
    return false;
}

}  // namespace pc::host
