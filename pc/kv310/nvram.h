// The board's non-volatile RAM: a 5-bit value and the address mode, loaded
// serially through the data bit port (+7) while control bit 4 is set: the
// five value bits, least significant first, then the address mode bit (0:
// auto, 1: fixed) and two bits that are not stored. Clearing control bit 4
// stores what came in; a load of fewer than six bits stores nothing. Kept
// in KVPC_STATE (kv310.nvram), as the board keeps it with the power off.
#pragma once

#include <string>
#include <vector>

namespace pc::kv310 {

class Nvram {
public:
    // Reads the stored value from the state folder (none: value 0, fixed).
    void load(const std::string& state_dir);
    int value() const { return value_; }
    int address_mode() const { return mode_; }

    void begin_load() { bits_.clear(), loading_ = true; }
    bool loading() const { return loading_; }
    void bit(int b) {
        if (loading_ && bits_.size() < 64) bits_.push_back(b & 1);
    }
    // Ends the load; false when too few bits came to store anything.
    bool end_load();

private:
    void save();
    std::string path_;
    int value_ = 0, mode_ = 1;
    bool loading_ = false;
    std::vector<int> bits_;
};

}  // namespace pc::kv310
