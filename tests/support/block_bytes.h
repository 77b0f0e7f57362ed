// Test support: block file bytes by hand, little-endian numbers and 24-byte
// directory entries, for tests that make block files (damaged ones too)
// without the library.
#pragma once

#include <cstdint>
#include <string>

namespace kvtest {

inline std::string le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

inline std::string le32(uint32_t v) {
    return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16));
}

// A directory entry: name (at most 16 bytes, NUL-padded), type, size,
// reserved word.
inline std::string entry(const std::string& name, uint16_t type, uint32_t size, uint16_t reserved = 0) {
    std::string e = name.substr(0, 16);
    e.resize(16, '\0');
    return e + le16(type) + le32(size) + le16(reserved);
}

}  // namespace kvtest
