/*
 * Checks command-line numbers, formats them for messages, and writes whole files. readNumber
 * parses with from_chars, then applies the NumberRule's range and whole-number test. On failure it
 * builds its message from describeRule, which prints the bounds through formatNumber.
 * writeWholeFile opens a wide path on Windows and counts a failed write, flush or close alike as
 * failure.
 */
#include "CommandLine.hpp"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "Utf8Path.hpp"

namespace cmdline {

std::string formatNumber(double value) {
    char text[40];
    // Whole values below 1e15 print with no decimals. Any other value takes the fewest significant
    // digits that read back equal, so 0.1 stops at "%.1g" as "0.1"; if none of the 17 match, the
    // 17-digit text stays.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof(text), "%.0f", value);
        return text;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

std::string describeRule(const NumberRule& rule) {
    std::string text = rule.whole ? "a whole number from " : "a number from ";
    text += formatNumber(rule.min) + " to " + formatNumber(rule.max);
    if (rule.unit != nullptr && rule.unit[0] != '\0')
        text += std::string(" (") + rule.unit + ")";
    return text;
}

bool readNumber(const NumberRule& rule, const std::string& text, double& value, std::string& error) {
    // from_chars never looks at the locale; it takes no '+' of its own.
    const char* begin = text.c_str();
    const char* const end = begin + text.size();
    // A lone '+' or "+-" stays in place so from_chars fails on it, while "+2.5" is read from
    // "2.5".
    if (begin != end && *begin == '+' && begin + 1 != end && *(begin + 1) != '-')
        ++begin;
    double number = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, number);
    // Partial reads are refused: "1,5" stops at the comma, ptr is not end, and the hint below is
    // added.
    const bool read = begin != end && r.ec == std::errc() && r.ptr == end;
    const bool fits = read && std::isfinite(number) && number >= rule.min && number <= rule.max &&
                      (!rule.whole || number == std::floor(number));
    if (fits) {
        value = number;
        return true;
    }
    error = std::string(rule.option) + " expects " + describeRule(rule) + ", not \"" + text + "\"";
    if (text.find(',') != std::string::npos)
        error += " (use a point as the decimal separator)";
    return false;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
#ifdef _WIN32
    std::FILE* file = _wfopen(plughost::wideFromUtf8(path).c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The data may still sit in the stream's buffer: a full disk shows only
    // when it is flushed, and on some systems only at the close.
    written = std::fflush(file) == 0 && written;
    // errno is kept before fclose can change it, so a failed write or flush reports its own cause,
    // and a failure only at the close reports fclose's.
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    return true;
}

}  // namespace cmdline
