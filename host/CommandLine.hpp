// What plughost and editor-shot share on their command lines: one reader of
// numeric options, so every number is checked the same way (finite, whole
// where it must be, inside a stated range), and one writer of whole files
// that reports a failed write, the final flush and close included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cmdline {

// The numbers an option accepts: [min, max], whole numbers only when whole.
// unit is shown after the range in messages ("Hz"), or empty.
struct NumberRule {
    const char* option;
    double min;
    double max;
    bool whole;
    const char* unit;
};

// Reads text as the rule's number in the C conventions: the whole text is
// the number (an optional sign, digits with a point as the decimal
// separator, an optional exponent). On failure error is one line naming
// the option, the range and the text, with a hint for a decimal comma.
bool readNumber(const NumberRule& rule, const std::string& text, double& value, std::string& error);

// The same for an integer type that holds the rule's whole range.
template <typename T>
bool readWhole(const NumberRule& rule, const std::string& text, T& value, std::string& error) {
    double number = 0.0;
    if (!readNumber(rule, text, number, error))
        return false;
    value = static_cast<T>(number);
    return true;
}

// The rule's range as a user reads it: "a whole number from 1 to 768000 (Hz)".
std::string describeRule(const NumberRule& rule);

// A number as short as it reads back exactly ("0.5", "768000", "-3").
std::string formatNumber(double value);

// Writes size bytes to the file at the UTF-8 path, replacing it. False, with
// error naming the file, when it cannot be opened or any part of the write,
// the flush or the close fails.
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace cmdline
