// Just enough JSON writing for plughost's info output.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace plughost {

// The text goes out between quotes, with the quote, the backslash and the control characters below
// 0x20 escaped; a null pointer writes an empty string. Bytes from 0x80 up pass through unchanged,
// so UTF-8 input stays UTF-8.
inline void writeJsonString(std::ostream& out, const char* text) {
    out << '"';
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        case '\n': out << "\\n"; break;
        case '\r': out << "\\r"; break;
        case '\t': out << "\\t"; break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
                out << escaped;
            } else {
                out << *p;
            }
        }
    }
    out << '"';
}

inline void writeJsonString(std::ostream& out, const std::string& text) { writeJsonString(out, text.c_str()); }

// Shortest text that reads back to the same double; null where JSON has no number.
inline void writeJsonNumber(std::ostream& out, double value) {
    if (!std::isfinite(value)) {
        out << "null";
        return;
    }
    char text[40];
    // Whole numbers smaller than 1e15 in size print with no fraction and no exponent: 3.0 gives 3,
    // and -0.0 gives -0.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof(text), "%.0f", value);
        out << text;
        return;
    }
    std::snprintf(text, sizeof(text), "%.17g", value);
    // Otherwise the fewest significant digits that read back exactly win, with %.17g as the
    // fallback. For example, 0.1 gives 0.1 at one digit instead of 0.10000000000000001, and 1e15
    // gives 1e+15.
    for (int digits = 1; digits < 17; ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof(shorter), "%.*g", digits, value);
        if (std::strtod(shorter, nullptr) == value) {
            std::snprintf(text, sizeof(text), "%s", shorter);
            break;
        }
    }
    out << text;
}

}  // namespace plughost
