/*
 * Runs one Xvfb process for the tests and looks at its windows over an Xlib connection. xvfb_start
 * forks the server and returns the display name read from a pipe; an XProbe is then built with
 * that name, and xvfb_stop ends the server whose process number is kept here. Most probe methods
 * answer 0 or false without a connection, but title_of goes straight to Xlib and needs an open
 * one.
 */
#include "tests/svga/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {
namespace {

// Set only once the server has reported its display, so xvfb_stop does nothing after a failed
// start or a second stop.
pid_t xvfb = -1;

Display* display(void* p) { return static_cast<Display*>(p); }

// Xlib's default handler ends the process; with this one the failed call returns its failure
// status instead.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool xvfb_start(int width, int height, std::string& name) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the tests
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        // The write end of the pipe stays open across the exec, and Xvfb is told its number.
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when the exec fails; _exit keeps the child from running the test program's
        // exit handlers.
        _exit(127);
    }
    // With the parent's copy closed, a child that dies gives end of file at once instead of a wait
    // for the timeout.
    close(fds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    // The 15 seconds are allowed for each byte, not for the whole number.
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (::poll(&p, 1, 15000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The child may be dead or merely silent; waitpid reaps it either way.
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    xvfb = pid;
    name = ":" + number;
    return true;
}

void xvfb_stop() {
    if (xvfb <= 0) return;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
}

XProbe::XProbe(const std::string& name) {
    dpy_ = XOpenDisplay(name.c_str());
    XSetErrorHandler(ignore_errors);  // a window may go away while we look
}

XProbe::~XProbe() {
    if (dpy_) XCloseDisplay(display(dpy_));
}

// The window's title as UTF-8: _NET_WM_NAME, else WM_NAME.
std::string XProbe::title_of(unsigned long window) {
    Display* d = display(dpy_);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length of 1024 counts 32-bit units, so up to 4096 bytes are read. A missing property
    // also returns Success, but with format 0.
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(d, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

unsigned long XProbe::find_window(const std::string& title) {
    if (!dpy_) return 0;
    Display* d = display(dpy_);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    unsigned long found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        // An unmapped window with the right title counts as absent, which is how the tests see it
        // hidden.
        if (title_of(children[i]) == title && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

bool XProbe::window_size(unsigned long window, int& width, int& height) {
    XWindowAttributes a;
    if (!dpy_ || !XGetWindowAttributes(display(dpy_), window, &a)) return false;
    width = a.width, height = a.height;
    return true;
}

bool XProbe::grab(unsigned long window, int width, int height, std::vector<uint32_t>& out) {
    if (!dpy_) return false;
    // The rectangle must lie inside a viewable window, or the server refuses and the result is
    // null.
    XImage* img = XGetImage(display(dpy_), window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return false;
    // Each mask to its 8-bit level, whatever the visual's layout.
    auto level = [](unsigned long pixel, unsigned long mask) {
        // A mask of 0xF800 gives shift 11 and mask 31, so a field of 31 becomes 31 * 255 / 31 =
        // 255. An empty mask gives 0, with 1 as the divisor.
        int shift = 0;
        while (mask && !(mask & 1)) mask >>= 1, ++shift;
        return static_cast<uint32_t>(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            out[static_cast<size_t>(y) * width + x] =
                level(p, img->red_mask) << 16 | level(p, img->green_mask) << 8 | level(p, img->blue_mask);
        }
    XDestroyImage(img);
    return true;
}

void XProbe::request_close(unsigned long window) {
    if (!dpy_) return;
    Display* d = display(dpy_);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, window, False, NoEventMask, &e);
    // XSendEvent only queues the request, and no reply is awaited that would push it out.
    XFlush(d);
}

}  // namespace kvtest
