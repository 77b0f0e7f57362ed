// emsfile: our own loader of EMS pseudo-files. The camera programs find,
// read, write and grow pseudo-files but never make one; this program puts
// a file into EMS as the pseudo-file of its name, writes a pseudo-file back
// to its file, and frees a named handle. It talks to the EMS driver through
// the EMS layer, and directly where the layer has no service (naming).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ems/ems.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "pc/machine.h"
#include "tools/emsfile/block_extent.h"

namespace {

const char usage_text[] =
    "usage: emsfile load PATH   copy the file PATH into a new EMS handle named\n"
    "                           after it (IMAGE.CFG gives IMAGE)\n"
    "       emsfile save PATH   write the pseudo-file of PATH's name back to PATH\n"
    "       emsfile free NAME   free the EMS handle named NAME\n"
    "       emsfile -h, --help  this text\n"
    "\n"
    "A pseudo-file that holds a block file is saved up to the end of its data;\n"
    "any other is saved whole, in 16384-byte pages. A block file is loaded\n"
    "whole, bytes after the end of its blocks too (a save cut short leaves\n"
    "them), as every program reads it.\n";

constexpr uint32_t PAGE = 16384;
constexpr uint16_t CHUNK = 32768;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "emsfile: %s\n", message.c_str());
    pc::dos_exit(1);
}

// A mistake on the command line: the usage on standard error, status 2,
// as our other tools do (docs/BEHAVIOUR.md, Mends).
[[noreturn]] void usage_error() {
    std::fputs(usage_text, stderr);
    pc::dos_exit(2);
}

std::string shown(const char name8[8]) {
    std::size_t n = 0;
    while (n < 8 && name8[n]) ++n;
    return std::string(name8, n);
}

void need_named_handles() {
    if (!ems_driver_present()) fail("no EMS driver installed");
    uint16_t version = ems_version();
    if (version == 0xFFFF || version < 0x40)
        fail("the EMS driver is older than LIM 4.0 and has no handle names");
}

void pseudo_name_of(const char* path, char name8[8]) {
    ems_pseudo_name(path, name8);
    if (name8[0] == 0) fail(std::string(path) + " gives no pseudo-file name");
}

// LIM 4.0 function 53h, subfunction 01h: the layer never names a handle.
uint8_t set_handle_name(uint16_t handle, const char name8[8]) {
    char copy[8];
    std::memcpy(copy, name8, 8);
    pc::Regs r;
    r.ah = 0x53;
    r.al = 0x01;
    r.dx = handle;
    r.ptr = copy;
    pc::int86(0x67, r);
    return r.ah;
}

// The text as it can be shown on one line: control characters as \xNN.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        out += esc;
    }
    return out;
}

