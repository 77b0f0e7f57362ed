// blocktool: a block file as text and back, byte for byte. Nothing in the
// camera suite creates block files; this is how a first IMAGE.CFG is made
// and how any block file can be looked at.
#include <iostream>
#include <string>
#include <string_view>

#include "pc/files.h"
#include "pc/pc.h"

#include "tools/blocktool/block_image.h"
#include "tools/blocktool/text_form.h"

using namespace blocktool;

namespace {

// Runs one of two conversions picked by the first argument and turns the outcome into an exit
// code: 0 for success, 1 for a failed conversion, 2 for a wrong command line. Dumping goes from
// file bytes through read_image and dump_text to standard output; making goes from text through
// parse_text and write_image to the output file. Both take their whole input into memory through
// read_all, and a step that fails prints its reason to standard error and ends the run.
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

// The whole of a regular file of at most FILE_LIMIT bytes, the largest
// block file (a text of one is read up to the same size); false with the
// message shown otherwise.
bool read_all(const std::string& path, const char* what, Bytes& bytes) {
    std::string why;
    int r = pc::read_regular_file(path.c_str(), FILE_LIMIT, bytes, why);
    // The size limit gets its own wording, with what naming the kind of input; for other failures
    // the reason left in why is printed.
    if (r == pc::READ_TOO_LARGE)
        why = "it is larger than " + std::to_string(FILE_LIMIT) + " bytes, the most " + what + " can be";
    if (r != 0) std::cerr << "blocktool: cannot read " << path << ": " << why << "\n";
    return r == 0;
}

// The block file's host name, found as the other programs find it (a name
// of another case, docs/BEHAVIOUR.md): a make writes into that file rather
// than beside it, which would leave the name ambiguous for them all.
bool block_file_name(const std::string& path, std::string& host) {
    std::string names;
    if (pc::dos_host_name(path.c_str(), host, names)) return true;
    std::cerr << "blocktool: " << path << ": the name is ambiguous: " << names
              << " match it ignoring case; left as they are\n";
    return false;
}

int dump(const std::string& name) {
    std::string path;
    if (!block_file_name(name, path)) return 1;
    Bytes raw;
    if (!read_all(path, "a block file", raw)) return 1;
    std::string why;
    auto image = read_image(raw, why);
    if (!image) {
        std::cerr << "blocktool: " << path << ": " << why << "\n";
        return 1;
    }
    std::cout << dump_text(*image);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "blocktool: cannot write the text to standard output\n";
        return 1;
    }
    return 0;
}

int make(const std::string& text_path, const std::string& file_path) {
    Bytes text;
    if (!read_all(text_path, "a text blocktool reads", text)) return 1;
    TextError error;
    auto image = parse_text(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), error);
    if (!image) {
        std::cerr << "blocktool: " << text_path;
        if (error.line > 0) std::cerr << ":" << error.line;
        std::cerr << ": " << error.message << "\n";
        return 1;
    }
    std::string why, file;
    if (!block_file_name(file_path, file)) return 1;
    Bytes bytes = write_image(*image);
    if (pc::replace_file(file.c_str(), bytes.data(), bytes.size(), why) != 0) {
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
    // No arguments, an unknown command and a wrong count of arguments all end here.
    std::cerr << usage_text;
    return 2;
}
