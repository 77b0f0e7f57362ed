// Whole files on host paths: safe replacement and reads of regular files.
#include "pc/host/whole_file.h"

#include "pc/host/memory_files.h"
#include "pc/host/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc::host {
namespace {

std::string error_text(int e) { return std::strerror(e); }

// What a path that is not a regular file is, for messages.
std::string kind_of(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO";
    if (S_ISCHR(st.st_mode)) return "is a character device";
    if (S_ISBLK(st.st_mode)) return "is a block device";
    if (S_ISSOCK(st.st_mode)) return "is a socket";
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    return "is not a file";
}

std::string mode_text(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

bool write_all(int fd, const uint8_t* p, std::size_t n, off_t at) {
    while (n > 0) {
        ssize_t r = pwrite(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = EIO;
            return false;
        }
        p += r, n -= static_cast<std::size_t>(r), at += r;
    }
    return true;
}

bool clear_nonblock(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A name no other writer picks: 64 random bits.
std::string temporary_name(const std::string& base) {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
        static uint64_t counter = 0;
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        r = (static_cast<uint64_t>(getpid()) << 40) ^ static_cast<uint64_t>(ts.tv_nsec) ^
            (static_cast<uint64_t>(ts.tv_sec) << 20) ^ ++counter * 0x9E3779B97F4A7C15u;
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.new", static_cast<unsigned long long>(r));
    // Room for the suffix within a file name's 255 bytes.
    std::string name = ".";
    name += base.substr(0, 200);
    return name += suffix;
}

// A file with more than one link is written where it is, so every name of it
// sees the new bytes (docs/BEHAVIOUR.md, Kept on purpose). The space is
// taken first, so that a full disk refuses before any byte changes; the lock
// keeps two writers from mixing their bytes.
bool write_in_place(int dir, const std::string& base, const struct stat& seen, const uint8_t* bytes,
                    std::size_t length, std::string& why) {
    int fd = openat(dir, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open it for writing: " + error_text(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != seen.st_ino || st.st_dev != seen.st_dev ||
        !clear_nonblock(fd)) {
        close(fd);
        why = "changed while it was being written; left as it is";
        return false;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (length > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        why = "cannot write it: " + error_text(errno) + "; left as it was";
        close(fd);
        return false;
    }
    bool ok = write_all(fd, bytes, length, 0) && ftruncate(fd, static_cast<off_t>(length)) == 0 && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok) why = "writing it in place (it has " + std::to_string(seen.st_nlink) +
                   " hard links) failed part-way: " + error_text(e);
    return ok;
}

// Whether name is one temporary_name makes: ".BASE.<16 hex digits>.new".
bool temporary_named(const std::string& name) {
    const std::size_t tail = 1 + 16 + 4;  // ".<hex>.new"
    if (name.size() < 1 + 1 + tail || name[0] != '.' || name.compare(name.size() - 4, 4, ".new") != 0)
        return false;
    std::size_t dot = name.size() - tail;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 17; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Temporary files of ours in dir whose writer has gone: a program killed
// (SIGKILL, a power cut) between naming its finished file and renaming it
// leaves one. A writer holds its file's lock for as long as it has the file,
// so one whose lock can be taken has no writer (docs/BEHAVIOUR.md, Mends).
void sweep_leftovers(int dir) {
    int listing = fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* d = fdopendir(listing);
    if (!d) {
        close(listing);
        return;
    }
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (!temporary_named(name)) continue;
        int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, now;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            unlinkat(dir, name.c_str(), 0);
        close(fd);
    }
    closedir(d);
}

// A new file for the bytes, beside base in dir: without a name where the
// file system can (O_TMPFILE; unnamed stays true), else under a unique name
// made exclusively (unnamed becomes false, temp holds the name). -1 on
// failure. The file's lock is taken, for as long as a handle of it stays
// open: a sweep leaves it alone.
int open_temporary(int dir, const std::string& folder, const std::string& base, bool& unnamed,
                   std::string& temp, std::string& why) {
    int fd = unnamed ? openat(dir, ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        unnamed = false;
        for (int tries = 0; fd < 0; ++tries) {
            temp = temporary_name(base);
            fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0 && (errno != EEXIST || tries >= 100)) {
                why = "cannot make a temporary file in " + folder + ": " + error_text(errno);
                return -1;
            }
        }
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

// A handle that keeps a temporary file's lock after its own close is
// checked, until the file is in place.
class KeptLock {
public:
    explicit KeptLock(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~KeptLock() {
        if (fd_ >= 0) close(fd_);
    }
    KeptLock(const KeptLock&) = delete;
    KeptLock& operator=(const KeptLock&) = delete;

private:
    int fd_;
};

// The new bytes in a temporary file beside the target, then renamed over it.
// The file is made without a name where the folder's file system can
// (O_TMPFILE) and named only once whole and synced, just before the rename,
// so a program killed while it writes leaves nothing behind.
bool write_and_rename(int dir, const std::string& folder, const std::string& base, const struct stat* old,
                      const uint8_t* bytes, std::size_t length, unsigned new_mode, bool unnamed,
                      std::string& why) {
    std::string temp;
    int fd = open_temporary(dir, folder, base, unnamed, temp, why);
    if (fd < 0) return false;
    KeptLock kept(fd);
    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777;
        // A file another user owns stays theirs when we may give it to them;
        // otherwise it becomes ours, and then no set-id bit comes along.
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0)
            mode &= 0777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = static_cast<mode_t>(new_mode & 0777) & ~mask;
    }
    bool ok = write_all(fd, bytes, length, 0) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int e = errno;
    if (ok && unnamed) {
        char self[40];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        bool named = false;
        for (int tries = 0; !named && tries < 100; ++tries) {
            temp = temporary_name(base);
            named = linkat(AT_FDCWD, self, dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!named && errno != EEXIST) break;
        }
        if (!named) {
            // No /proc to name it through: the same again with a named file.
            close(fd);
            return write_and_rename(dir, folder, base, old, bytes, length, new_mode, false, why);
        }
    }
    if (close(fd) != 0 && ok) ok = false, e = errno;
    if (!ok) {
        if (!temp.empty()) unlinkat(dir, temp.c_str(), 0);
        why = "cannot write it: " + error_text(e) + "; left as it was";
        return false;
    }
    if (renameat(dir, temp.c_str(), dir, base.c_str()) != 0) {
        e = errno;
        unlinkat(dir, temp.c_str(), 0);
        why = "cannot put the new file in its place: " + error_text(e) + "; left as it was";
        return false;
    }
    // The rename itself reaches the disk with the folder.
    fsync(dir);
    return true;
}

// Ctrl-C, a hang-up or a plain kill that arrives while a file is replaced
// takes effect once it is whole or untouched; only SIGKILL cannot wait. A
// file size limit reached (SIGXFSZ) fails the write instead, and ends the
// program afterwards as it would have.
class HeldSignals {
public:
    HeldSignals() { hold_ends(); }
    ~HeldSignals() { let_go_ends(); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace

namespace {

// Where a replacement of path goes: the file a symbolic link names, in its
// folder, held open so that nothing below follows the path again.
struct Place {
    std::string folder, base;
    int dir = -1;
    bool exists = false;
    struct stat st {};
    ~Place() {
        if (dir >= 0) close(dir);
    }
};

// Finds the place and tells whether its file may be replaced: false with
// why set when it is refused (not a regular file, read-only, a link to
// nothing, a folder that cannot be written).
bool look_at(const std::string& path, Place& p, std::string& why) {
    if (path.empty()) {
        why = "no file name";
        return false;
    }
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            why = "cannot look at it: " + error_text(errno);
            return false;
        }
    } else if (S_ISLNK(st.st_mode)) {
        // Written through: the file the link names is the one replaced.
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            why = errno == ENOENT ? "is a symbolic link to a file that does not exist; left as it is"
                                  : "is a symbolic link that cannot be followed: " + error_text(errno);
            return false;
        }
        target = real;
        std::free(real);
    }
    std::size_t slash = target.rfind('/');
    p.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    p.base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (p.base.empty()) {
        why = "names a folder, not a file";
        return false;
    }
    // Everything below happens in this one folder, whatever its path does meanwhile.
    p.dir = open(p.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (p.dir < 0) {
        why = "cannot open its folder " + p.folder + ": " + error_text(errno);
        return false;
    }
    p.exists = fstatat(p.dir, p.base.c_str(), &p.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!p.exists && errno != ENOENT) {
        why = "cannot look at it: " + error_text(errno);
        return false;
    }
    if (p.exists && !S_ISREG(p.st.st_mode)) {
        why = kind_of(p.st) + ", not a regular file; left as it is";
        return false;
    }
    if (p.exists && faccessat(p.dir, p.base.c_str(), W_OK, AT_EACCESS) != 0) {
        // Another user's file is named as such, not as read-only: its mode
        // may well let its owner write it (docs/BEHAVIOUR.md, Mends).
        if (errno == EACCES && p.st.st_uid != geteuid())
            why = "belongs to another user (uid " + std::to_string(p.st.st_uid) +
                  ") and may not be written by this one (mode " + mode_text(p.st.st_mode) + "); left as it is";
        else
            why = errno == EACCES ? "is read-only (mode " + mode_text(p.st.st_mode) + "); left as it is"
                                  : "may not be written: " + error_text(errno);
        return false;
    }
    if (p.exists && geteuid() == 0 && (p.st.st_mode & 0222) == 0) {
        // Root may write anything; a file nobody may write is refused anyway
        // (docs/BEHAVIOUR.md, Kept on purpose).
        why = "is read-only (mode " + mode_text(p.st.st_mode) + "); left as it is";
        return false;
    }
    // A new file, or one renamed into place, needs a folder it may write to.
    if ((!p.exists || p.st.st_nlink <= 1) && faccessat(p.dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        why = "its folder " + p.folder + " may not be written: " + error_text(errno);
        return false;
    }
    return true;
}

}  // namespace

bool can_replace(const std::string& path, std::string& why) {
    Place p;
    return look_at(path, p, why);
}

bool replace_file(const std::string& path, const void* data, std::size_t length, std::string& why,
                  unsigned new_mode) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    Place p;
    if (!look_at(path, p, why)) return false;
    HeldSignals held;
    sweep_leftovers(p.dir);
    if (p.exists && p.st.st_nlink > 1) return write_in_place(p.dir, p.base, p.st, bytes, length, why);
    return write_and_rename(p.dir, p.folder, p.base, p.exists ? &p.st : nullptr, bytes, length, new_mode, true,
                            why);
}

namespace {

// The bytes in a file that has a name only once it is whole and synced:
// linked to path, never over anything there. 1, 0 when path exists, -1.
int link_new(int dir, const std::string& folder, const std::string& base, const uint8_t* bytes,
             std::size_t length, bool unnamed, std::string& why) {
    std::string temp;
    int fd = open_temporary(dir, folder, base, unnamed, temp, why);
    if (fd < 0) return -1;
    KeptLock kept(fd);
    mode_t mask = umask(0);
    umask(mask);
    bool ok = write_all(fd, bytes, length, 0) && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    int e = errno, result = -1;
    if (ok) {
        int linked;
        if (unnamed) {
            char self[40];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            linked = linkat(AT_FDCWD, self, dir, base.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            linked = linkat(dir, temp.c_str(), dir, base.c_str(), 0);
        }
        e = errno;
        if (linked == 0) {
            result = 1;
        } else if (e == EEXIST) {
            result = 0;
        } else if (unnamed) {
            // No /proc to name it through: the same again with a named file.
            close(fd);
            return link_new(dir, folder, base, bytes, length, false, why);
        } else {
            why = "cannot make it: " + error_text(e);
        }
    } else {
        why = "cannot write it: " + error_text(e);
    }
    close(fd);
    if (!temp.empty()) unlinkat(dir, temp.c_str(), 0);
    if (result == 1) fsync(dir);
    return result;
}

}  // namespace

int create_file(const std::string& path, const void* bytes, std::size_t length, std::string& why) {
    if (path.empty()) {
        why = "no file name";
        return -1;
    }
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        why = "names a folder, not a file";
        return -1;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        why = "cannot open its folder " + folder + ": " + error_text(errno);
        return -1;
    }
    HeldSignals held;
    sweep_leftovers(dir);
    int r = link_new(dir, folder, base, static_cast<const uint8_t*>(bytes), length, true, why);
    close(dir);
    return r;
}

int open_regular(const std::string& path, std::string& why) {
    if (int fd = memory_open(path.c_str(), O_RDONLY); fd != -2) {
        if (fd < 0) why = error_text(errno);
        return fd;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        why = error_text(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it " + kind_of(st) + ", not a regular file";
        return -1;
    }
    // Not blocking on the open: the path may have become a FIFO meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = error_text(errno);
        return -1;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !clear_nonblock(fd)) {
        close(fd);
        why = "it is not a regular file";
        return -1;
    }
    return fd;
}

int read_regular(const std::string& path, std::size_t limit, std::vector<uint8_t>& bytes, std::string& why) {
    bytes.clear();
    int fd = open_regular(path, why);
    if (fd < 0) return -1;
    struct stat st;
    std::size_t size = fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    if (size > limit) {
        close(fd);
        why = "it holds more than " + std::to_string(limit) + " bytes";
        return -2;
    }
    // One byte past the limit tells a file that grew beyond it meanwhile.
    bytes.resize(size + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit) break;
            bytes.resize(std::min(limit + 1, std::max(done * 2, done + 65536)));
        }
        ssize_t r = read(fd, bytes.data() + done, bytes.size() - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = error_text(errno);
            close(fd);
            bytes.clear();
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    close(fd);
    if (done > limit) {
        why = "it holds more than " + std::to_string(limit) + " bytes";
        bytes.clear();
        return -2;
    }
    bytes.resize(done);
    return 0;
}

}  // namespace pc::host
