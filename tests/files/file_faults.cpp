// Test support, preloaded into a program, for what it does to the files of
// one folder, KVTEST_FOLDER (files elsewhere, such as the EMS store and the
// machine's memory, are left alone):
//   KVTEST_NO_ROOM=1     every write to a file there, and taking space for
//                        one, fails as on a full disk (ENOSPC);
//   KVTEST_SIGNAL=S      with KVTEST_SIGNAL_AT=N, the program raises signal S
//                        at its Nth step on a file there (a write, sync,
//                        mode change, link or rename), just before the
//                        step, as a user's kill arriving at that moment.
//                        The naming of a finished file and its rename
//                        right after count as one step, at the naming.
//   KVTEST_FAIL_AT=K     the Kth operation on a file there (a read or any of
//                        the steps above) fails, as KVTEST_FAIL says:
//                        "error" (EIO), "full" (ENOSPC, a disk with no
//                        room) or "short" (a read or write moves half its
//                        bytes; other steps fail with EIO). When it fails,
//                        the file KVTEST_FAIL_MARK is made, so that a test
//                        counting K up knows when K is past the last one.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

const char* folder() {
    static const char* f = std::getenv("KVTEST_FOLDER");
    return f && *f ? f : nullptr;
}

// Whether fd is the folder itself (dir) or a regular file in it.
bool in_folder(int fd, bool dir) {
    if (!folder() || fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || (dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    std::size_t len = std::strlen(folder());
    if (std::strncmp(path, folder(), len) != 0) return false;
    return dir ? path[len] == 0 : path[len] == '/';
}

long setting(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atol(v) : 0L;
}

// A step on the folder's files: the signal comes when it is due. True when
// the step is to fail for want of room.
bool step(bool writes) {
    static const long at = setting("KVTEST_SIGNAL_AT"), sig = setting("KVTEST_SIGNAL");
    static const bool no_room = setting("KVTEST_NO_ROOM") != 0;
    static long steps = 0;
    if (at > 0 && ++steps == at) raise(static_cast<int>(sig));
    return writes && no_room;
}

enum class Fail { none, error, full, short_io };

// The fault loop's count: whether this operation is the one to fail, and
// how. Counted apart from the signal's steps, so that a step number means
// the same with or without reads.
Fail fails_now() {
    static const long at = setting("KVTEST_FAIL_AT");
    static long ops = 0;
    if (at <= 0 || ++ops != at) return Fail::none;
    if (const char* mark = std::getenv("KVTEST_FAIL_MARK")) {
        static auto next = real<int (*)(const char*, int, ...)>("open");
        int fd = next(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }
    const char* how = std::getenv("KVTEST_FAIL");
    if (how && std::strcmp(how, "full") == 0) return Fail::full;
    if (how && std::strcmp(how, "short") == 0) return Fail::short_io;
    return Fail::error;
}

// A step other than a read or write that is to fail: -1 with errno.
bool step_fails() {
    Fail f = fails_now();
    if (f == Fail::none) return false;
    errno = f == Fail::full ? ENOSPC : EIO;
    return true;
}

// A read or write of n bytes: n unchanged, a smaller n (short), or -1 with
// errno set (the call is then not made).
ssize_t io_allowed(std::size_t& n) {
    switch (fails_now()) {
        case Fail::none: return 0;
        case Fail::full: return errno = ENOSPC, -1;
        case Fail::short_io:
            if (n < 2) return errno = EIO, -1;
            n /= 2;
            return 0;
        default: return errno = EIO, -1;
    }
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (n > 0 && in_folder(fd, false) && io_allowed(n) < 0) return -1;
    return next(fd, buf, n);
}

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (n > 0 && in_folder(fd, false) && io_allowed(n) < 0) return -1;
    return next(fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
    if (n > 0 && in_folder(fd, false) && io_allowed(n) < 0) return -1;
    return next(fd, buf, n, at);
}

extern "C" int ftruncate(int fd, off_t size) {
    static auto next = real<int (*)(int, off_t)>("ftruncate");
    if (in_folder(fd, false) && step_fails()) return -1;
    return next(fd, size);
}

extern "C" int ftruncate64(int fd, off_t size) {
    static auto next = real<int (*)(int, off_t)>("ftruncate64");
    if (in_folder(fd, false) && step_fails()) return -1;
    return next(fd, size);
}

extern "C" int fdatasync(int fd) {
    static auto next = real<int (*)(int)>("fdatasync");
    if (in_folder(fd, false) && step_fails()) return -1;
    return next(fd);
}

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (n > 0 && in_folder(fd, false)) {
        if (step(true)) return errno = ENOSPC, -1;
        if (io_allowed(n) < 0) return -1;
    }
    return next(fd, buf, n);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (n > 0 && in_folder(fd, false)) {
        if (step(true)) return errno = ENOSPC, -1;
        if (io_allowed(n) < 0) return -1;
    }
    return next(fd, buf, n, at);
}

extern "C" ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (n > 0 && in_folder(fd, false)) {
        if (step(true)) return errno = ENOSPC, -1;
        if (io_allowed(n) < 0) return -1;
    }
    return next(fd, buf, n, at);
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (in_folder(fd, false) && (step(true) || step_fails())) return errno = errno ? errno : ENOSPC, -1;
    return next(fd, iov, count);
}

extern "C" int fallocate(int fd, int mode, off_t at, off_t len) {
    static auto next = real<int (*)(int, int, off_t, off_t)>("fallocate");
    if (in_folder(fd, false)) {
        if (step(true)) return errno = ENOSPC, -1;
        if (step_fails()) return -1;
    }
    return next(fd, mode, at, len);
}

extern "C" int fallocate64(int fd, int mode, off_t at, off_t len) {
    static auto next = real<int (*)(int, int, off_t, off_t)>("fallocate64");
    if (in_folder(fd, false)) {
        if (step(true)) return errno = ENOSPC, -1;
        if (step_fails()) return -1;
    }
    return next(fd, mode, at, len);
}

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    if (in_folder(fd, false)) {
        step(false);
        if (step_fails()) return -1;
    }
    return next(fd);
}

extern "C" int fchmod(int fd, mode_t mode) {
    static auto next = real<int (*)(int, mode_t)>("fchmod");
    if (in_folder(fd, false)) {
        step(false);
        if (step_fails()) return -1;
    }
    return next(fd, mode);
}

static bool naming = false;  // a file was just named in the folder

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (in_folder(to_dir, true)) {
        step(false), naming = true;
        if (step_fails()) return naming = false, -1;
    }
    return next(from_dir, from, to_dir, to, flags);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    bool named = naming;
    naming = false;
    if (in_folder(to_dir, true)) {
        if (!named) step(false);
        if (step_fails()) return -1;
    }
    return next(from_dir, from, to_dir, to);
}
