// Test support for block files: a builder of block file bytes (directory
// entries and block data, including damaged ones), and a fixture that puts
// the same bytes on disk or into an EMS pseudo-file of the path's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blockfile/blockfile.h"
#include "tests/support/block_bytes.h"
#include "tests/support/machine_test.h"

namespace blktest {

using kvtest::entry;
using kvtest::le16;
using kvtest::le32;

struct Field {
    std::string name;
    uint16_t code;
    uint32_t size;
};
// A table block's data: F, the field list, then the records' bytes.
std::string table_data(const std::vector<Field>& fields, const std::string& records = "");

// Block file bytes: 2 reserved bytes, a directory of `entries` entries and
// the blocks' data. Entries not given a block are free.
class Image {
public:
    explicit Image(int entries) : entries_(entries) {}
    // A block whose size is its data's length.
    Image& block(const std::string& name, uint16_t type, const std::string& data) {
        return sized(name, type, static_cast<uint32_t>(data.size()), data);
    }
    // A block whose entry claims a size other than the data written.
    Image& sized(const std::string& name, uint16_t type, uint32_t size, const std::string& data);
    Image& directory_size(uint32_t size) { dir_size_ = size; dir_size_set_ = true; return *this; }
    Image& reserved(const std::string& two) { reserved_ = two; return *this; }
    std::string bytes() const;

private:
    struct B { std::string name; uint16_t type; uint32_t size; std::string data; };
    int entries_;
    std::vector<B> blocks_;
    uint32_t dir_size_ = 0;
    bool dir_size_set_ = false;
    std::string reserved_ = std::string("\xA5\x5A", 2);
};

// The example of the format: "Exposure" (BT_U32) in a directory of three.
std::string example_file(uint32_t exposure = 250);

enum class Where { disk, ems };
std::string where_name(const testing::TestParamInfo<Where>& info);

// Same bytes on disk or as a pseudo-file; the path is the same either way
// (its pseudo-file name is IMAGE).
class Storage : public kvtest::MachineTest, public testing::WithParamInterface<Where> {
protected:
    void SetUp() override;
    // Powers on again with tweak (EMS size), for tests that need it.
    void repower(const std::function<void(pc::Settings&)>& tweak);
    void make(const std::string& bytes);
    // The first n bytes of the file as stored now (the whole disk file when
    // n is npos).
    std::string contents(size_t n = std::string::npos);
    // Size of the store now: the disk file's size, or the pseudo-file's pages.
    uint64_t stored_size();
    bool ems() const { return GetParam() == Where::ems; }

    std::string path;
    uint16_t handle = 0;
};

// A pseudo-file named name8 holding bytes; the handle, or 0.
uint16_t make_pseudo_file(const char* name, const std::string& bytes);
std::string read_pseudo_file(uint16_t handle, size_t n);

}  // namespace blktest
