// DOS services: raw files on host paths, program exit, and interrupt 21h.
//
// Interrupt 21h functions answered:
//   25h  set vector          AL = number, ES:DX = handler
//   35h  get vector          AL = number -> ES:BX
//   4Ch  exit                AL = status
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {

void run_exit_hooks();

namespace {

// Handles open for writing. A block file is changed by several writes in
// place between its open and its close; Ctrl-C or a plain kill meanwhile
// waits for the close, so that it never ends a program half-way through
// a save (docs/BEHAVIOUR.md, Mends). Only SIGKILL cannot wait.
std::set<int> writers;

int opened_for_writing(int fd) {
    if (fd >= 0 && writers.insert(fd).second && writers.size() == 1) host::hold_ends();
    return fd;
}

}  // namespace

int dos_open(const char* path, int access) {
    if (!path || access < 0 || access > 2) return -1;
    int fd = host::open_file(path, access, false);
    return access == 0 ? fd : opened_for_writing(fd);
}

int dos_create(const char* path) {
    if (!path) return -1;
    return opened_for_writing(host::open_file(path, 2, true));
}

int dos_read(int handle, void* buffer, unsigned count) {
    if (handle < 0) return -1;
    return host::read_file(handle, buffer, count);
}

int dos_write(int handle, const void* buffer, unsigned count) {
    if (handle < 0) return -1;
    return host::write_file(handle, buffer, count);
}

int32_t dos_seek(int handle, int32_t offset, int whence) {
    if (handle < 0 || whence < 0 || whence > 2) return -1;
    int64_t r = host::seek_file(handle, offset, whence);
    return r < 0 || r > 0x7FFFFFFF ? -1 : static_cast<int32_t>(r);
}

int dos_close(int handle) {
    if (handle < 0) return -1;
    int r = host::close_file(handle) == 0 ? 0 : -1;
    if (writers.erase(handle) && writers.empty()) host::let_go_ends();
    return r;
}

void dos_exit(int status) {
    run_exit_hooks();
    // Output that could not be written (a full disk, /dev/full) is said,
    // not lost unsaid; the program's own status stays.
    bool flushed = std::fflush(stdout) == 0;
    int e = errno;
    if (!flushed || std::ferror(stdout))
        std::fprintf(stderr, "kvpc: the program's output could not be written%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(e));
    std::fflush(stderr);
    std::exit(status & 0xFF);
}

void dos_power_on(const Settings&) {
    set_service(0x21, 0xF000, 0x1021, [](Regs& r) {
        switch (r.ah) {
            case 0x25: set_vector(r.al, r.ds, r.dx); break;
            case 0x35: get_vector(r.al, r.es, r.bx); break;
            case 0x4C: dos_exit(r.al);
            default: r.cflag = 1; r.ax = 1; break;  // invalid function
        }
    });
}

void dos_power_off() {}

}  // namespace pc
