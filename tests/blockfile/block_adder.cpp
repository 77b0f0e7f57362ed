// Test support: a program that adds one block to a block file as config's
// cursor store adds a missing "Cursor_x": it opens the file, writes a
// BT_U32 block of a new name into the first free entry, and closes it.
//   block_adder PATH NAME VALUE
// Status 0, or 3 when the file does not open, 4 when the write fails.
#include <cstdint>
#include <cstdlib>

#include "blockfile/blockfile.h"
#include "pc/machine.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
    pc::power_on();
    if (argc != 4) pc::dos_exit(2);
    BlockFile* file = blk_open(argv[1]);
    if (!file) pc::dos_exit(3);
    uint32_t value = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    int16_t written = blk_write(file, argv[2], BT_U32, 4, &value);
    blk_close(file);
    pc::dos_exit(written == 0 ? 0 : 4);
}
