// libFuzzer target over the scene files the board's CCD sees: the input is
// a file (PGM, PNG or FITS by its first bytes) held in memory, read as the
// settings check reads it and scaled onto a small sensor. A file is refused
// with a reason or gives rates that are numbers, none below 0.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/work_folder.h"
#include "pc/host/memory_files.h"
#include "pc/kv310/scene.h"

namespace {

std::string scene_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scene_path = (fuzz::make_work_folder() / "scene").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!pc::host::memory_put(scene_path, data, size)) __builtin_trap();
    auto image = std::make_shared<pc::CcdSettings::SceneImage>();
    std::string why;
    if (!pc::kv310::read_scene_file(scene_path, image->width, image->height, image->rates, why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (image->width <= 0 || image->height <= 0 ||
        image->rates.size() != static_cast<std::size_t>(image->width) * image->height)
        __builtin_trap();
    for (double r : image->rates)
        if (!(r >= 0) || std::isinf(r)) __builtin_trap();
    pc::CcdSettings ccd;
    ccd.width = 24;
    ccd.height = 16;
    ccd.scene = scene_path;
    ccd.scene_image = image;
    pc::kv310::Scene scene;
    if (!pc::kv310::make_scene(ccd, scene, why) || scene.rate.size() != 24u * 16u) __builtin_trap();
    for (float r : scene.rate)
        if (!(r >= 0)) __builtin_trap();
    return 0;
}
