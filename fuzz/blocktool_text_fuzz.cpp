// libFuzzer target over blocktool's text form, both ways: the input as a
// text is parsed, and the bytes it makes, read back as a block file and
// dumped, give a text that parses to the same bytes; the input as a block
// file, dumped and parsed again, gives back its own bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/blocktool/block_image.h"
#include "tools/blocktool/text_form.h"

namespace {

using blocktool::Bytes;

// A block file blocktool reads dumps to a text that makes its bytes again.
void round_trip(const Bytes& file) {
    std::string why;
    auto image = blocktool::read_image(file, why);
    if (!image) return;
    std::string text = blocktool::dump_text(*image);
    blocktool::TextError error;
    auto again = blocktool::parse_text(text, error);
    if (!again || blocktool::write_image(*again) != file) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    blocktool::TextError error;
    if (auto image = blocktool::parse_text(text, error)) round_trip(blocktool::write_image(*image));
    round_trip(Bytes(data, data + size));
    return 0;
}
