// The work folder of a fuzz target: a private folder of its own in the
// temporary directory whose files are kvpc's memory files, so that inputs
// never reach the disk; it is removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "pc/host/memory_files.h"

namespace fuzz {

inline std::filesystem::path& work_folder() {
    static std::filesystem::path folder;
    return folder;
}

// Makes the folder; what a target registers with atexit after this runs
// before the folder goes.
inline const std::filesystem::path& make_work_folder() {
    namespace fs = std::filesystem;
    fs::path& folder = work_folder();
    std::random_device rd;
    do folder = fs::temp_directory_path() / ("kvfuzz-" + std::to_string(rd()));
    while (!fs::create_directory(folder));
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    if (!pc::host::set_memory_folder(folder.string())) __builtin_trap();
    std::atexit([] {
        pc::host::set_memory_folder("");
        std::error_code ec;
        fs::remove_all(work_folder(), ec);
    });
    return folder;
}

}  // namespace fuzz
