// Whole-file services of our own tools, on the host's files.
#include "pc/files.h"

#include "pc/host/png.h"
#include "pc/host/posix.h"
#include "pc/host/whole_file.h"

namespace pc {

int replace_file(const char* path, const void* bytes, std::size_t length, std::string& why) {
    // A null path is refused here with its own reason, so the host call below is given a real
    // pointer.
    if (!path) {
        why = "no file name";
        return -1;
    }
    // The host reports success as a bool, turned here into 0 or -1; on failure why carries the
    // host's reason.
    return host::replace_file(path, bytes, length, why) ? 0 : -1;
}

int open_regular_file(const char* path, std::string& why) {
    if (!path) {
        why = "no file name";
        return -1;
    }
    return host::open_regular(path, why);
}

int make_folder(const char* path, std::string& why) {
    // An empty name is refused as well as a null one; the other functions here test for null alone
    // and pass an empty path on to the host.
    if (!path || !*path) {
        why = "no folder name";
        return -1;
    }
    return host::make_folder(path, why) ? 0 : -1;
}

int write_palette_png(const char* path, int width, int height, const uint8_t* pixels,
                      const uint8_t* palette_rgb, int colours, std::string& why) {
    if (!path) {
        why = "no file name";
        return -1;
    }
    return host::write_palette_png(path, width, height, pixels, palette_rgb, colours, why) ? 0 : -1;
}

bool stderr_is_terminal() { return host::is_terminal(2); }

int read_regular_file(const char* path, std::size_t limit, std::vector<uint8_t>& bytes, std::string& why) {
    if (!path) {
        why = "no file name";
        return READ_FAILED;
    }
    int r = host::read_regular(path, limit, bytes, why);
    // Maps the host's codes by name: -2 gives READ_TOO_LARGE, 0 stays 0, and anything else, such
    // as -1 or 1, becomes READ_FAILED.
    return r == -2 ? READ_TOO_LARGE : r == 0 ? 0 : READ_FAILED;
}

}  // namespace pc
