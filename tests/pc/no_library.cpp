// Test support, preloaded into a program: with KVTEST_NO_LIBRARY=TEXT every
// dlopen of a file whose name holds TEXT fails, as on a host that lacks
// that library.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace {

bool hidden_last = false;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
    static auto next = real<void* (*)(const char*, int)>("dlopen");
    const char* hide = std::getenv("KVTEST_NO_LIBRARY");
    if (file && hide && *hide && std::strstr(file, hide)) {
        hidden_last = true;
        return nullptr;
    }
    return next(file, mode);
}

extern "C" char* dlerror() {
    static auto next = real<char* (*)()>("dlerror");
    if (hidden_last) {
        hidden_last = false;
        return const_cast<char*>("no such library on this host");
    }
    return next();
}
