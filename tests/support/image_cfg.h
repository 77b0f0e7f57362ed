// Test support: IMAGE.CFG files written from blocktool's text form, and
// their Track records read back from the bytes, for tests of config's
// configuration file (link blocktool_core).
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_test.h"
#include "tools/blocktool/block_image.h"
#include "tools/blocktool/text_form.h"

namespace kvtest {

// One Track record in the created table's field order: Active, Groups,
// Par_offset, Par_size, Ser_offset, Ser_size, Serial_bin, Parallel_bin.
using Record = std::array<int, 8>;

inline std::string record_line(const Record& r) {
    std::string s = "record " + std::to_string(r[0]);
    for (int i = 1; i < 8; ++i) s += ", " + std::to_string(r[i]) + " 0";
    return s + "\n";
}

inline constexpr char TRACK_FIELDS[] =
    "entry \"Track\" table\n"
    "  field \"Active\" u8 1\n  field \"Groups\" u16 2\n  field \"Par_offset\" u16 2\n"
    "  field \"Par_size\" u16 2\n  field \"Ser_offset\" u16 2\n  field \"Ser_size\" u16 2\n"
    "  field \"Serial_bin\" u16 2\n  field \"Parallel_bin\" u16 2\n";

// A Track table of these records, in the text form.
inline std::string track(const std::vector<Record>& records) {
    std::string s = TRACK_FIELDS;
    for (const Record& r : records) s += record_line(r);
    return s;
}

// A block file of the given entry lines with `free_entries` free entries
// after them.
inline std::string cfg(const std::string& entries, int free_entries = 8) {
    std::string s = "reserved 0x0000\nentry \"Directory\" directory\n" + entries;
    if (free_entries > 0) s += "free " + std::to_string(free_entries) + "\n";
    return s;
}

// The camera of the sample IMAGE.CFG in short, with the blocks a save writes
// before the Track table, so that the table stays the last block in use and
// can grow, and the cursor position every exit stores.
inline std::string camera_blocks(int serial = 512, int parallel = 512, int orient = 0) {
    return "entry \"Serial_size\" u16 " + std::to_string(serial) + "\nentry \"Parallel_size\" u16 " +
           std::to_string(parallel) + "\nentry \"CCD_orient\" u8 " + std::to_string(orient) +
           "\nentry \"Exposure\" u32 100\nentry \"Set_exposure\" u32 100\nentry \"MPP_mode\" u8 0\n"
           "entry \"High_gain\" u8 0\nentry \"Cursor_x\" s16 320\nentry \"Cursor_y\" s16 240\n";
}

// Writes the block file of text to path; false (and why) when the text is bad.
inline bool write_cfg(const std::filesystem::path& path, const std::string& text, std::string* why = nullptr) {
    blocktool::TextError error;
    auto image = blocktool::parse_text(text, error);
    if (!image) {
        if (why) *why = "line " + std::to_string(error.line) + ": " + error.message;
        return false;
    }
    const blocktool::Bytes bytes = blocktool::write_image(*image);
    write_file(path, std::string(bytes.begin(), bytes.end()));
    return true;
}

// The file as blocktool's text form, or why it is no block file.
inline std::string dump_cfg(const std::filesystem::path& path) {
    const std::string b = read_file(path);
    std::string why;
    auto image = blocktool::read_image(blocktool::Bytes(b.begin(), b.end()), why);
    return image ? blocktool::dump_text(*image) : "not a block file: " + why;
}

// The first elements of the Track records of the file, by field name; empty
// when there is no such table.
inline std::vector<Record> read_track(const std::filesystem::path& path) {
    const std::string b = read_file(path);
    std::string why;
    auto image = blocktool::read_image(blocktool::Bytes(b.begin(), b.end()), why);
    std::vector<Record> out;
    if (!image) return out;
    const char* names[8] = {"Active", "Groups", "Par_offset", "Par_size",
                            "Ser_offset", "Ser_size", "Serial_bin", "Parallel_bin"};
    for (const blocktool::Block& block : image->blocks) {
        const std::string name(reinterpret_cast<const char*>(block.entry.name.data()),
                               strnlen(reinterpret_cast<const char*>(block.entry.name.data()), 16));
        if (block.entry.type != blocktool::T_TABLE || name != "Track") continue;
        auto layout = blocktool::table_layout(block.data, why);
        if (!layout) return out;
        for (uint32_t k = 0; k < layout->records; ++k) {
            Record r{};
            const uint8_t* rec = block.data.data() + layout->data_start + k * layout->record_size;
            for (int i = 0; i < 8; ++i)
                for (size_t j = 0; j < layout->fields.size(); ++j) {
                    const auto& fn = layout->fields[j].name;
                    if (std::string(reinterpret_cast<const char*>(fn.data()),
                                    strnlen(reinterpret_cast<const char*>(fn.data()), 16)) != names[i])
                        continue;
                    const uint8_t* p = rec + layout->field_offset[j];
                    r[i] = i == 0 ? p[0] : static_cast<int16_t>(p[0] | p[1] << 8);
                }
            out.push_back(r);
        }
        break;
    }
    return out;
}

}  // namespace kvtest
