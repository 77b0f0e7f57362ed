// FITS files of our own tools, through the frame writer of pc/host.
#include "pc/fits_files.h"

#include "pc/host/fits.h"
#include "pc/host/whole_file.h"
#include "pc/kv310/board.h"

namespace pc {
namespace {

// The two converters below cast the kind by its number, so both enums must list the same kinds in
// the same order. This checks the last one, logical, at 3: a kind added before it in one enum
// alone stops the build.
static_assert(static_cast<int>(FitsKey::logical) == static_cast<int>(host::FitsKey::logical));

// Copies every field whatever the kind, so a field added to FitsKey needs a line here and in
// from_host.
host::FitsKey to_host(const FitsKey& k) {
    host::FitsKey h;
    h.kind = static_cast<host::FitsKey::Kind>(k.kind);
    h.name = k.name, h.i = k.i, h.d = k.d, h.s = k.s, h.comment = k.comment;
    return h;
}

FitsKey from_host(const host::FitsKey& h) {
    FitsKey k;
    k.kind = static_cast<FitsKey::Kind>(h.kind);
    k.name = h.name, k.i = h.i, k.d = h.d, k.s = h.s, k.comment = h.comment;
    return k;
}

}  // namespace

int write_fits_image(const char* path, int width, int height, const uint16_t* pixels,
                     const std::vector<FitsKey>& keys, std::string& why) {
    if (!path) {
        why = "no file name";
        return -1;
    }
    std::vector<host::FitsKey> host_keys;
    for (const FitsKey& k : keys) host_keys.push_back(to_host(k));
    std::vector<uint8_t> bytes;
    // The whole file is built in memory first; if that fails, path has not been touched.
    if (!host::fits_frame_bytes(width, height, pixels, nullptr, 0, host_keys, bytes, why)) return -1;
    return host::replace_file(path, bytes.data(), bytes.size(), why) ? 0 : -1;
}

void board_keep_frame_header() { kv310::board_keep_frame_header(); }

std::vector<FitsKey> board_frame_header() {
    std::vector<FitsKey> keys;
    for (const host::FitsKey& h : kv310::board_frame_header()) keys.push_back(from_host(h));
    return keys;
}

}  // namespace pc
