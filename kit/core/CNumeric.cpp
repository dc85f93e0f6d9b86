#include "CNumeric.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace DISTRHO {

namespace {

// Longest "%.*f" of a double with the precisions used here: 309 digits
// before the point, the sign, the point and the decimals.
constexpr size_t kScratch = 512;

int finish(char* buffer, size_t size, const char* text, size_t length) noexcept {
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return static_cast<int>(length);
}

int format(char* buffer, size_t size, double value, std::chars_format style, int precision) noexcept {
    if (buffer == nullptr || size == 0)
        return -1;
    if (precision < 0 || precision > 100)
        return -1;
    char scratch[kScratch];
    const std::to_chars_result r = std::to_chars(scratch, scratch + sizeof(scratch), value, style, precision);
    if (r.ec != std::errc())
        return -1;
    return finish(buffer, size, scratch, static_cast<size_t>(r.ptr - scratch));
}

bool isCSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) noexcept {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// For a number that from_chars found out of range: whether its magnitude
// lies above the range (else it is below, a tiny non-zero number). Decimal:
// the position of the first non-zero digit plus the exponent; hexadecimal
// alike in binary digits.
bool beyondLargest(const char* first, const char* last, bool hex) noexcept {
    long long leading = 0;  // digits before the point, counted from the first non-zero one
    long long zeros = 0;    // zeros after the point before the first non-zero digit
    bool seenNonZero = false, afterPoint = false;
    const char* p = first;
    for (; p < last; ++p) {
        const char c = *p;
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!(hex ? isHexDigit(c) : isDigit(c)))
            break;
        if (c != '0')
            seenNonZero = true;
        if (!afterPoint && seenNonZero)
            ++leading;
        else if (afterPoint && !seenNonZero)
            ++zeros;
    }
    long long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < last && isDigit(*p); ++p)
            if (exponent < 100000000)
                exponent = exponent * 10 + (*p - '0');
        if (negative)
            exponent = -exponent;
    }
    const long long digitScale = hex ? 4 : 1;
    const long long magnitude = (leading > 0 ? leading : -zeros) * digitScale + exponent;
    return magnitude > 0;
}

}  // namespace

int formatFixed(char* buffer, size_t size, double value, int precision) noexcept {
    return format(buffer, size, value, std::chars_format::fixed, precision);
}

int formatGeneral(char* buffer, size_t size, double value, int precision) noexcept {
    return format(buffer, size, value, std::chars_format::general, precision);
}

double parseCNumber(const char* text) noexcept {
    if (text == nullptr)
        return 0.0;
    const char* p = text;
    while (isCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char* last = p + std::strlen(p);

    bool hex = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (isHexDigit(p[2]) || (p[2] == '.' && isHexDigit(p[3])))) {
        hex = true;
        p += 2;
    }
    double value = 0.0;
    const std::from_chars_result r =
        std::from_chars(p, last, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) {
        // "0x" without hexadecimal digits reads as its 0, like strtod.
        value = 0.0;
    } else if (r.ec == std::errc::result_out_of_range) {
        value = beyondLargest(p, r.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace DISTRHO
