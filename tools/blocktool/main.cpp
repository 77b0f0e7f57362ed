// blocktool: a block file as text and back, byte for byte. Nothing in the
// camera suite creates block files; this is how a first IMAGE.CFG is made
// and how any block file can be looked at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "tools/blocktool/block_image.h"
#include "tools/blocktool/text_form.h"

namespace fs = std::filesystem;
using namespace blocktool;

namespace {

const char usage_text[] =
    "usage: blocktool dump FILE        print every entry of a block file as text\n"
    "       blocktool make TEXT FILE   make the block file FILE from such a text\n"
    "\n"
    "The text has one line per directory entry, in directory order; make of a\n"
    "dump gives back the same bytes. A # starts a comment.\n"
    "  reserved 0x0000                    the file's first two bytes\n"
    "  entry \"Directory\" directory        entry 0 (its size is counted)\n"
    "  entry \"Exposure\" u32 100           a block: name, type, elements\n"
    "    values 4 5 6                     more elements of the block above\n"
    "  entry \"Note\" text size=16 \"hi\"     text, NUL-padded to its size\n"
    "  entry \"Track\" table                a table block with its fields\n"
    "    field \"Active\" u8 1              and records (fields separated\n"
    "    record 1                         by commas)\n"
    "    tail 0a0b                        leftover bytes of a block (hex)\n"
    "  free 8                             8 free entries, all bytes zero\n"
    "  trailer 00ff                       bytes after the last block (hex)\n"
    "Types: text s8 s16 s32 u8 u16 u32 f32 f64 table, and free. Entries and\n"
    "fields may carry size=N and reserved=N. Names and texts are quoted, with\n"
    "\\\" \\\\ and \\xHH escapes. Numbers are decimal or 0x hex; a 0x value of a\n"
    "floating-point element gives its raw bits. A field of a numeric code\n"
    "with size=N holds hex:BYTES in each record.\n";

bool read_all(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int dump(const std::string& path) {
    std::string raw;
    if (!read_all(path, raw)) {
        std::cerr << "blocktool: cannot read " << path << "\n";
        return 1;
    }
    std::string why;
    auto image = read_image(Bytes(raw.begin(), raw.end()), why);
    if (!image) {
        std::cerr << "blocktool: " << path << ": " << why << "\n";
        return 1;
    }
    std::cout << dump_text(*image);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

// Writes next to the target and renames, so that FILE is either the old
// file or the whole new one.
bool write_whole(const fs::path& target, const Bytes& bytes, std::string& why) {
    std::random_device rd;
    fs::path temp;
    std::error_code ec;
    for (int tries = 0;; ++tries) {
        temp = target;
        temp += ".blocktool-" + std::to_string(rd());
        if (!fs::exists(temp, ec)) break;
        if (tries > 100) {
            why = "no temporary file name is free next to it";
            return false;
        }
    }
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            why = "cannot write " + temp.string();
            return false;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        why = "cannot replace it: " + ec.message();
        return false;
    }
    return true;
}

int make(const std::string& text_path, const std::string& file_path) {
    std::string text;
    if (!read_all(text_path, text)) {
        std::cerr << "blocktool: cannot read " << text_path << "\n";
        return 1;
    }
    TextError error;
    auto image = parse_text(text, error);
    if (!image) {
        std::cerr << "blocktool: " << text_path;
        if (error.line > 0) std::cerr << ":" << error.line;
        std::cerr << ": " << error.message << "\n";
        return 1;
    }
    std::string why;
    if (!write_whole(file_path, write_image(*image), why)) {
        std::cerr << "blocktool: " << file_path << ": " << why << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "-h" || cmd == "--help") {
        std::cout << usage_text;
        return 0;
    }
    if (cmd == "dump" && argc == 3) return dump(argv[2]);
    if (cmd == "make" && argc == 4) return make(argv[2], argv[3]);
    std::cerr << usage_text;
    return 2;
}
