// POSIX implementation of the host services.
#include "pc/host/posix.h"

#include "pc/host/memory_files.h"
#include "pc/host/whole_file.h"
#include "pc/host/write_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace pc::host {

// Wraps the Linux and POSIX calls the program needs: memory mappings, raw files, whole-file locks,
// deferred signals, folder checks, process identity and clocks. Opening a file by number, testing
// a path and listing a folder ask the memory-file layer first and turn to the disk when it answers
// -2 or false. Held files build on lock_file_waiting and share two maps, from file identity to its
// lock and from handle to identity, so a handle from open_held goes back through close_held.
// hold_ends and let_go_ends nest through one counter, and a lock wait of over a second may unwind
// that counter through end_now_if_held.
uint8_t* reserve(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// Populated at once for memory files: a window is remapped on every bank
// change and then used whole, so taking its page faults one by one would
// cost more. A disk file's shared pages are mapped read-only by populating
// (the file system tracks which become dirty), so each first store faults
// again anyway; left lazy, a store maps its page writable in one fault and
// a load maps the pages around it too.
bool map_file(void* at, std::size_t len, int fd, int64_t offset, bool populate) {
    // MAP_FIXED puts the new mapping over whatever was at that address, so at and offset must be
    // multiples of the page size and the range must belong to the caller.
    int flags = MAP_SHARED | MAP_FIXED | (populate ? MAP_POPULATE : 0);
    void* p = mmap(at, len, PROT_READ | PROT_WRITE, flags, fd, offset);
    if (p == MAP_FAILED) return false;
    // The new mapping has fresh page protections, so the write watch is told once the call has
    // succeeded, and not when the old call failed.
    watch_remapped(at, len);
    return true;
}

void map_zero(void* at, std::size_t len) {
    // Mapped anew rather than cleared with stores: this also cuts the range off from a file mapped
    // there before, whose contents stay as they were.
    if (mmap(at, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
        watch_remapped(at, len);
}

int memory_file(const char* name, std::size_t size) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    // A memfd starts empty, and touching a mapped page beyond a file's end raises SIGBUS, so the
    // size is set before the handle is given out.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int open_file(const char* path, int access, bool create, unsigned mode) {
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    if (create) flags |= O_CREAT | O_TRUNC;
    // An answer of -2 means the path is not the memory layer's. Any other value is final, -1
    // included: a failure there does not fall through to the disk.
    if (int fd = memory_open(path, flags); fd != -2) return fd;
    return open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

int open_shared_file(const char* path, unsigned mode) {
    if (int fd = memory_open(path, O_RDWR | O_CREAT); fd != -2) return fd;
    return open(path, O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
}

// Reads until n bytes are there or the file ends, so a short count means the end of the file or an
// error after some bytes. An error before the first byte gives -1.
int read_file(int fd, void* buf, std::size_t n) {
    watch_store(buf, n);  // the kernel does not fault on a watched page: it fails
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? static_cast<int>(done) : -1;
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<int>(done);
}

// Goes on after partial writes and interrupted calls. Once some bytes are written, a later error
// gives their count instead of -1, so callers compare the result with n.
int write_file(int fd, const void* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = write(fd, static_cast<const char*>(buf) + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return done ? static_cast<int>(done) : -1;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<int>(done);
}

bool write_zeros(int fd, int64_t at, int64_t n) {
    static const char zeros[16384] = {};
    // Written in pieces of at most 16384 bytes: 40000 bytes go out as 16384, 16384 and 7232. A
    // pwrite that writes less just moves at and n by what it wrote.
    while (n > 0) {
        std::size_t chunk = n < static_cast<int64_t>(sizeof zeros) ? static_cast<std::size_t>(n) : sizeof zeros;
        ssize_t r = pwrite(fd, zeros, chunk, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since a call that makes no progress would repeat forever.
        if (r <= 0) return false;
        at += r, n -= r;
    }
    return true;
}

// Takes 0 for the start and 1 for the current position; any other whence counts from the end.
int64_t seek_file(int fd, int64_t off, int whence) {
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return lseek(fd, static_cast<off_t>(off), w);
}

int64_t file_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool resize_file(int fd, int64_t size) { return ftruncate(fd, static_cast<off_t>(size)) == 0; }

int close_file(int fd) { return close(fd); }

int sync_file(int fd) {
    while (fsync(fd) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

// flock ties the lock to the open file, not to the process: a second open of the same file in this
// program would wait on the first one.
bool lock_file(int fd) {
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void unlock_file(int fd) { flock(fd, LOCK_UN); }

namespace {

// Declared here because the lock wait below uses both, while their bodies stand in later blocks of
// this unnamed namespace.
bool proc_stat(uint32_t pid, char& state, uint64_t& start);
void end_now_if_held();

// The program that holds fd's file lock, from the kernel's list of locks:
// its pid, or 0 when the list does not tell (or names only this program).
uint32_t lock_holder(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    char want[64];
    // Builds the device and inode as the kernel's list prints them, major and minor in hexadecimal
    // and the inode in decimal, so that a plain string comparison finds the file.
    std::snprintf(want, sizeof want, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return 0;
    char line[256];
    uint32_t holder = 0;
    while (!holder && std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's
        // line has "->" after the number.
        char kind[16], mode[16], access[16], device[64];
        long pid = 0;
        // The five counted fields leave out the line number, which %*d reads without storing.
        // Waiters are skipped because they do not hold the lock.
        if (std::strstr(line, "->") ||
            std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &pid, device) != 5)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && std::strcmp(device, want) == 0 && pid > 0 && pid != getpid())
            holder = static_cast<uint32_t>(pid);
    }
    std::fclose(locks);
    return holder;
}

// "program 1234 (storeval) holds it", and whether it is stopped.
std::string holder_text(uint32_t pid) {
    if (pid == 0) return "another program holds it";
    char path[40], name[64] = "";
    std::snprintf(path, sizeof path, "/proc/%u/comm", static_cast<unsigned>(pid));
    if (FILE* f = std::fopen(path, "re")) {
        // A process that ended meanwhile leaves the name empty, and the text then gives the pid
        // alone.
        if (!std::fgets(name, sizeof name, f)) name[0] = 0;
        std::fclose(f);
    }
    name[std::strcspn(name, "\n")] = 0;
    std::string text = "program " + std::to_string(pid);
    if (name[0]) text += std::string(" (") + name + ")";
    text += " holds it";
    char state = 0;
    uint64_t start = 0;
    if (proc_stat(pid, state, start) && (state == 'T' || state == 't'))
        text += " and is stopped; it goes on once that program is continued (fg, or kill -CONT " +
                std::to_string(pid) + ")";
    return text;
}

}  // namespace

bool lock_file_waiting(int fd, const std::string& what, bool shared) {
    // One attempt without blocking: 1 when the lock is had, 0 when another holder has it, -1 on a
    // real error. Polling with this leaves room to report the holder and to act on a held signal,
    // which a blocking flock would not.
    auto take = [fd, shared] {
        while (flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
            if (errno != EINTR) return errno == EWOULDBLOCK ? 0 : -1;
        return 1;
    };
    int got = take();
    if (got != 0) return got > 0;
    uint64_t since = monotonic_us(), pause = 1000;
    std::string said;
    for (;;) {
        sleep_us(pause);
        // The pause doubles from 1 ms up to a cap of 50 ms: 1, 2, 4, 8, 16, 32, 50, 50. Short
        // waits end quickly and long ones cost little processor time.
        pause = pause * 2 > 50000 ? 50000 : pause * 2;
        if ((got = take()) != 0) return got > 0;
        if (monotonic_us() - since < 1000000) continue;
        // Comes before the report, so a signal that arrived during the first second ends the
        // program without another message.
        end_now_if_held();
        std::string text = holder_text(lock_holder(fd));
        // Printed only when the text changes, for instance when the holder is stopped or another
        // program takes its place, not on every poll.
        if (text != said) {
            std::fprintf(stderr, "kvpc: waiting for %s: %s\n", what.c_str(), text.c_str());
            said = text;
        }
    }
}

namespace {

// Files this program holds, by device and inode: the lock lives on a
// handle of its own, so that it lasts until the last handle is closed.
struct HeldFile {
    // A duplicate of the first handle. Both share one open file and so one flock, which the kernel
    // keeps until the last duplicate is closed.
    int lock_fd = -1;
    int handles = 0;
};
std::map<std::pair<uint64_t, uint64_t>, HeldFile> held_files;
// Lets close_held find the file from the number alone, without asking the system about a handle it
// has already closed.
std::map<int, std::pair<uint64_t, uint64_t>> held_handles;

bool identity(int fd, std::pair<uint64_t, uint64_t>& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

}  // namespace

int open_held(const char* path, int access, const std::string& what) {
    for (;;) {
        // Opened without creating or truncating: the contents must stay untouched until the lock
        // is had.
        int fd = open_file(path, access, false);
        std::pair<uint64_t, uint64_t> id;
        if (fd < 0) return -1;
        if (!identity(fd, id)) {
            close(fd);
            return -1;
        }
        auto it = held_files.find(id);
        // A file this program holds already is only counted. Asking for its lock through this new
        // open file could make the program wait on itself.
        if (it != held_files.end()) {
            ++it->second.handles;
            held_handles[fd] = id;
            return fd;
        }
        if (!lock_file_waiting(fd, what, access == 0)) {
            close(fd);
            return -1;
        }
        // Replaced while this program waited (a safe write renames a new
        // file over it): the hold belongs on the file there now.
        // A memory file of the fuzz build is known only to its layer.
        struct stat now;
        int looked = memory_stat(path, now);
        if (looked == -2) looked = stat(path, &now);
        // Device and inode are compared, not the name. If the path is gone, the next pass fails to
        // open it and returns -1.
        if (looked != 0 || static_cast<uint64_t>(now.st_dev) != id.first ||
            static_cast<uint64_t>(now.st_ino) != id.second) {
            close(fd);
            continue;
        }
        // Duplicated rather than opened again, since a new open file would not carry the lock. The
        // number is kept at 3 or above, clear of the standard streams.
        int lock_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (lock_fd < 0) {
            close(fd);
            return -1;
        }
        held_files[id] = HeldFile{lock_fd, 1};
        held_handles[fd] = id;
        return fd;
    }
}

// Closes the caller's handle first and then drops its count; the last one closes lock_fd too,
// which releases the lock. A handle that open_held did not give is simply closed.
int close_held(int fd) {
    int r = close(fd);
    auto h = held_handles.find(fd);
    if (h == held_handles.end()) return r;
    auto it = held_files.find(h->second);
    held_handles.erase(h);
    if (it != held_files.end() && --it->second.handles == 0) {
        close(it->second.lock_fd);
        held_files.erase(it);
    }
    return r;
}

namespace {

// Held by a handler of the whole process's rather than a signal mask, so
// that a signal that another thread (the window's) would take waits too.
const int end_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
constexpr int END_SIGNALS = sizeof end_signals / sizeof end_signals[0];
int ends_held = 0;
volatile sig_atomic_t end_pending = 0;
struct sigaction ends_before[END_SIGNALS];
void (*held_end_words)() = nullptr;

// Does nothing but store the number, which a signal handler may do at any moment. If several
// signals come, the last one stored is the one delivered.
void defer_end(int sig) { end_pending = sig; }

// An end that came while held, delivered now, with every hold let go. The
// last words are not said: they may need the very lock waited for.
void end_now_if_held() {
    int sig = end_pending;
    if (ends_held == 0 || sig == 0) return;
    held_end_words = nullptr;
    // Sets the nesting depth to one, however deep it was, so that the single let_go_ends below
    // really restores the handlers and raises the signal.
    ends_held = 1;
    let_go_ends();
}

}  // namespace

void hold_ends() {
    // Only the outermost call installs handlers. An inner one would save defer_end as the previous
    // action and lose the real one.
    if (ends_held++ > 0) return;
    end_pending = 0;
    struct sigaction defer {};
    defer.sa_handler = defer_end;
    sigemptyset(&defer.sa_mask);
    // Lets calls such as read and write resume after the handler instead of failing with EINTR.
    defer.sa_flags = SA_RESTART;
    for (int i = 0; i < END_SIGNALS; ++i) {
        sigaction(end_signals[i], nullptr, &ends_before[i]);
        // A signal that was ignored at the start, as SIGHUP is under nohup, stays ignored and is
        // never recorded.
        if (ends_before[i].sa_handler != SIG_IGN) sigaction(end_signals[i], &defer, nullptr);
    }
}

void let_go_ends() {
    // A call with nothing held does nothing. This also covers callers that unwind their own holds
    // after end_now_if_held has already set the count to zero.
    if (ends_held == 0 || --ends_held > 0) return;
    for (int i = 0; i < END_SIGNALS; ++i)
        if (ends_before[i].sa_handler != SIG_IGN) sigaction(end_signals[i], &ends_before[i], nullptr);
    // The old handlers are back by now, so raise has its usual effect instead of being deferred
    // again. The last words run here, in ordinary code, and are not bound by what a signal handler
    // may call.
    if (int sig = end_pending) {
        end_pending = 0;
        if (held_end_words) held_end_words();
        raise(sig);
    }
}

void on_held_end(void (*last_words)()) { held_end_words = last_words; }

bool is_terminal(int fd) { return isatty(fd) == 1; }

unsigned user_id() { return static_cast<unsigned>(getuid()); }

bool private_dir(const std::string& path, std::string& error) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create folder " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // lstat does not follow a symbolic link, so a link at this path is refused even when it leads
    // to a folder.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + " is not a folder";
        return false;
    }
    // Tests write permission for group and others: 0755 passes, while 0775 leaves 020 and is
    // refused.
    if (st.st_uid != getuid() || (st.st_mode & 022) != 0) {
        error = path + " is not private to this user";
        return false;
    }
    return true;
}

bool make_folders(const std::string& path, std::string& error) {
    // Starts at 1 so that a leading slash makes no empty part. For "/a/b" the parts are "/a" and
    // "/a/b". A part that exists already is passed over, and the check after the loop catches a
    // path that ends in a plain file.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!is_folder(path)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool file_readable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folder_writable(const std::string& path) {
    // Making a file takes both write and search permission on the folder. AT_EACCESS asks for the
    // effective user, whose rights the later open will use.
    return is_folder(path) && faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool path_exists(const std::string& path) {
    if (int m = memory_exists(path); m != -2) return m == 1;
    struct stat st;
    // lstat makes a symbolic link count as existing even when its target is missing.
    return lstat(path.c_str(), &st) == 0;
}

bool make_dir(const std::string& path, std::string& error) {
    // Made first and checked afterwards, so a folder that another program creates at the same
    // moment counts as success.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!is_folder(path)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool make_folder(const std::string& path, std::string& why) {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        why = std::string("it cannot be made: ") + std::strerror(errno);
        return false;
    }
    if (!is_folder(path)) {
        why = "it is not a folder";
        return false;
    }
    return true;
}

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    // When the memory layer knows the folder, its names are the whole answer. Names from the disk
    // come in readdir's order, unsorted.
    if (memory_list(path, names)) return names;
    DIR* d = opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

int open_append(const char* path, std::string& why) {
    // Not blocking on the open: a FIFO without a reader gives ENXIO.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        why = errno == ENXIO ? "a FIFO that nobody reads" : std::strerror(errno);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    // Blocking is put back once the open is over, so that later writes wait for room in a pipe
    // instead of failing with EAGAIN.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

int write_unsignalled(int fd, const void* buf, std::size_t n) {
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // With SIGPIPE blocked in this thread, a write to a pipe without a reader fails with EPIPE and
    // leaves the signal pending.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    int r = write_file(fd, buf, n);
    bool gone = r < 0 && errno == EPIPE;
    // When the caller had SIGPIPE blocked itself, the pending signal is left for the caller to
    // deal with.
    if (gone && !sigismember(&old, SIGPIPE)) {
        // Take the signal this write raised before it is let through.
        timespec none{};
        while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return gone ? -2 : r;
}

namespace {

// The state letter and start time of process pid from /proc; false when
// there is no such entry.
bool proc_stat(uint32_t pid, char& state, uint64_t& start) {
    char path[40], text[1024];
    std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int n = read_file(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = 0;
    // The command name in parentheses may hold blanks and parentheses of
    // its own: the fields start after the last ')'.
    const char* p = std::strrchr(text, ')');
    if (!p || p[1] != ' ') return false;
    state = p[2];
    p += 2;
    // p stands on the state, field 3, and each pass steps over one blank, so 19 passes reach field
    // 22.
    for (int field = 3; field < 22; ++field) {  // start time is field 22
        p = std::strchr(p, ' ');
        if (!p) return false;
        ++p;
    }
    start = std::strtoull(p, nullptr, 10);
    return true;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, std::size_t n, unsigned mode,
                  std::string& error) {
    std::string why;
    // Passing why before mode picks the overload from whole_file.h. With the two swapped, this
    // function would call itself without end.
    if (replace_file(path, data, n, why, mode)) return true;
    error = "cannot replace " + path + ": " + why;
    return false;
}

int create_new_file(const std::string& path, const void* data, std::size_t n, std::string& error) {
    std::string why;
    int r = create_file(path, data, n, why);
    // A result of 0, the path exists, is not an error and leaves the error text as it was.
    if (r < 0) error = "cannot create " + path + ": " + why;
    return r;
}

void process_identity(uint32_t& pid, uint64_t& start) {
    pid = static_cast<uint32_t>(getpid());
    char state = 0;
    if (!proc_stat(pid, state, start)) start = 0;
}

bool process_running(uint32_t pid, uint64_t start) {
    // A larger number would turn negative as a pid_t, and kill takes negative numbers for process
    // groups.
    if (pid == 0 || pid > 0x7FFFFFFFu) return false;
    char state = 0;
    uint64_t started = 0;
    if (proc_stat(pid, state, started))
        return state != 'Z' && state != 'X' && (start == 0 || started == start);
    if (access("/proc/self/stat", R_OK) == 0) return false;  // /proc is there: no such process
    // Signal 0 only tests for the process. EPERM means that it exists but belongs to another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::array<uint8_t, 16> boot_identity() {
    std::array<uint8_t, 16> id{};
    char text[64] = {};
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return id;
    int n = read_file(fd, text, sizeof text - 1);
    close(fd);
    std::size_t k = 0;
    for (int i = 0; i < n && k < 32; ++i) {
        char c = text[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // Hyphens and the newline are skipped. Two digits fill one byte, the high half first: "3f"
        // makes 0x03 and then 0x3F.
        if (v < 0) continue;
        id[k / 2] = static_cast<uint8_t>(id[k / 2] << 4 | v);
        ++k;
    }
    // A text with fewer than 32 digits would leave a half-filled name, so it counts as unknown.
    if (k != 32) id.fill(0);
    return id;
}

uint64_t monotonic_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t utc_now_us() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

std::string utc_text(uint64_t utc_us, bool milliseconds) {
    time_t seconds = static_cast<time_t>(utc_us / 1000000u);
    tm t{};
    gmtime_r(&seconds, &t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    std::string out = text;
    if (milliseconds) {
        // Cut off, not rounded: 1500000 gives second 1 and ".500", and 1999999 gives ".999".
        std::snprintf(text, sizeof text, ".%03u", static_cast<unsigned>(utc_us / 1000u % 1000u));
        out += text;
    }
    return out;
}

void sleep_us(uint64_t us) {
    timespec ts{static_cast<time_t>(us / 1000000u), static_cast<long>((us % 1000000u) * 1000u)};
    // nanosleep stores the time left in ts, so an interrupted sleep goes on with the remainder
    // instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace pc::host
