// The board's non-volatile RAM and its file in the state folder.
#include "pc/kv310/nvram.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "pc/host/posix.h"
#include "pc/host/whole_file.h"

namespace pc::kv310 {

void Nvram::load(const std::string& state_dir) {
    path_ = state_dir.empty() ? "" : state_dir + "/kv310.nvram";
    value_ = 0, mode_ = 1;
    loading_ = false;
    bits_.clear();
    if (path_.empty()) return;
    // Only a small regular file: anything else in its place (a FIFO, a
    // folder) is no stored value, and is not waited on.
    std::vector<uint8_t> bytes;
    std::string why;
    if (host::read_regular(path_, 4096, bytes, why) != 0) return;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string word;
    int v = -1, m = -1;
    while (in >> word) {
        if (word.rfind("nvram=", 0) == 0) v = std::atoi(word.c_str() + 6);
        if (word.rfind("address_mode=", 0) == 0) m = std::atoi(word.c_str() + 13);
    }
    if (v >= 0 && v < 32 && (m == 0 || m == 1)) value_ = v, mode_ = m;
}

bool Nvram::end_load() {
    loading_ = false;
    if (bits_.size() < 6) return false;
    int v = 0;
    for (int i = 0; i < 5; ++i) v |= bits_[i] << i;
    value_ = v;
    mode_ = bits_[5];
    save();
    return true;
}

void Nvram::save() {
    if (path_.empty()) return;
    std::string error, dir = path_.substr(0, path_.rfind('/'));
    std::ostringstream text;
    text << "nvram=" << value_ << " address_mode=" << mode_ << "\n";
    std::string bytes = text.str();
    if (!host::private_dir(dir, error) || !host::replace_file(path_, bytes.data(), bytes.size(), 0600, error))
        std::fprintf(stderr, "kvpc: board NVRAM not kept: %s\n", error.c_str());
}

}  // namespace pc::kv310
