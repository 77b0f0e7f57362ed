// In-memory files: one memfd per path of the memory folder. Each open gets
// a description of its own through /proc/self/fd, as an open of the path
// on a disk would.
#include "pc/host/memory_files.h"

#ifdef KVPC_MEMORY_FILES

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

namespace pc::host {
namespace {

std::string folder;
std::map<std::string, int> files;  // path -> memfd

bool in_folder(const std::string& path) {
    return !folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

int reopen(int memfd, int flags) {
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", memfd);
    return open(link, (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC);
}

}  // namespace

bool set_memory_folder(const std::string& f) {
    for (auto& [path, fd] : files) close(fd);
    files.clear();
    folder = f;
    return true;
}

int memory_open(const char* path, int flags) {
    if (!path || !in_folder(path)) return -2;
    auto it = files.find(path);
    if (it == files.end()) {
        if (!(flags & O_CREAT)) return errno = ENOENT, -1;
        int fd = memfd_create("kvpc-memory-file", MFD_CLOEXEC);
        if (fd < 0) return -1;
        it = files.emplace(path, fd).first;
    } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
        return errno = EEXIST, -1;
    }
    return reopen(it->second, flags);
}

int memory_stat(const char* path, struct stat& st) {
    if (!path || !in_folder(path)) return -2;
    auto it = files.find(path);
    if (it == files.end()) return errno = ENOENT, -1;
    return fstat(it->second, &st);
}

bool memory_put(const std::string& path, const void* bytes, std::size_t n) {
    if (!in_folder(path)) return false;
    auto it = files.find(path);
    if (it == files.end()) {
        int made = memfd_create("kvpc-memory-file", MFD_CLOEXEC);
        if (made < 0) return false;
        it = files.emplace(path, made).first;
    }
    // Straight into the memfd: no open of its own. Written over and then cut
    // to size, so that the pages it keeps are not freed and faulted in again.
    const int fd = it->second;
    bool ok = true;
    for (std::size_t done = 0; ok && done < n;) {
        ssize_t w = pwrite(fd, static_cast<const char*>(bytes) + done, n - done, static_cast<off_t>(done));
        ok = w > 0;
        if (ok) done += static_cast<std::size_t>(w);
    }
    return ok && ftruncate(fd, static_cast<off_t>(n)) == 0;
}

bool memory_get(const std::string& path, std::vector<uint8_t>& bytes) {
    auto it = files.find(path);
    if (it == files.end()) return false;
    struct stat st;
    if (fstat(it->second, &st) != 0) return false;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t r = pread(it->second, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

int memory_exists(const std::string& path) {
    if (in_folder(path)) return files.count(path) ? 1 : 0;
    // The folder itself and those above it: the folder was made on the disk.
    if (folder.empty() || path.empty() || path.size() > folder.size() ||
        folder.compare(0, path.size(), path) != 0)
        return -2;
    return path.size() == folder.size() || folder[path.size()] == '/' || path == "/" ? 1 : -2;
}

bool memory_list(const std::string& path, std::vector<std::string>& names) {
    if (folder.empty() || path != folder) return false;
    names.clear();
    for (const auto& [p, fd] : files) names.push_back(p.substr(folder.size() + 1));
    return true;
}

}  // namespace pc::host

#else

namespace pc::host {

bool set_memory_folder(const std::string& f) { return f.empty(); }
int memory_open(const char*, int) { return -2; }
int memory_stat(const char*, struct stat&) { return -2; }
bool memory_put(const std::string&, const void*, std::size_t) { return false; }
bool memory_get(const std::string&, std::vector<uint8_t>&) { return false; }
int memory_exists(const std::string&) { return -2; }
bool memory_list(const std::string&, std::vector<std::string>&) { return false; }

}  // namespace pc::host

#endif
