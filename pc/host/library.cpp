// Loading the libraries of library.h.
#include "pc/host/library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pc::host {
namespace {

// Opens a library on first need and finds functions in it by name; the mutex covers both steps, so
// two threads cannot open it twice. Failure exits, so a caller never sees null.
std::mutex loading;  // the window's thread may be first

[[noreturn]] void missing(const Library& lib, const std::string& why) {
    std::fprintf(stderr, "kvpc: cannot load %s, which %s needs: %s\n", lib.names[0], lib.needed_for, why.c_str());
    std::exit(2);
}

}  // namespace

void* library_entry(Library& lib, const char* name) {
    std::lock_guard<std::mutex> hold(loading);
    if (!lib.handle) {
        std::string why;
        for (const char* file : lib.names) {
            if (!file) break;
            // RTLD_NOW makes unresolved symbols fail here, while another name can still be tried.
            lib.handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
            if (lib.handle) break;
            const char* e = dlerror();
            // The first error is kept, to match names[0] in the message.
            if (why.empty()) why = e ? e : "not found";
        }
        if (!lib.handle) missing(lib, why);
    }
    void* entry = dlsym(lib.handle, name);
    if (!entry) missing(lib, std::string("it has no ") + name);
    return entry;
}

}  // namespace pc::host