// A name with control characters would break the columns of emslist and
// could not be typed to free it (docs/BEHAVIOUR.md, Mends).
bool has_control_character(const char name8[8]) {
    for (int i = 0; i < 8 && name8[i]; ++i) {
        auto c = static_cast<unsigned char>(name8[i]);
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// The host file of path, found as the other programs find it: the name of
// another case (docs/BEHAVIOUR.md), never one of two such names.
std::string host_file(const char* path, const char* failing) {
    std::string file, names;
    if (!pc::dos_host_name(path, file, names))
        fail(failing + std::string(path) + ": the name is ambiguous: " + names + " match it ignoring case");
    return file;
}

// The copy goes into an unnamed handle and the name comes last, in one
// step of the driver that refuses a name in use: until then no program
// can find the pseudo-file, so it appears whole or not at all, and a load
// killed part-way leaves an unnamed handle that the next program to open
// the store gives back (docs/BEHAVIOUR.md, Mends).
int load(const char* path) {
    char name[8];
    pseudo_name_of(path, name);
    if (has_control_character(name))
        fail("the pseudo-file name of " + printable(path) + " holds a control character");
    need_named_handles();
    if (ems_find_name(name)) fail("a pseudo-file named " + shown(name) + " exists already");
    std::string refused;
    int fd = pc::open_regular_file(host_file(path, "cannot read ").c_str(), refused);
    if (fd < 0) fail(std::string("cannot read ") + path + ": " + refused);
    int32_t size = pc::dos_seek(fd, 0, pc::DOS_SEEK_END);
    if (size < 0 || pc::dos_seek(fd, 0, pc::DOS_SEEK_SET) != 0) fail(std::string("cannot read ") + path);
    if (size == 0) fail(std::string(path) + " is empty; EMS holds no empty pseudo-file");
    uint32_t pages = (static_cast<uint32_t>(size) + PAGE - 1) / PAGE;
    uint16_t free_pages = ems_free_pages();
    if (pages > free_pages)
        fail(std::string(path) + " needs " + std::to_string(pages) + " EMS pages, " +
             std::to_string(free_pages) + " are free");
    // The whole file first: whether EMS can give it back is known before
    // anything is allocated there.
    auto* bytes = static_cast<uint8_t*>(pc::far_alloc(static_cast<uint32_t>(size)));
    if (!bytes) fail("out of memory");
    for (int32_t at = 0; at < size;) {
        uint16_t n = static_cast<uint16_t>(size - at < CHUNK ? size - at : CHUNK);
        if (pc::dos_read(fd, bytes + at, n) != n) {
            pc::far_free(bytes);
            fail(std::string("cannot read ") + path);
        }
        at += n;
    }
    pc::dos_close(fd);
    // Bytes after the end of a block file's blocks (a save cut between a
    // new block's data and its directory entry) are loaded too: no program
    // reads them, and refusing them would refuse a file every program
    // opens (docs/BEHAVIOUR.md, Mends).
    uint16_t handle = ems_alloc(static_cast<uint32_t>(size));
    if (!handle) {
        pc::far_free(bytes);
        fail(std::string("no EMS handle could be allocated for ") + path);
    }

    std::string why;
    for (int32_t at = 0; why.empty() && at < size;) {
        uint16_t n = static_cast<uint16_t>(size - at < CHUNK ? size - at : CHUNK);
        if (ems_seek(handle, at) != at || ems_write(handle, bytes + at, n) != n) why = "cannot write to EMS";
        at += n;
    }
    // A write that ends exactly at a page end grows the handle by the next
    // page; that page is given back, so the pseudo-file has the file's pages.
    if (why.empty() && ems_handle_pages(handle) != static_cast<int16_t>(pages) &&
        ems_realloc(handle, static_cast<uint16_t>(pages)) != static_cast<int16_t>(pages))
        why = "cannot write to EMS";
    ems_forget();
    pc::far_free(bytes);
    if (why.empty()) {
        uint8_t named = set_handle_name(handle, name);
        if (named == 0xA1) why = "a pseudo-file named " + shown(name) + " exists already";
        else if (named != 0) why = "the EMS driver refused the name " + shown(name);
    }
    if (!why.empty()) {
        ems_free(handle);
        fail(why);
    }
    return 0;
}

int save(const char* path) {
    char name[8];
    pseudo_name_of(path, name);
    need_named_handles();
    uint16_t handle = ems_find_name(name);
    if (!handle) fail("no pseudo-file named " + shown(name));
    int16_t pages = ems_handle_pages(handle);
    if (pages < 0) fail("cannot read the pseudo-file " + shown(name));
    uint64_t total = static_cast<uint64_t>(pages) * PAGE;
    auto* bytes = static_cast<uint8_t*>(pc::far_alloc(total));
    if (!bytes) fail("out of memory");
    bool ok = true;
    for (uint64_t at = 0; ok && at < total; at += CHUNK) {
        uint16_t n = static_cast<uint16_t>(total - at < CHUNK ? total - at : CHUNK);
        ok = ems_seek(handle, static_cast<int32_t>(at)) == static_cast<int32_t>(at) &&
             ems_read(handle, bytes + at, n) == n;
    }
    ems_forget();
    // Still the handle found: no other program freed it while it was read.
    ok = ok && ems_handle_pages(handle) >= 0;
    std::string why;
    int64_t end = ok ? block_file_end(bytes, total) : 0;
    if (!ok) {
        why = "cannot read the pseudo-file " + shown(name);
    } else if (end == DAMAGED_BLOCK_FILE) {
        why = "the block file in " + shown(name) + " is damaged (its directory reaches past its " +
              std::to_string(total) + " bytes); " + path + " is left as it was";
    } else {
        uint64_t length = end == NOT_A_BLOCK_FILE ? total : static_cast<uint64_t>(end);
        std::string file, names;
        if (!pc::dos_host_name(path, file, names))
            why = std::string("cannot write ") + path + ": the name is ambiguous: " + names +
                  " match it ignoring case; left as they are";
        else if (pc::replace_file(file.c_str(), bytes, length, why) != 0)
            why = std::string("cannot write ") + path + ": " + why;
        else why.clear();
    }
    pc::far_free(bytes);  // also before a failure's exit: nothing is left allocated
    if (!why.empty()) fail(why);
    return 0;
}

int free_named(const char* text) {
    std::size_t length = std::strlen(text);
    if (length == 0 || length > 8)
        fail("'" + printable(text) + "' is not an EMS handle name (1 to 8 characters)");
    char name[8] = {};
    std::memcpy(name, text, length);
    need_named_handles();
    // The driver frees only the handle the search found (83h once another
    // program has freed it meanwhile); then the name is looked for again.
    for (int tries = 0; tries < 8; ++tries) {
        uint16_t handle = ems_find_name(name);
        if (!handle) break;
        pc::Regs r;
        r.ah = 0x45;
        r.dx = handle;
        pc::int86(0x67, r);
        if (r.ah == 0) return 0;
        if (r.ah != 0x83) fail("the EMS driver did not free handle " + std::to_string(handle));
    }
    fail("no EMS handle named " + printable(shown(name)));
}

}  // namespace

int main(int argc, char** argv) {
    pc::power_on();
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(usage_text, stdout);
        pc::dos_exit(0);
    }
    if (argc != 3) usage_error();
    const char* command = argv[1];
    if (std::strcmp(command, "load") == 0) pc::dos_exit(load(argv[2]));
    if (std::strcmp(command, "save") == 0) pc::dos_exit(save(argv[2]));
    if (std::strcmp(command, "free") == 0) pc::dos_exit(free_named(argv[2]));
    usage_error();
}
