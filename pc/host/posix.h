// The host operating system as kvpc uses it: memory reservation and file
// mappings, raw files, private folders, time. Outside pc/host/ nothing in
// kvpc includes a POSIX header (whole-file writes: whole_file.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc::host {

// Reserves size bytes of zeroed read/write memory, aligned to 4 KiB.
uint8_t* reserve(std::size_t size);
// Maps len bytes of fd at offset over [at, at+len), shared, read/write;
// populated at once, or else each page on its first use (see map_window).
bool map_file(void* at, std::size_t len, int fd, int64_t offset, bool populate = true);
// Replaces [at, at+len) with fresh zeroed private memory.
void map_zero(void* at, std::size_t len);

// A nameless shared-memory file of size bytes (video memory); -1 on error.
int memory_file(const char* name, std::size_t size);

int open_file(const char* path, int access, bool create, unsigned mode = 0666);
// Opens path for reading and writing, creating it empty with mode when
// missing; an existing file is never truncated (files shared by programs).
int open_shared_file(const char* path, unsigned mode);
int read_file(int fd, void* buf, std::size_t n);
int write_file(int fd, const void* buf, std::size_t n);
// Writes n zero bytes at offset at (the file position is left alone).
bool write_zeros(int fd, int64_t at, int64_t n);
int64_t seek_file(int fd, int64_t off, int whence);
int64_t file_size(int fd);
bool resize_file(int fd, int64_t size);
int close_file(int fd);
// Puts what was written to fd on the disk (fsync): 0, or -1.
int sync_file(int fd);
// Whole-file advisory lock (exclusive) and unlock; blocking.
bool lock_file(int fd);
void unlock_file(int fd);
// lock_file for a lock another program may hold for long (stopped with
// Ctrl-Z, say): once the wait has lasted a second it says on standard error
// which program holds what (its pid and name, and that it is stopped when
// it is), again whenever that changes, and goes on waiting. An end that
// hold_ends keeps waiting and that comes during such a wait ends the
// program then: a user's Ctrl-C is never kept waiting on another program.
bool lock_file_waiting(int fd, const std::string& what, bool shared = false);
// Opens path (access 1 write, 2 read and write) held by this program alone
// until close_held: another program's open_held of the same file waits as
// lock_file_waiting does, and a file replaced while it waited is opened
// again, so that the hold is on the file the path names. Access 0 (read)
// holds it shared with other readers: it waits only for a writer. This
// program may hold one file through several handles at once. -1 on error.
int open_held(const char* path, int access, const std::string& what);
int close_held(int fd);
// While held, Ctrl-C, a hang-up, a plain kill and a file size limit reached
// (SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGXFSZ) wait, in every thread of the
// program; letting go delivers the one that came. Calls nest.
void hold_ends();
void let_go_ends();
// Runs just before a signal that waited ends the program (the EMS page
// frame's write-back); null for none.
void on_held_end(void (*last_words)());

bool is_terminal(int fd);
unsigned user_id();
// Creates path (mode 0700) when missing and checks it is a real folder of
// this user that nobody else may write; false with error otherwise.
bool private_dir(const std::string& path, std::string& error);
// Makes the missing folders of path, each one private (0700), as mkdir -p
// does; false with error when path is then not a folder.
bool make_folders(const std::string& path, std::string& error);
// A file, not a folder, that this user may read.
bool file_readable(const std::string& path);
bool is_folder(const std::string& path);
// A folder in which this user may make files.
bool folder_writable(const std::string& path);
bool path_exists(const std::string& path);
// Creates the folder when missing (mode 0777 less the umask); true when it
// is a folder afterwards.
bool make_dir(const std::string& path, std::string& error);
// The same with why set to the reason alone (without the path).
bool make_folder(const std::string& path, std::string& why);
// Names of the entries of a folder (no "." and ".."); empty on error.
std::vector<std::string> list_dir(const std::string& path);

// Opens path for appending (created when missing): each write_file to it
// lands whole at the end, also when several programs write the same file.
// A FIFO that nobody reads is refused, not waited on. -1 with why.
int open_append(const char* path, std::string& why);
// write_file for a file that may be a pipe or FIFO: a reader that has gone
// does not end the program (no SIGPIPE); that write gives -2.
int write_unsignalled(int fd, const void* buf, std::size_t n);
// Replaces path with the bytes given, as whole_file.h replaces a file: an
// existing file keeps its mode, a new one gets mode. False with error
// (nothing changed).
bool replace_file(const std::string& path, const void* data, std::size_t n, unsigned mode,
                  std::string& error);
// Writes the bytes as a new file at path, never over an existing one (a
// synced temporary linked to the name). 1: written, 0: path exists, -1:
// error (with error).
int create_new_file(const std::string& path, const void* data, std::size_t n, std::string& error);

// Programs, told apart across pid reuse: this process's id and the time it
// started (clock ticks since boot, 0 when the host does not tell), whether
// such a process still runs (a zombie has ended), and 16 bytes naming this
// boot of the host (all zero when unknown).
void process_identity(uint32_t& pid, uint64_t& start);
bool process_running(uint32_t pid, uint64_t start);
std::array<uint8_t, 16> boot_identity();

uint64_t monotonic_us();
// The real clock: microseconds since 1970 (UTC).
uint64_t utc_now_us();
// A real-clock time as FITS dates write it, YYYY-MM-DDThh:mm:ss, with
// milliseconds (.sss) when asked.
std::string utc_text(uint64_t utc_us, bool milliseconds);
void sleep_us(uint64_t us);

}  // namespace pc::host
