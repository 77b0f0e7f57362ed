// Test support, preloaded into a program: with KVTEST_KILL_AT=N the program
// is killed (SIGKILL) at its Nth write to a file, file mapping or file lock,
// the steps at which a user's kill -9 changes what it leaves behind. A write
// it is killed at is cut short first, half of its bytes written, as when a
// kill arrives between the pages of a long write. Without the setting the
// calls only pass through.
#include <dlfcn.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

long calls = 0;

bool due() {
    static const long kill_at = [] {
        const char* v = std::getenv("KVTEST_KILL_AT");
        return v ? std::atol(v) : 0L;
    }();
    return kill_at > 0 && ++calls == kill_at;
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
    return next(at, len, prot, flags, fd, offset);
}

extern "C" int flock(int fd, int operation) {
    static auto next = real<int (*)(int, int)>("flock");
    if (due()) raise(SIGKILL);
    return next(fd, operation);
}
