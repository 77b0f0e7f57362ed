// The text form of a block file that `blocktool dump` writes and
// `blocktool make` reads. One line per directory entry, in directory order:
//
//   reserved 0x0000                      the file's first two bytes
//   entry "Directory" directory          entry 0; its size is counted
//   entry "Exposure" u32 100             a scalar block: its elements
//     values 4 5 6                       more elements of the block above
//   entry "Note" text size=16 "hello"    text, NUL-padded to size bytes
//   entry "Track" table                  a table block, then its fields
//     field "Active" u8 1                name, element type, count
//     field "Groups" u16 2
//     record 1, 256 0                    one record: its fields' values,
//                                        separated by commas
//     tail 0a0b                          bytes after the last whole element
//                                        or record (hex)
//   free 8                               8 free entries (all bytes zero)
//   entry "old" free size=4              a free entry that holds bytes
//   trailer 00ff                         bytes after the last block (hex)
//
// Any entry or field may carry reserved=N (its two reserved bytes) and
// size=N (checked against its contents). Names and texts are in double
// quotes with \" \\ and \xHH escapes. Integers are decimal or 0x hex;
// floating-point elements are decimal or 0x with their raw bits. A field's
// type may be a number (a raw field code) with size=N; its values are then
// hex:BYTES. `#` starts a comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/blocktool/block_image.h"

namespace blocktool {

std::string dump_text(const BlockImage& image);

struct TextError {
    int line = 0;
    std::string message;
};
std::optional<BlockImage> parse_text(std::string_view text, TextError& error);

}  // namespace blocktool
