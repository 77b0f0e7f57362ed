// DOS services: raw files on host paths, program exit, and interrupt 21h.
// File names know no case, as on DOS: each part of a path names the entry
// of exactly that name, else the one entry of its folder that matches it
// ignoring case (docs/BEHAVIOUR.md, Mends).
//
// Interrupt 21h functions answered:
//   25h  set vector          AL = number, ES:DX = handler
//   35h  get vector          AL = number -> ES:BX
//   4Ch  exit                AL = status
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pc/host/posix.h"
#include "pc/machine.h"

namespace pc {

void run_exit_hooks();

namespace {

// Handles open for writing. A block file is changed by several writes in
// place between its open and its close; Ctrl-C or a plain kill meanwhile
// waits for the close, so that it never ends a program half-way through
// a save (docs/BEHAVIOUR.md, Mends). Only SIGKILL cannot wait. A file
// opened for writing is held by this program alone until it is closed, as
// DOS's file sharing denies others the write: two programs writing one
// block file in place would each place blocks by the directory it read
// (docs/BEHAVIOUR.md, Mends). One opened for reading is shared with other
// readers, and waits for a writer's close: it never reads a save half-done.
std::set<int> writers;
// Handles written to since their last commit: their close commits them, so
// that a file a program has closed is on the disk, a power cut after it
// included (docs/BEHAVIOUR.md, Mends).
std::set<int> unsynced;

int opened_for_writing(int fd) {
    if (fd >= 0 && writers.insert(fd).second && writers.size() == 1) host::hold_ends();
    return fd;
}

bool same_ignoring_case(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The host path of a DOS path, part by part. A part that matches nothing
// stays as written (an open then fails, a create makes that name). Two
// entries or more that match only ignoring case make the name ambiguous:
// false, with the entries named in ambiguous.
bool find_host_name(const char* path, std::string& out, std::string& ambiguous) {
    const std::string p = path;
    out.clear();
    ambiguous.clear();
    bool matching = true;  // past a part that matched nothing, nothing can
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t end = std::min(p.find('/', i), p.size());
        std::string part = p.substr(i, end - i);
        if (matching && !part.empty() && part != "." && part != ".." && !host::path_exists(out + part)) {
            std::vector<std::string> found;
            for (const std::string& e : host::list_dir(out.empty() ? "." : out))
                if (same_ignoring_case(e, part)) found.push_back(e);
            std::sort(found.begin(), found.end());
            if (found.size() > 1) {
                for (std::size_t k = 0; k < found.size(); ++k)
                    ambiguous += (k == 0 ? "'" : k + 1 == found.size() ? " and '" : ", '") + out + found[k] + "'";
                return false;
            }
            if (found.empty()) matching = false;
            else part = found[0];
        }
        out += part;
        if (end == p.size()) break;
        out += '/';
        i = end + 1;
    }
    return true;
}

// As find_host_name, the ambiguity said on standard error.
bool host_name(const char* path, std::string& out) {
    std::string names;
    if (find_host_name(path, out, names)) return true;
    std::fprintf(stderr, "kvpc: %s is ambiguous: %s match it ignoring case; not opened\n", path, names.c_str());
    return false;
}

}  // namespace

bool dos_host_name(const char* path, std::string& host, std::string& ambiguous) {
    if (!path) return false;
    return find_host_name(path, host, ambiguous);
}

int dos_open(const char* path, int access) {
    if (!path || access < 0 || access > 2) return -1;
    std::string name;
    if (!host_name(path, name)) return -1;
    if (access == 0) return host::open_held(name.c_str(), access, path);
    return opened_for_writing(host::open_held(name.c_str(), access, path));
}

// A file that matches the name ignoring case is the one created anew.
int dos_create(const char* path) {
    if (!path) return -1;
    std::string name;
    if (!host_name(path, name)) return -1;
    return opened_for_writing(host::open_file(name.c_str(), 2, true));
}

int dos_read(int handle, void* buffer, unsigned count) {
    if (handle < 0) return -1;
    return host::read_file(handle, buffer, count);
}

int dos_write(int handle, const void* buffer, unsigned count) {
    if (handle < 0) return -1;
    if (count > 0) unsynced.insert(handle);
    return host::write_file(handle, buffer, count);
}

int dos_commit(int handle) {
    if (handle < 0) return -1;
    unsynced.erase(handle);
    return host::sync_file(handle) == 0 ? 0 : -1;
}

int32_t dos_seek(int handle, int32_t offset, int whence) {
    if (handle < 0 || whence < 0 || whence > 2) return -1;
    int64_t r = host::seek_file(handle, offset, whence);
    return r < 0 || r > 0x7FFFFFFF ? -1 : static_cast<int32_t>(r);
}

int dos_close(int handle) {
    if (handle < 0) return -1;
    bool synced = !unsynced.count(handle) || dos_commit(handle) == 0;
    int r = host::close_held(handle) == 0 && synced ? 0 : -1;
    if (writers.erase(handle) && writers.empty()) host::let_go_ends();
    return r;
}

void dos_exit(int status) {
    run_exit_hooks();
    // Output that could not be written (a full disk, /dev/full) is said,
    // not lost unsaid; the program's own status stays unless it is 0.
    bool flushed = std::fflush(stdout) == 0;
    int e = errno;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "kvpc: the program's output could not be written%s%s\n", flushed ? "" : ": ",
                     flushed ? "" : std::strerror(e));
        note_failure();
    }
    std::fflush(stderr);
    status &= 0xFF;
    std::exit(status == 0 && failure_noted() ? 1 : status);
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
