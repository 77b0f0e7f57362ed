// Test support, preloaded into a program: with KVTEST_KILL_AT=N the program
// is killed (SIGKILL) at its Nth write to a file, file mapping or file lock,
// the steps at which a user's kill -9 changes what it leaves behind. A write
// it is killed at is cut short first, half of its bytes written, as when a
// kill arrives between the pages of a long write. Without the setting the
// calls only pass through. With KVTEST_STOP_AT=N it stops itself (SIGSTOP)
// instead, before its Nth exclusive file lock: between two steps of its work
// on the EMS store, holding no lock, so that other programs can run while it
// waits for SIGCONT. With KVTEST_STOP_AFTER_MAP=N it stops after its Nth
// mapping of a file: where a program that maps the store's pages has just
// been given one and not yet written to it. With KVTEST_STOP_HOLDING=N it
// stops right after its Nth exclusive lock is taken, holding it, as a
// user's Ctrl-Z at that moment; with KVTEST_STOP_PWRITE=N before its Nth
// positioned write (the EMS store clears a new handle's pages so).
#include <dlfcn.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

long setting(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atol(v) : 0L;
}

bool due() {
    static const long kill_at = setting("KVTEST_KILL_AT");
    static long calls = 0;
    return kill_at > 0 && ++calls == kill_at;
}

void stop_if_due() {
    static const long stop_at = setting("KVTEST_STOP_AT");
    static long locks = 0;
    if (stop_at > 0 && ++locks == stop_at) raise(SIGSTOP);
}

void stop_after_map_if_due() {
    static const long stop_at = setting("KVTEST_STOP_AFTER_MAP");
    static long maps = 0;
    if (stop_at > 0 && ++maps == stop_at) raise(SIGSTOP);
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fd > 2 && due()) {
        if (n > 1) next(fd, buf, n / 2);
        raise(SIGKILL);
    }
    return next(fd, buf, n);
}

extern "C" void* mmap(void* at, size_t len, int prot, int flags, int fd, off_t offset) {
    static auto next = real<void* (*)(void*, size_t, int, int, int, off_t)>("mmap");
    if (fd >= 0 && due()) raise(SIGKILL);
    void* mapped = next(at, len, prot, flags, fd, offset);
    if (fd >= 0) stop_after_map_if_due();
    return mapped;
}

extern "C" int flock(int fd, int operation) {
    static auto next = real<int (*)(int, int)>("flock");
    static const long stop_holding = setting("KVTEST_STOP_HOLDING");
    static long taken = 0;
    if (due()) raise(SIGKILL);
    if ((operation & LOCK_EX) != 0) stop_if_due();
    int r = next(fd, operation);
    if (r == 0 && (operation & LOCK_EX) != 0 && stop_holding > 0 && ++taken == stop_holding) raise(SIGSTOP);
    return r;
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    static const long stop_at = setting("KVTEST_STOP_PWRITE");
    static long calls = 0;
    if (stop_at > 0 && ++calls == stop_at) raise(SIGSTOP);
    return next(fd, buf, n, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) { return pwrite(fd, buf, n, at); }
