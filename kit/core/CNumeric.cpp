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

bool isNanChar(char c) noexcept {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
char toLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text begins with word (lower case), letters in either case.
bool startsWithWord(const char* text, const char* word) noexcept {
    for (; *word != '\0'; ++text, ++word)
        if (toLower(*text) != *word)
            return false;
    return true;
}

// The end of a run of digits with at most one point in it, and whether it
// held a digit.
const char* skipMantissa(const char* p, bool hex, bool& anyDigit) noexcept {
    anyDigit = false;
    bool point = false;
    for (;; ++p) {
        if (hex ? isHexDigit(*p) : isDigit(*p))
            anyDigit = true;
        else if (*p == '.' && !point)
            point = true;
        else
            return p;
    }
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

// Reads an unsigned decimal or hexadecimal number at p into value and
// returns its end; p itself when no number begins there. The grammar is
// settled here, so from_chars only converts a subject already known whole.
const char* readNumber(const char* p, double& value) noexcept {
    bool anyDigit = false;
    bool hex = false;
    const char* first = p;
    const char* q = nullptr;
    if (p[0] == '0' && toLower(p[1]) == 'x') {
        q = skipMantissa(p + 2, true, anyDigit);
        hex = anyDigit;  // "0x" without hexadecimal digits is the number 0, then an x
    }
    if (hex) {
        first = p + 2;
    } else {
        q = skipMantissa(p, false, anyDigit);
        if (!anyDigit)
            return p;
    }
    // An exponent counts only with a digit in it; else the number ends before it.
    if (toLower(*q) == (hex ? 'p' : 'e')) {
        const char* e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (isDigit(*e)) {
            while (isDigit(*e))
                ++e;
            q = e;
        }
    }
    const std::from_chars_result r =
        std::from_chars(first, q, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        value = beyondLargest(first, q, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (r.ec != std::errc())
        value = 0.0;
    return q;
}

}  // namespace

int formatFixed(char* buffer, size_t size, double value, int precision) noexcept {
    return format(buffer, size, value, std::chars_format::fixed, precision);
}

int formatGeneral(char* buffer, size_t size, double value, int precision) noexcept {
    return format(buffer, size, value, std::chars_format::general, precision);
}

double parseCNumber(const char* text, const char** end) noexcept {
    if (end != nullptr)
        *end = text;
    if (text == nullptr)
        return 0.0;
    const char* p = text;
    while (isCSpace(*p))
        ++p;
    // One sign only: what follows it must be the number itself, so that
    // from_chars, which takes a sign of its own, never sees one.
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';

    double value = 0.0;
    const char* stop = p;
    if (startsWithWord(p, "inf")) {
        value = std::numeric_limits<double>::infinity();
        stop = p + (startsWithWord(p, "infinity") ? 8 : 3);
    } else if (startsWithWord(p, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        stop = p + 3;
        if (*stop == '(') {
            const char* q = stop + 1;
            while (isNanChar(*q))
                ++q;
            if (*q == ')')
                stop = q + 1;
        }
    } else {
        stop = readNumber(p, value);
        if (stop == p)
            return 0.0;  // no number: +0, nothing read, whatever sign came before
    }
    if (end != nullptr)
        *end = stop;
    return negative ? -value : value;
}

}  // namespace DISTRHO
