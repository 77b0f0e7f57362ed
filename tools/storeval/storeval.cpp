// storeval: replaces the value of one existing block of a block file from
// the command line, converted by the block's type, and tells the outcome
// by its exit status. It never creates, removes, resizes or retypes a
// block. A block file with an EMS pseudo-file of its name is changed there.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "blockfile/blockfile.h"
#include "pc/machine.h"
#include "tools/storeval/console.h"
#include "tools/storeval/convert.h"

namespace {

const char banner[] = "STOREVAL - stores a new value in one block of a block file";

const char usage[] =
    "USAGE: storeval BLOCK_FILE BLOCK_NAME VALUE\n"
    "  Where:\n"
    "    BLOCK_FILE is the path name of a Veltran block file.\n"
    "    BLOCK_NAME is the name of a block in the file.\n"
    "    VALUE is the new contents for the block.\n";

void put_le(uint8_t* p, uint64_t v, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The value text as the first element of a block of type, in file order.
void convert_element(uint16_t type, const char* text, uint8_t element[8]) {
    switch (type) {
        case BT_F32: {
            float f = static_cast<float>(value_atof(text));
            std::memcpy(element, &f, 4);  // the file is little-endian, as the host
            break;
        }
        case BT_F64: {
            double d = value_atof(text);
            std::memcpy(element, &d, 8);
            break;
        }
        default:
            put_le(element, static_cast<uint32_t>(value_atol(text)), scalar_element_bytes(type));
            break;
    }
}

// 0, or the code of storeval_exit that says what went wrong.
int store_value(BlockFile* file, const char* name, const char* text) {
    DirEntry* entry = blk_find(file, name);
    if (!entry) return 3;
    uint16_t type = entry_type(entry);
    uint32_t size = entry_size(entry);
    if (type == BT_TEXT) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(text)) + 1, size);
        return blk_write(file, name, BT_TEXT, n, text) ? 5 : 0;
    }
    if (type < BT_S8 || type > BT_F64) return 4;
    uint8_t* copy = blk_read(file, name);
    if (!copy) return 3;
    uint8_t element[8];
    convert_element(type, text, element);
    // A block smaller than one element keeps only the element's first
    // bytes (docs/BEHAVIOUR.md, Mends).
    std::memcpy(copy, element, std::min(scalar_element_bytes(type), size));
    int16_t result = blk_write(file, name, type, size, copy);
    pc::far_free(copy);
    return result ? 5 : 0;
}

}  // namespace

[[noreturn]] void storeval_exit(int code) {
    switch (code) {
        case 0:
            break;
        case 1:
            std::fputs(usage, stdout);
            break;
        case 2:
            con_message(24, 12, "Unable to open the block file.");
            break;
        case 3:
            con_message(26, 12, "Unable to read the requested block.");
            break;
        case 4:
            con_message(26, 12, "Can't change the type of block specified.");
            break;
        case 5:
            con_message(25, 12, "Error writing to the block file.");
            break;
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "Unknown Fatal Error %d.", code);
            con_message(28, 12, text);
            break;
        }
    }
    pc::dos_exit(code);
}

int main(int argc, char** argv) {
    pc::power_on();
    const char* args[3] = {};
    int count = 0;
    bool show_banner = true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] == '$') {
            show_banner = false;
            continue;
        }
        if (count == 3) storeval_exit(1);
        args[count++] = argv[i];
    }
    if (count < 3) storeval_exit(1);
    if (show_banner) con_message(11, 12, banner);
    BlockFile* file = blk_open(args[0]);
    if (!file) storeval_exit(2);
    int code = store_value(file, args[1], args[2]);
    blk_close(file);
    storeval_exit(code);
}
