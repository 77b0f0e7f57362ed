// The decimal conversions of storeval.
#include "tools/storeval/convert.h"

#include <cctype>
#include <cstdlib>
#include <string>

int32_t value_atol(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    uint32_t v = 0;  // wraps beyond 32 bits, as the 32-bit long did
    while (*s >= '0' && *s <= '9') v = v * 10 + static_cast<uint32_t>(*s++ - '0');
    return static_cast<int32_t>(negative ? 0u - v : v);
}

// Only the decimal form counts: the host's strtod would also take hex,
// "inf" and "nan", which the program's atof never knew.
double value_atof(const char* s) {
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    const char* p = s;
    auto digits = [&p] {
        const char* from = p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
        return p != from;
    };
    if (*p == '-' || *p == '+') ++p;
    bool mantissa = digits();
    if (*p == '.') {
        ++p;
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p++;
        if (*p == '-' || *p == '+') ++p;
        if (!digits()) p = e;
    }
    std::string number(s, p);
    return std::strtod(number.c_str(), nullptr);
}
