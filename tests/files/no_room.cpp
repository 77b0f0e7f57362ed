// Test support, preloaded into a program: with KVTEST_NO_ROOM=FOLDER every
// write to a regular file in that folder fails as on a full disk (ENOSPC),
// and so does taking space for one. Files elsewhere (the EMS store, the
// machine's memory) are written as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The exported functions take the place of the C library's own: each asks full() about the
// descriptor, then either reports ENOSPC or passes its arguments unchanged to the next definition,
// which real() looks up once and a static keeps. Zero-length write, pwrite and pwrite64 calls skip
// the question.
template <class F>
F real(const char* name) {
    // RTLD_NEXT searches past this library; a default lookup could find the wrapper itself and
    // recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool full(int fd) {
    static const char* folder = std::getenv("KVTEST_NO_ROOM");
    if (!folder || !*folder || fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    std::size_t len = std::strlen(folder);
    // With /tmp/a, /tmp/a/x and /tmp/a/b/x match but /tmp/ab/x does not. The kernel's path is
    // absolute and resolved, so the folder must be too, without a trailing slash.
    return std::strncmp(path, folder, len) == 0 && path[len] == '/';
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (n > 0 && full(fd)) return errno = ENOSPC, -1;
    return next(fd, buf, n);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (n > 0 && full(fd)) return errno = ENOSPC, -1;
    return next(fd, buf, n, at);
}

// Programs built for 64-bit file offsets may call this name instead of pwrite.
extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (n > 0 && full(fd)) return errno = ENOSPC, -1;
    return next(fd, buf, n, at);
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (full(fd)) return errno = ENOSPC, -1;
    return next(fd, iov, count);
}

extern "C" int fallocate(int fd, int mode, off_t at, off_t len) {
    static auto next = real<int (*)(int, int, off_t, off_t)>("fallocate");
    // Refused whatever the mode or length.
    if (full(fd)) return errno = ENOSPC, -1;
    return next(fd, mode, at, len);
}

extern "C" int fallocate64(int fd, int mode, off_t at, off_t len) {
    static auto next = real<int (*)(int, int, off_t, off_t)>("fallocate64");
    if (full(fd)) return errno = ENOSPC, -1;
    return next(fd, mode, at, len);
}
