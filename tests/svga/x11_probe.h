// The tests' look at a virtual X server: starting Xvfb, finding the kvpc
// window, reading its pixels and closing it as a window manager would. Kept
// apart from the tests because Xlib's macros clash with GoogleTest's names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Starts Xvfb on a free display with a screen of width x height; false when
// there is no Xvfb or it does not come up.
bool xvfb_start(int width, int height, std::string& display);
void xvfb_stop();

class XProbe {
public:
    explicit XProbe(const std::string& display);
    ~XProbe();
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;
    bool connected() const { return dpy_ != nullptr; }

    // The viewable top-level window of that title; 0 when there is none.
    unsigned long find_window(const std::string& title);
    std::string title_of(unsigned long window);
    bool window_size(unsigned long window, int& width, int& height);
    // The window's pixels as 0x00RRGGBB, row after row.
    bool grab(unsigned long window, int width, int height, std::vector<uint32_t>& out);
    // Asks the window to close (WM_DELETE_WINDOW), as a window manager does.
    void request_close(unsigned long window);

private:
    void* dpy_ = nullptr;
};

}  // namespace kvtest
