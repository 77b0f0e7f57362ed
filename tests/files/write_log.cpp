// Test support, preloaded into a program: every write to one file,
// KVTEST_LOG_FILE (its full path), and every sync of it are logged to
// KVTEST_LOG, in order, so that a test can build what a disk may hold after
// a power cut at any moment. Records: 'W', the file offset (8 bytes), the
// count (4 bytes) and the bytes; 'S' for a sync.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

ssize_t real_write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(fd, buf, n);
}

int log_fd() {
    static int fd = -2;
    if (fd == -2) {
        const char* path = std::getenv("KVTEST_LOG");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    return fd;
}

// Whether fd is the logged file.
bool logged(int fd) {
    static const char* file = std::getenv("KVTEST_LOG_FILE");
    if (!file || fd < 0 || fd == log_fd()) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    return std::strcmp(path, file) == 0;
}

void record(char kind, uint64_t at, const void* buf, uint32_t n) {
    char head[13];
    head[0] = kind;
    std::memcpy(head + 1, &at, 8);
    std::memcpy(head + 9, &n, 4);
    real_write(log_fd(), head, kind == 'W' ? 13 : 1);
    if (kind == 'W') real_write(log_fd(), buf, n);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    if (n == 0 || !logged(fd)) return real_write(fd, buf, n);
    off_t at = lseek(fd, 0, SEEK_CUR);
    ssize_t r = real_write(fd, buf, n);
    if (r > 0) record('W', static_cast<uint64_t>(at), buf, static_cast<uint32_t>(r));
    return r;
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    ssize_t r = next(fd, buf, n, at);
    if (r > 0 && logged(fd)) record('W', static_cast<uint64_t>(at), buf, static_cast<uint32_t>(r));
    return r;
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) { return pwrite(fd, buf, n, at); }

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    int r = next(fd);
    if (r == 0 && logged(fd)) record('S', 0, nullptr, 0);
    return r;
}

extern "C" int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    int r = next(fd);
    if (r == 0 && logged(fd)) record('S', 0, nullptr, 0);
    return r;
}
