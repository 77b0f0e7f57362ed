// What the benchmarks share: a machine state folder (and so the EMS store)
// where the programs keep theirs by default, or on tmpfs, made private and
// removed at the end; and memcpy of the same bytes in the same run, page
// aligned on both sides, as the yardstick each figure is a ratio to.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "pc/settings.h"

namespace bench {

// Where the store lies: 0 beside the programs' own default state folder
// ($XDG_RUNTIME_DIR, else the temporary folder), 1 on tmpfs (/dev/shm).
enum Place { DEFAULT_PLACE = 0, TMPFS = 1 };

class StateDir {
public:
    StateDir(const std::string& name, int place) {
        std::filesystem::path base = place == TMPFS ? std::filesystem::path("/dev/shm")
                                                    : std::filesystem::path(pc::test_settings().state_dir).parent_path();
        std::random_device rd;
        path_ = base / ("kvbench-" + name + "-" + std::to_string(rd()));
        std::error_code ec;
        ok_ = std::filesystem::is_directory(base, ec) && std::filesystem::create_directory(path_, ec);
        if (ok_) std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        label_ = (place == TMPFS ? "store on tmpfs " : "store in ") + base.string();
    }
    ~StateDir() {
        std::error_code ec;
        if (ok_) std::filesystem::remove_all(path_, ec);
    }
    StateDir(const StateDir&) = delete;
    StateDir& operator=(const StateDir&) = delete;
    bool ok() const { return ok_; }
    std::string str() const { return path_.string(); }
    const std::string& label() const { return label_; }

private:
    std::filesystem::path path_;
    std::string label_;
    bool ok_ = false;
};

// A page-aligned buffer of n bytes, filled.
struct Buffer {
    uint8_t* p;
    explicit Buffer(std::size_t n, uint8_t fill = 0)
        : p(static_cast<uint8_t*>(std::aligned_alloc(4096, (n + 4095) / 4096 * 4096))) {
        std::memset(p, fill, n);
    }
    ~Buffer() { std::free(p); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// The best of 20 memcpy of bytes in runs of run bytes (0: one run),
// between page-aligned buffers.
inline double memcpy_seconds(std::size_t bytes, std::size_t run = 0) {
    if (run == 0) run = bytes;
    Buffer from(bytes, 7), to(bytes, 0);
    double best = 1e9;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < bytes; at += run) std::memcpy(to.p + at, from.p + at, std::min(run, bytes - at));
        benchmark::DoNotOptimize(to.p);
        benchmark::ClobberMemory();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (i > 0) best = std::min(best, s);  // the first touches the pages
    }
    return best;
}

}  // namespace bench
