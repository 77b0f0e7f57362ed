// Writing and reading the text form of a block file (see text_form.h).
#include "tools/blocktool/text_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace blocktool {
namespace {

// Converts a BlockImage to lines of text and parses such lines back into an image. dump_text walks
// the entries in directory order with a running file offset and sends its lines through a Writer.
// parse_text hands the text to a Reader, which splits each line into tokens and acts on the
// keyword: an entry line opens a Pending, the lines below add to it, and the next entry, the
// trailer or the end of the text closes it into a block. Checks that need the complete directory
// wait for finish_image.
constexpr size_t COMMENT_COLUMN = 40;
// Lines can be broken at any count, because the reader appends each further values line to the
// same entry.
constexpr size_t VALUES_PER_LINE = 8;
// Counted in bytes, so a full line carries 64 digits.
constexpr size_t HEX_PER_LINE = 32;

// --- shared -----------------------------------------------------------------

// How a field's bytes appear in a record: as elements when its code names
// an element type and its size is whole elements that fit a record,
// otherwise as raw bytes.
bool field_has_elements(const Entry& f) {
    // Field codes are block type codes less 2, so code 2 is s16 (4). The test for 8 comes first
    // because code 9 maps to table, whose element size of 0 would be a division by zero. An s16
    // field of 6 bytes is three elements; one of 5 bytes is shown raw.
    return f.type <= 8 && f.size <= 0xFFFF && f.size % element_bytes(f.type + 2) == 0;
}

uint64_t get_le(const uint8_t* p, unsigned n) {
    uint64_t v = 0;
    // Each byte is widened before the shift, since the eighth byte moves up by 56 bits. The bytes
    // 34 12 give 0x1234.
    for (unsigned k = 0; k < n; ++k) v |= uint64_t{p[k]} << (8 * k);
    return v;
}

void put_le(Bytes& out, uint64_t v, unsigned n) {
    // Only the low n bytes are kept, so a negative number cast to 64 bits comes out in two's
    // complement: -2 in two bytes is FE FF.
    for (unsigned k = 0; k < n; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// --- writing ------------------------------------------------------------------

std::string quoted(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char buf[8];
            // Exactly two digits are written and the reader takes exactly two, so a letter after
            // the escape is not swallowed: byte 0x0A followed by b is \x0ab. Line breaks are
            // escaped here too, which keeps a quoted text on one line.
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s + "\"";
}

// Text up to its last non-NUL byte; the rest is padding.
std::string quoted_padded(const uint8_t* p, size_t n) {
    while (n > 0 && p[n - 1] == 0) --n;
    // NULs before the last other byte survive as escapes: a, NUL, b, NUL gives "a\x00b". Bytes
    // that are all NUL give an empty pair of quotes.
    return quoted(p, n);
}

std::string name_text(const Name& name) { return quoted_padded(name.data(), name.size()); }

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += digits[p[i] >> 4], s += digits[p[i] & 15];
    return s;
}

std::string hex_word(uint64_t v, int digits) {
    char buf[24];
    // The width counts digits without the 0x, so the longest use, 16 digits, needs 19 characters
    // with the closing NUL.
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Without a precision, to_chars writes the fewest digits that read back to the same value of that
// very type. Hence the template: the float 0.1 gives 0.1, while widened to double it would give
// 0.10000000149011612.
template <typename F>
std::string shortest(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string element_text(uint16_t type, const uint8_t* p) {
    unsigned n = element_bytes(type);
    uint64_t raw = get_le(p, n);
    switch (type) {
        // The cast to the element's own width brings back the sign: raw 0xFE becomes -2. Unsigned
        // types need no cast and use the default case.
        case T_S8: return std::to_string(static_cast<int8_t>(raw));
        case T_S16: return std::to_string(static_cast<int16_t>(raw));
        case T_S32: return std::to_string(static_cast<int32_t>(raw));
        case T_F32: {
            float f;
            uint32_t bits = static_cast<uint32_t>(raw);
            std::memcpy(&f, &bits, 4);
            // Infinities and NaNs go out as raw bits, since a NaN's payload would be lost in a
            // word such as nan; parse_element puts a 0x value back bit for bit.
            return std::isfinite(f) ? shortest(f) : hex_word(bits, 8);
        }
        case T_F64: {
            double d;
            std::memcpy(&d, &raw, 8);
            return std::isfinite(d) ? shortest(d) : hex_word(raw, 16);
        }
        default: return std::to_string(raw);
    }
}

// Gathers the whole text in memory, so a caller gets it in one piece from str.
class Writer {
public:
    void line(const std::string& text, const std::string& comment = "") {
        out_ << text;
        if (!comment.empty()) {
            // A text of 30 characters gets 10 spaces to reach the column; one of 40 or more gets
            // two, so the comment still stands apart.
            if (text.size() < COMMENT_COLUMN) out_ << std::string(COMMENT_COLUMN - text.size(), ' ');
            else out_ << "  ";
            out_ << "# " << comment;
        }
        out_ << '\n';
    }
    // Writes nothing when from is at or past the end, so callers can pass a leftover without first
    // testing whether there is one.
    void hex_lines(const std::string& keyword, const Bytes& bytes, size_t from = 0) {
        for (size_t i = from; i < bytes.size(); i += HEX_PER_LINE)
            line(keyword + " " + hex(bytes.data() + i, std::min(HEX_PER_LINE, bytes.size() - i)));
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// The result starts with a space when it is not empty, so it can be appended straight to a head. A
// reserved value of 0 is left out because the reader starts from 0.
std::string attributes(const Entry& e, bool with_size) {
    std::string s;
    if (with_size) s += " size=" + std::to_string(e.size);
    if (e.reserved) s += " reserved=" + hex_word(e.reserved, 4);
    return s;
}

// True only when all the fields of the entry are zero, as those are the entries the short free
// form can recreate. A free entry that still holds an old name or size must be written in full to
// come back unchanged.
bool blank_free(const Block& b) {
    if (b.entry.type != T_FREE || b.entry.size || b.entry.reserved) return false;
    for (uint8_t c : b.entry.name)
        if (c) return false;
    return true;
}

void write_scalar(Writer& w, const std::string& head, const std::string& where, const Block& b) {
    unsigned n = element_bytes(b.entry.type);
    // The division rounds down, and what is left over becomes the tail: 10 bytes of s32 are two
    // values and 2 tail bytes.
    size_t count = b.data.size() / n;
    std::string first = head;
    size_t i = 0;
    for (; i < count && i < VALUES_PER_LINE; ++i) {
        first += ' ';
        first += element_text(b.entry.type, &b.data[i * n]);
    }
    w.line(first, where);
    // Goes on from where the entry line stopped, with i shared by both loops: 20 values give 8 on
    // the entry line, then lines of 8 and 4.
    while (i < count) {
        std::string more = "  values";
        for (size_t k = 0; k < VALUES_PER_LINE && i < count; ++k, ++i) {
            more += ' ';
            more += element_text(b.entry.type, &b.data[i * n]);
        }
        w.line(more);
    }
    w.hex_lines("  tail", b.data, count * n);
}

std::string field_value(const Entry& f, const uint8_t* p) {
    // A field that takes no bytes yields an empty string, which write_table turns into nothing
    // between two commas.
    if (!field_has_elements(f)) return field_bytes(f) ? "hex:" + hex(p, field_bytes(f)) : "";
    uint16_t type = static_cast<uint16_t>(f.type + 2);
    // Past the test above the size is at most 65535, so f.size and the bytes held in the record
    // are the same number here.
    if (type == T_TEXT) return quoted_padded(p, f.size);
    unsigned n = element_bytes(type);
    std::string s;
    for (uint32_t k = 0; k < f.size / n; ++k) {
        if (k) s += ' ';
        s += element_text(type, p + k * n);
    }
    return s;
}

void write_table(Writer& w, const std::string& head, const std::string& where, const Block& b) {
    std::string why;
    TableLayout t = *table_layout(b.data, why);  // checked when the file was read
    w.line(head, where + ", " + std::to_string(t.fields.size()) + " fields, " +
                     std::to_string(t.records) + " records of " + std::to_string(t.record_size) +
                     " bytes");
    for (const Entry& f : t.fields) {
        std::string line = "  field " + name_text(f.name) + " ";
        // Codes up to 9 have a block type 2 higher and are written by name, 9 being table; higher
        // codes are written as numbers, which the reader also takes.
        const char* type = f.type <= 9 ? type_name(static_cast<uint16_t>(f.type + 2)) : nullptr;
        line += type ? type : std::to_string(f.type);
        // Unlike field_has_elements this has no 65535 limit, because the line must carry the full
        // 32-bit size. A u32 field of 65540 bytes is written with the count 16385, though each
        // record holds only 4 bytes of it.
        bool counted = f.type <= 8 && f.size % element_bytes(static_cast<uint16_t>(f.type + 2)) == 0;
        if (counted) line += " " + std::to_string(f.size / element_bytes(static_cast<uint16_t>(f.type + 2)));
        // The size is given only where there is no count, since the reader refuses a field line
        // with both.
        w.line(line + attributes(f, !counted));
    }
    for (uint32_t r = 0; r < t.records; ++r) {
        // The row number is widened first so that the product is not cut to 32 bits.
        const uint8_t* rec = b.data.data() + t.data_start + size_t{r} * t.record_size;
        std::string line = "  record";
        for (size_t j = 0; j < t.fields.size(); ++j) {
            std::string v = field_value(t.fields[j], rec + t.field_offset[j]);
            // The comma is written even beside an empty value, because the reader matches groups
            // to fields by position. Three fields with a middle one of no bytes give: record 1,, 2
            if (j) line += ',';
            if (!v.empty()) {
                line += ' ';
                line += v;
            }
        }
        w.line(line);
    }
    // The tail is counted back from the end of the block, so its first byte is at the block's size
    // less t.tail.
    w.hex_lines("  tail", b.data, b.data.size() - t.tail);
}

// --- reading ------------------------------------------------------------------

struct Token {
    // The kind tells a quoted "size=4" or "," from an attribute or a separator, which the
    // characters alone could not.
    enum Kind { word, string, comma } kind = word;
    std::string text;  // a string's bytes with escapes resolved
};

bool tokenize(const std::string& line, std::vector<Token>& out, std::string& why) {
    for (size_t i = 0; i < line.size();) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            // A # ends the line wherever it stands outside quotes, even directly after a word.
            break;
        } else if (c == ',') {
            out.push_back({Token::comma, ","});
            ++i;
        } else if (c == '"') {
            Token t{Token::string, ""};
            // Starts after the opening quote and stops on the closing one, which the step after
            // the loop passes over.
            for (++i;; ++i) {
                if (i >= line.size()) {
                    why = "a quoted text has no closing quote";
                    return false;
                }
                if (line[i] == '"') break;
                if (line[i] != '\\') {
                    t.text += line[i];
                    continue;
                }
                // A backslash at the very end of the line yields NUL here, which matches no escape
                // and so is reported as unknown.
                char e = i + 1 < line.size() ? line[i + 1] : '\0';
                if (e == '"' || e == '\\') {
                    t.text += e;
                    ++i;
                } else if (e == 'x' && i + 3 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                           std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
                    t.text += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
                    // Together with the loop's own step this passes the four characters of \x41.
                    // The digits were tested above, so stoi cannot throw.
                    i += 3;
                } else {
                    why = "unknown escape in a quoted text (use \\\" \\\\ or \\xHH)";
                    return false;
                }
            }
            ++i;
            out.push_back(std::move(t));
        } else {
            // The character at i is none of these delimiters, so a word has at least one character
            // and the outer loop moves forward.
            size_t end = line.find_first_of(" \t,\"#", i);
            if (end == std::string::npos) end = line.size();
            out.push_back({Token::word, line.substr(i, end - i)});
            i = end;
        }
    }
    return true;
}

bool parse_unsigned(const std::string& s, uint64_t max, uint64_t& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    int base = 10;
    // A bare 0x is too short to count as hex and then fails as decimal at the x. A leading zero
    // alone does not change the base: 010 is ten.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) b += 2, base = 16;
    auto r = std::from_chars(b, e, v, base);
    // The whole text must be used up, so 12z fails, as do a minus sign and a number too large for
    // 64 bits. The value may have been stored even when it is above max, so callers look at the
    // result first.
    return b != e && r.ec == std::errc() && r.ptr == e && v <= max;
}

bool parse_hex_bytes(const std::string& s, Bytes& out) {
    // An empty string is accepted as zero bytes.
    if (s.size() % 2) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        uint64_t v;
        std::string pair = s.substr(i, 2);
        auto r = std::from_chars(pair.data(), pair.data() + 2, v, 16);
        // Both characters must be digits: for 4g the parse stops after one and the pair is
        // refused. Pairs before it are already in out, so a caller must give up or drop out on
        // failure.
        if (r.ec != std::errc() || r.ptr != pair.data() + 2) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// One element of a scalar type from its text, appended little-endian.
bool parse_element(uint16_t type, const Token& t, Bytes& out, std::string& why) {
    unsigned n = element_bytes(type);
    const char* tn = type_name(type);
    if (t.kind != Token::word) {
        why = std::string("a value of type ") + tn + " must be a number";
        return false;
    }
    std::string s = t.text;
    // Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined. One byte
    // gives 255.
    uint64_t max = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    bool hex_form = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    // Hex sets the raw bits for every type, signed ones included: 0xFF as s8 is stored as FF,
    // which is -1.
    if (hex_form) {
        uint64_t v;
        if (!parse_unsigned(s, max, v)) {
            why = "'" + s + "' is not a " + std::to_string(8 * n) + "-bit hex value";
            return false;
        }
        put_le(out, v, n);
        return true;
    }
    // from_chars does not take a leading plus, so it is removed first.
    std::string body = !s.empty() && s[0] == '+' ? s.substr(1) : s;
    const char* b = body.data();
    const char* e = b + body.size();
    if (type == T_F32 || type == T_F64) {
        if (type == T_F32) {
            // Parsed as a float from the start, as going through double could round twice and give
            // a neighbouring value. A number beyond the type's range, such as 1e39, is an error.
            float f;
            auto r = std::from_chars(b, e, f);
            if (b == e || r.ec != std::errc() || r.ptr != e) {
                why = "'" + s + "' is not a single-precision number";
                return false;
            }
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put_le(out, bits, 4);
        } else {
            double d;
            auto r = std::from_chars(b, e, d);
            if (b == e || r.ec != std::errc() || r.ptr != e) {
                why = "'" + s + "' is not a double-precision number";
                return false;
            }
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            put_le(out, bits, 8);
        }
        return true;
    }
    bool is_signed = type == T_S8 || type == T_S16 || type == T_S32;
    int64_t v = 0;
    auto r = std::from_chars(b, e, v);
    // For s8 the range is -128 to 127, for u16 it is 0 to 65535. The one 8-byte type, f64, has
    // already returned, so max fits the signed type.
    int64_t lo = is_signed ? -(int64_t{1} << (8 * n - 1)) : 0;
    int64_t hi = is_signed ? (int64_t{1} << (8 * n - 1)) - 1 : static_cast<int64_t>(max);
    if (b == e || r.ec != std::errc() || r.ptr != e || v < lo || v > hi) {
        why = "'" + s + "' is not a " + tn + " value (" + std::to_string(lo) + " to " +
              std::to_string(hi) + ")";
        return false;
    }
    put_le(out, static_cast<uint64_t>(v), n);
    return true;
}

bool name_bytes(const Token& t, Name& name, std::string& why) {
    if (t.kind != Token::string) {
        why = "a name must be in double quotes";
        return false;
    }
    // The length is counted after escapes are resolved, so \x41 is one byte. Exactly 16 bytes are
    // allowed, and such a name has no closing NUL.
    if (t.text.size() > name.size()) {
        why = "the name " + quoted(reinterpret_cast<const uint8_t*>(t.text.data()), t.text.size()) +
              " is longer than 16 characters";
        return false;
    }
    // Zeroing first gives a shorter name its NUL padding.
    name.fill(0);
    std::memcpy(name.data(), t.text.data(), t.text.size());
    return true;
}

// An entry being read, with what its later lines add to it.
struct Pending {
    // Line of the entry itself, for faults that show only when the entry is closed.
    int line = 0;
    Block block;
    // Set even by size=0, so that a size of zero can be told from no size at all.
    bool size_given = false;
    Bytes values;  // scalar elements, or the text
    std::vector<Entry> fields;
    // Records already encoded, end to end, each of record_size bytes.
    Bytes records;
    // Sum of field_bytes over the fields, kept at 65535 or less by field.
    uint32_t record_size = 0;
    uint32_t record_count = 0;
    bool has_records = false;
    Bytes tail;
    // The first tail line, or 0 before there is one.
    int tail_line = 0;
};

// Good for a single text: its counters, flags and image build up from line to line, and run moves
// the image out at the end.
class Reader {
public:
    std::optional<BlockImage> run(std::string_view text, TextError& error) {
        for (std::size_t at = 0; at < text.size();) {
            // On a last line without a newline, find gives npos, and min turns that into the end
            // of the text.
            std::size_t end = std::min(text.find('\n', at), text.size());
            std::string line(text.substr(at, end - at));
            at = end + 1;
            ++line_no_;
            // Drops the carriage return of a text with CRLF line ends.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<Token> tokens;
            std::string why;
            // Blank and comment-only lines give no tokens and are skipped here, so statement can
            // rely on t[0].
            if (!tokenize(line, tokens, why) || (!tokens.empty() && !statement(tokens, why))) {
                // A fault found late belongs to an earlier line, which fail_at has noted;
                // otherwise the current line is reported.
                error = {failed_line_ ? failed_line_ : line_no_, why};
                return std::nullopt;
            }
        }
        std::string why;
        // The last entry has no line after it to close it, and finish_image needs its block in the
        // image, so the order matters.
        if (!finish_pending(why) || !finish_image(why)) {
            error = {failed_line_ ? failed_line_ : line_no_, why};
            return std::nullopt;
        }
        return std::move(image_);
    }

private:
    bool statement(const std::vector<Token>& t, std::string& why) {
        if (t[0].kind != Token::word) {
            why = "a line must begin with a keyword (entry, free, field, record, values, tail, reserved, trailer)";
            return false;
        }
        const std::string& k = t[0].text;
        if (k == "reserved") return file_reserved(t, why);
        if (k == "entry" || k == "free") {
            if (trailer_seen_) {
                why = "no entry may follow the trailer";
                return false;
            }
            // The entry above is closed before the new one is counted, so blocks join the image in
            // directory order and fits sees the directory only as far as the closing entry.
            if (!finish_pending(why)) return false;
            return k == "entry" ? entry(t, why) : free_entries(t, why);
        }
        if (k == "values") return values(t, why);
        if (k == "field") return field(t, why);
        if (k == "record") return record(t, why);
        if (k == "tail") return tail(t, why);
        if (k == "trailer") {
            // Closing the entry here also means that a values, field, record or tail line after
            // the trailer finds no entry to join.
            if (!finish_pending(why)) return false;
            trailer_seen_ = true;
            // Several trailer lines add up; messages point to the first.
            if (!trailer_line_) trailer_line_ = line_no_;
            return hex_words(t, image_.trailer, why);
        }
        why = "unknown keyword '" + k + "'";
        return false;
    }

    bool file_reserved(const std::vector<Token>& t, std::string& why) {
        uint64_t v;
        // entries_ is used because the directory entry is still pending, and not yet in the image,
        // when its next line is read.
        if (reserved_seen_ || entries_ > 0) {
            why = "'reserved' comes once, before the entries";
            return false;
        }
        if (t.size() != 2 || t[1].kind != Token::word || !parse_unsigned(t[1].text, 0xFFFF, v)) {
            why = "'reserved' takes one 16-bit number";
            return false;
        }
        reserved_seen_ = true;
        image_.reserved = static_cast<uint16_t>(v);
        return true;
    }

    // size=N and reserved=N words; the others stay in rest.
    bool attributes(const std::vector<Token>& t, size_t from, Entry& e, bool& size_given,
                    std::vector<Token>& rest, std::string& why) {
        for (size_t i = from; i < t.size(); ++i) {
            // Only unquoted words are searched for an equals sign, so a text such as "a=b" stays a
            // value.
            size_t eq = t[i].kind == Token::word ? t[i].text.find('=') : std::string::npos;
            if (eq == std::string::npos) {
                rest.push_back(t[i]);
                continue;
            }
            std::string key = t[i].text.substr(0, eq), val = t[i].text.substr(eq + 1);
            uint64_t v;
            if (key == "size" && parse_unsigned(val, 0xFFFFFFFF, v)) {
                e.size = static_cast<uint32_t>(v);
                size_given = true;
            } else if (key == "reserved" && parse_unsigned(val, 0xFFFF, v)) {
                e.reserved = static_cast<uint16_t>(v);
            } else {
                why = "'" + t[i].text + "' is not size=N (32-bit) or reserved=N (16-bit)";
                return false;
            }
        }
        return true;
    }

    bool entry(const std::vector<Token>& t, std::string& why) {
        if (t.size() < 3 || t[2].kind != Token::word) {
            why = "an entry is: entry \"NAME\" TYPE [size=N] [reserved=N] [values]";
            return false;
        }
        Pending p;
        p.line = line_no_;
        if (!name_bytes(t[1], p.block.entry.name, why)) return false;
        auto type = type_code(t[2].text);
        if (!type) {
            why = "unknown type '" + t[2].text + "'";
            return false;
        }
        p.block.entry.type = *type;
        std::vector<Token> rest;
        if (!attributes(t, 3, p.block.entry, p.size_given, rest, why)) return false;
        // Free entries are exempt: their size field stands for no data in the file and must be
        // kept as written.
        if (p.size_given && *type != T_FREE && p.block.entry.size > FILE_LIMIT) {
            why = "size=" + std::to_string(p.block.entry.size) + " is more than a block file can hold (" +
                  std::to_string(FILE_LIMIT) + " bytes)";
            return false;
        }
        if (!placement(*type, p.block.entry.name, why)) return false;
        if (*type == T_FREE || *type == T_DIRECTORY || *type == T_TABLE) {
            if (!rest.empty()) {
                why = std::string("a ") + t[2].text + " entry takes no values on its line";
                return false;
            }
        } else if (*type == T_TEXT) {
            if (rest.size() > 1 || (rest.size() == 1 && rest[0].kind != Token::string)) {
                why = "a text block takes one text in double quotes";
                return false;
            }
            // The text is kept without padding until finish_pending, where the block's size is
            // settled.
            if (!rest.empty()) p.values.assign(rest[0].text.begin(), rest[0].text.end());
        } else {
            for (const Token& v : rest)
                if (!parse_element(*type, v, p.values, why)) return false;
        }
        // Set only after the whole line has passed its checks; statement has already closed the
        // entry that was here.
        pending_ = std::move(p);
        ++entries_;
        return true;
    }

    // Entry 0 is the directory; entries in use come before every free one.
    bool placement(uint16_t type, const Name& name, std::string& why) {
        if (entries_ == 0) {
            // Nine bytes are compared, so the other seven bytes of the name may hold anything.
            if (type != T_DIRECTORY || std::memcmp(name.data(), "Directory", 9) != 0) {
                why = "the first entry must be the directory, a name beginning \"Directory\" of type directory";
                return false;
            }
            return true;
        }
        if (type == T_DIRECTORY) {
            why = "only the first entry is the directory";
            return false;
        }
        if (type != T_FREE && free_seen_) {
            why = "a block in use cannot follow a free entry";
            return false;
        }
        if (type == T_FREE) free_seen_ = true;
        return true;
    }

    bool free_entries(const std::vector<Token>& t, std::string& why) {
        // A bare free means one entry.
        uint64_t n = 1;
        // The cap bounds the loop below; the exact limit on the directory's size is tested in
        // finish_image.
        if (t.size() > 2 || (t.size() == 2 && (t[1].kind != Token::word ||
                                                 !parse_unsigned(t[1].text, DIRECTORY_LIMIT, n) || n == 0))) {
            why = "'free' takes a count of entries, 1 or more";
            return false;
        }
        if (!placement(T_FREE, Name{}, why)) return false;
        // A default Block is a free entry with all its fields zero, the same kind blank_free
        // accepts. It goes straight into the image because no later line can add to it.
        for (uint64_t i = 0; i < n; ++i) image_.blocks.push_back(Block{});
        entries_ += n;
        return true;
    }

    bool need(uint16_t type, const char* what, std::string& why) {
        if (!pending_ || pending_->block.entry.type != type) {
            why = std::string("'") + what + "' belongs to the " + type_name(type) + " entry above it";
            return false;
        }
        // The tail is the end of a block's data, so nothing may be added before it once it holds
        // bytes.
        if (!pending_->tail.empty()) {
            why = std::string("'") + what + "' must come before 'tail'";
            return false;
        }
        return true;
    }

    bool values(const std::vector<Token>& t, std::string& why) {
        uint16_t type = pending_ ? pending_->block.entry.type : T_FREE;
        // Text has to be excluded by name because its element size is not 0 either.
        if (!pending_ || !element_bytes(type) || type == T_TEXT) {
            why = "'values' belongs to a scalar entry (s8 .. f64) above it";
            return false;
        }
        if (!need(type, "values", why)) return false;
        for (size_t i = 1; i < t.size(); ++i)
            if (!parse_element(type, t[i], pending_->values, why)) return false;
        return true;
    }

    bool field(const std::vector<Token>& t, std::string& why) {
        if (!need(T_TABLE, "field", why)) return false;
        // Records are encoded by the fields known at the time, so a later field would make the
        // earlier records too short.
        if (pending_->has_records) {
            why = "fields come before the records";
            return false;
        }
        if (t.size() < 3 || t[2].kind != Token::word) {
            why = "a field is: field \"NAME\" TYPE COUNT, or field \"NAME\" CODE size=N";
            return false;
        }
        Entry f;
        if (!name_bytes(t[1], f.name, why)) return false;
        auto type = type_code(t[2].text);
        uint64_t code;
        // Turns a block type into a field code, u32 from 8 to 6. The names free and directory have
        // no field code; they fall through to the number test and fail there.
        if (type && *type >= T_TEXT) {
            code = *type - 2u;
        } else if (!parse_unsigned(t[2].text, 0xFFFF, code)) {
            why = "'" + t[2].text + "' is not a field type (text .. table) or field code";
            return false;
        }
        f.type = static_cast<uint16_t>(code);
        bool size_given = false;
        std::vector<Token> rest;
        if (!attributes(t, 3, f, size_given, rest, why)) return false;
        unsigned width = code <= 8 ? element_bytes(static_cast<uint16_t>(code + 2)) : 0;
        if (rest.size() == 1 && !size_given && width) {
            uint64_t count;
            // The cap keeps count times width within 32 bits: for u32 it is 1073741823 elements.
            if (rest[0].kind != Token::word || !parse_unsigned(rest[0].text, 0xFFFFFFFFu / width, count)) {
                why = "'" + rest[0].text + "' is not an element count";
                return false;
            }
            f.size = static_cast<uint32_t>(count * width);
        } else if (!rest.empty() || !size_given) {
            why = width ? "a field takes an element count, or size=N" : "this field needs size=N";
            return false;
        }
        // The number of fields is stored in two bytes at the start of the table.
        if (pending_->fields.size() == 0xFFFF) {
            why = "a table has at most 65535 fields";
            return false;
        }
        // Only the low 16 bits of the size count, so a field of 65540 bytes adds 4. The sum was at
        // most 65535 before, so it cannot overflow.
        pending_->record_size += field_bytes(f);
        if (pending_->record_size > 0xFFFF) {
            why = "the fields make records of more than 65535 bytes";
            return false;
        }
        pending_->fields.push_back(f);
        return true;
    }

    bool record(const std::vector<Token>& t, std::string& why) {
        if (!need(T_TABLE, "record", why)) return false;
        Pending& p = *pending_;
        // Such records would add no bytes to the block, so nothing in the file could tell how many
        // there were.
        if (p.record_size == 0) {
            why = "a table whose fields take no bytes holds no records";
            return false;
        }
        // Starting with one group and adding one per comma keeps empty fields: 1,, 2 gives three
        // groups with the middle one empty.
        std::vector<std::vector<Token>> groups(1);
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i].kind == Token::comma) groups.emplace_back();
            else groups.back().push_back(t[i]);
        }
        if (groups.size() != p.fields.size()) {
            why = "a record has " + std::to_string(p.fields.size()) + " fields separated by commas, this one " +
                  std::to_string(groups.size());
            return false;
        }
        Bytes rec;
        for (size_t j = 0; j < groups.size(); ++j)
            if (!field_value(p.fields[j], groups[j], rec, why)) return false;
        p.records.insert(p.records.end(), rec.begin(), rec.end());
        ++p.record_count;
        p.has_records = true;
        return true;
    }

    bool field_value(const Entry& f, const std::vector<Token>& g, Bytes& rec, std::string& why) {
        std::string name = quoted_padded(f.name.data(), f.name.size());
        uint32_t n = field_bytes(f);
        // Accepts the empty group that the writer leaves for a field of no bytes.
        if (n == 0 && g.empty()) return true;
        if (!field_has_elements(f)) {
            Bytes raw;
            // rfind at position 0 tests for the prefix. The bytes go to raw first so that their
            // number can be checked before they join the record.
            if (g.size() != 1 || g[0].kind != Token::word || g[0].text.rfind("hex:", 0) != 0 ||
                !parse_hex_bytes(g[0].text.substr(4), raw) || raw.size() != n) {
                why = "field " + name + " takes hex: and its " + std::to_string(n) + " bytes";
                // A record holds only the low 16 bits of a field's size.
                if (f.size != n)
                    why += " (the field is " + std::to_string(f.size) + " bytes; a record holds the low 16 bits of that, " +
                           std::to_string(n) + ")";
                return false;
            }
            rec.insert(rec.end(), raw.begin(), raw.end());
            return true;
        }
        uint16_t type = static_cast<uint16_t>(f.type + 2);
        if (type == T_TEXT) {
            if (g.size() != 1 || g[0].kind != Token::string || g[0].text.size() > n) {
                why = "field " + name + " takes a text in double quotes of at most " + std::to_string(n) +
                      " characters";
                return false;
            }
            rec.insert(rec.end(), g[0].text.begin(), g[0].text.end());
            // Pads with NULs to the field's full width, so later fields keep their offsets: a text
            // of 3 in a field of 8 adds 5.
            rec.resize(rec.size() + n - g[0].text.size(), 0);
            return true;
        }
        // Exact, since field_has_elements has already made sure that the size is whole elements.
        uint32_t count = n / element_bytes(type);
        if (g.size() != count) {
            why = "field " + name + " takes " + std::to_string(count) + " values, not " + std::to_string(g.size());
            return false;
        }
        for (const Token& v : g)
            if (!parse_element(type, v, rec, why)) return false;
        return true;
    }

    bool tail(const std::vector<Token>& t, std::string& why) {
        uint16_t type = pending_ ? pending_->block.entry.type : T_FREE;
        // A text block has no tail because its padding is covered by size=N, and a free entry has
        // no data at all.
        if (!pending_ || type == T_TEXT || (type != T_DIRECTORY && type != T_TABLE && !element_bytes(type))) {
            why = "'tail' belongs to the directory, a scalar or a table entry above it";
            return false;
        }
        if (!pending_->tail_line) pending_->tail_line = line_no_;
        return hex_words(t, pending_->tail, why);
    }

    bool hex_words(const std::vector<Token>& t, Bytes& out, std::string& why) {
        // Starts after the keyword. Each word must be whole bytes, so 0a 0b equals 0a0b, but a
        // pair cannot be split between two words.
        for (size_t i = 1; i < t.size(); ++i)
            if (t[i].kind != Token::word || !parse_hex_bytes(t[i].text, out)) {
                why = "'" + t[i].text + "' is not bytes in hex (two digits each)";
                return false;
            }
        return true;
    }

    // Returns false so that a check can report and leave in one statement; the line kept here
    // takes precedence over the current one in run.
    bool fail_at(int line, std::string& why, const std::string& message) {
        failed_line_ = line;
        why = message;
        return false;
    }

    // Turns the entry read so far into its block.
    bool finish_pending(std::string& why) {
        // Nothing is open at the start of the text or after a free line, which is no error.
        if (!pending_) return true;
        Pending p = std::move(*pending_);
        pending_.reset();
        Block& b = p.block;
        uint16_t type = b.entry.type;
        uint64_t size = 0;
        if (type == T_DIRECTORY) {
            // A tail of 24 bytes or more would hold another whole entry.
            if (p.tail.size() >= ENTRY_BYTES)
                return fail_at(p.tail_line, why, "the directory's tail must be shorter than an entry (24 bytes)");
            directory_tail_ = p.tail;
            directory_line_ = p.line;
            // The given size can be compared only once all entries are known, so it is set aside
            // for finish_image.
            if (p.size_given) directory_size_ = b.entry.size;
            image_.blocks.push_back(b);
            return true;
        }
        if (type == T_FREE) {
            image_.blocks.push_back(b);
            return true;
        }
        if (type == T_TEXT) {
            // Without a size the text gets one closing NUL, so "hi" makes 3 bytes. With size=2 the
            // same text fills the block and has no NUL.
            if (!p.size_given) b.entry.size = static_cast<uint32_t>(p.values.size() + 1);
            if (p.values.size() > b.entry.size)
                return fail_at(p.line, why, "the text is longer than the block's size=" + std::to_string(b.entry.size));
            // Tested before the resize, so a size the file cannot hold is refused before memory is
            // taken for it.
            if (!fits(p.line, b.entry.size, why)) return false;
            b.data = p.values;
            b.data.resize(b.entry.size, 0);
            image_.blocks.push_back(std::move(b));
            return true;
        }
        if (type == T_TABLE) {
            // A longer tail would contain another record. With records of no bytes there is no
            // such bound, and the tail may have any length.
            if (p.tail.size() >= p.record_size && p.record_size)
                return fail_at(p.tail_line, why, "a table's tail must be shorter than a record (" +
                                                     std::to_string(p.record_size) + " bytes)");
            // The field count, 24 bytes per field, then records and tail: two fields and three
            // records of 5 bytes make 2 + 48 + 15 = 65.
            size = 2 + uint64_t{ENTRY_BYTES} * p.fields.size() + p.records.size() + p.tail.size();
            if (size > 0xFFFFFFFF) return fail_at(p.line, why, "the table is larger than 4 GiB");
            put_le(b.data, p.fields.size(), 2);
            for (const Entry& f : p.fields) {
                b.data.resize(b.data.size() + ENTRY_BYTES);
                // The address is taken after the resize, which may have moved the data.
                write_entry(f, b.data.data() + b.data.size() - ENTRY_BYTES);
            }
            b.data.insert(b.data.end(), p.records.begin(), p.records.end());
        } else {
            // For one-byte types this refuses any tail that holds bytes, since each byte is an
            // element.
            if (p.tail.size() >= element_bytes(type))
                return fail_at(p.tail_line, why, std::string("the tail must be shorter than one ") +
                                                     type_name(type) + " element");
            b.data = p.values;
            size = p.values.size() + p.tail.size();
        }
        b.data.insert(b.data.end(), p.tail.begin(), p.tail.end());
        if (size > 0xFFFFFFFF) return fail_at(p.line, why, "the block is larger than 4 GiB");
        // Scalars and tables are not padded to a given size as text is; the number must match what
        // the lines add up to.
        if (p.size_given && b.entry.size != size)
            return fail_at(p.line, why, "size=" + std::to_string(b.entry.size) + " given, but the block holds " +
                                            std::to_string(size) + " bytes");
        if (!fits(p.line, size, why)) return false;
        b.entry.size = static_cast<uint32_t>(size);
        image_.blocks.push_back(std::move(b));
        return true;
    }

    // The data of the blocks so far, with the directory as large as its
    // entries so far, must end within a block file's largest size; the
    // whole file is checked again once the directory is complete.
    bool fits(int line, uint64_t size, std::string& why) {
        // Counts the file's first two bytes, the entries including this one, and all data: a
        // directory and one block of 10 bytes end at 2 + 48 + 10 = 60. Later entries only raise
        // the total, so a failure here is final.
        uint64_t end = 2 + uint64_t{ENTRY_BYTES} * entries_ + directory_tail_.size() + data_bytes_ + size;
        if (end > FILE_LIMIT) return past_limit(line, "this block", end, why);
        data_bytes_ += size;
        // Ends are kept relative to the start of the data, so that finish_image can add the
        // directory's final size.
        data_ends_.push_back({line, data_bytes_});
        return true;
    }

    bool past_limit(int line, const char* what, uint64_t end, std::string& why) {
        return fail_at(line, why, std::string("with ") + what + " the file would be " + std::to_string(end) +
                                      " bytes, more than the " + std::to_string(FILE_LIMIT) +
                                      " a block file can be");
    }

    bool finish_image(std::string& why) {
        if (image_.blocks.empty()) return fail_at(line_no_, why, "there is no directory entry");
        uint64_t dir = uint64_t{ENTRY_BYTES} * image_.blocks.size() + directory_tail_.size();
        // Room for 2730 entries, which take 65520 bytes, and a tail of up to 15.
        if (dir > DIRECTORY_LIMIT)
            return fail_at(directory_line_, why, "a directory of " + std::to_string(image_.blocks.size()) +
                                                     " entries is larger than 65535 bytes");
        if (directory_size_ && *directory_size_ != dir)
            return fail_at(directory_line_, why, "size=" + std::to_string(*directory_size_) +
                                                     " given, but the directory holds " + std::to_string(dir) +
                                                     " bytes");
        image_.directory_tail = directory_tail_;
        // The ends are in block order, so the first block to pass the limit is the one named.
        for (const auto& [line, end] : data_ends_)
            if (2 + dir + end > FILE_LIMIT) return past_limit(line, "this block", 2 + dir + end, why);
        uint64_t end = 2 + dir + data_bytes_ + image_.trailer.size();
        if (end > FILE_LIMIT) return past_limit(trailer_line_, "the trailer", end, why);
        return true;
    }

    BlockImage image_;
    std::optional<Pending> pending_;
    Bytes directory_tail_;
    int directory_line_ = 0;
    std::optional<uint64_t> directory_size_;
    int line_no_ = 0;
    // 0 until fail_at sets it.
    int failed_line_ = 0;
    int trailer_line_ = 0;
    uint64_t data_bytes_ = 0;                         // data of the blocks in use so far
    std::vector<std::pair<int, uint64_t>> data_ends_;  // line of each block, end of its data
    // Counts the pending entry as well, so it can be one ahead of image_.blocks.
    uint64_t entries_ = 0;
    bool reserved_seen_ = false;
    bool free_seen_ = false;
    bool trailer_seen_ = false;
};

}  // namespace

std::string dump_text(const BlockImage& image) {
    Writer w;
    w.line("# Block file in blocktool's text form: blocktool make turns it back into the same bytes.");
    w.line("reserved " + hex_word(image.reserved, 4), "file bytes 0-1");
    // Data offsets start after the two reserved bytes.
    uint64_t offset = 2;
    for (size_t i = 0; i < image.blocks.size(); ++i) {
        const Block& b = image.blocks[i];
        const Entry& e = b.entry;
        if (i > 0 && blank_free(b)) {
            size_t j = i;
            while (j + 1 < image.blocks.size() && blank_free(image.blocks[j + 1])) ++j;
            std::string range = j > i ? std::to_string(i) + ".." + std::to_string(j) : std::to_string(i);
            w.line(j > i ? "free " + std::to_string(j - i + 1) : "free", range + " free");
            // Jumps to the last entry of the run, and the loop's own step goes past it. Blank
            // entries 3 to 7 give one line, free 5, with the comment 3..7 free.
            i = j;
            continue;
        }
        std::string head = "entry " + name_text(e.name) + " " + type_name(e.type);
        if (e.type == T_FREE) {
            // Goes on without moving the offset, as a free entry's size stands for no data.
            w.line(head + attributes(e, e.size != 0), std::to_string(i) + " free");
            continue;
        }
        // Entry 0 keeps no bytes in data, so its size comes from the entry. A directory of 48
        // bytes puts the first block at offset 50.
        uint32_t size = i == 0 ? e.size : static_cast<uint32_t>(b.data.size());
        std::string where = std::to_string(i) + " at " + std::to_string(offset) + ": " +
                            std::to_string(size) + (size == 1 ? " byte" : " bytes");
        offset += size;
        if (e.type == T_DIRECTORY) {
            w.line(head + attributes(e, false), where + ", " + std::to_string(image.blocks.size()) + " entries");
            w.hex_lines("  tail", image.directory_tail);
        } else if (e.type == T_TEXT) {
            // The size is written for every text block because the padding is not shown: "hi" in
            // 16 bytes would otherwise come back as 3.
            w.line(head + attributes(e, true) + " " + quoted_padded(b.data.data(), b.data.size()), where);
        } else if (e.type == T_TABLE) {
            write_table(w, head + attributes(e, false), where, b);
        } else {
            write_scalar(w, head + attributes(e, false), where, b);
        }
    }
    w.hex_lines("trailer", image.trailer);
    return w.str();
}

std::optional<BlockImage> parse_text(std::string_view text, TextError& error) {
    // A new Reader per call keeps texts apart. On success error is left as the caller passed it.
    return Reader().run(text, error);
}

}  // namespace blocktool
