// The value texts of the kit's parameters: the one formatter and the one
// reader that both modules call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CommaLocale.hpp"
#include "ParameterText.hpp"
#include "ParameterTextCases.hpp"

using DISTRHO::formatParameterValue;
using DISTRHO::parseParameterText;

namespace {

TEST(ParameterText, ReadsANumberFirstAndRefusesTheRest) {
    const testsupport::CommaLocale comma;  // must make no difference
    for (const testsupport::TypedText& c : testsupport::kTypedTexts) {
        SCOPED_TRACE(c.text);
        double value = -1234.0;
        EXPECT_EQ(parseParameterText(c.text, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : -1234.0);
    }
    double value = -1234.0;
    EXPECT_FALSE(parseParameterText(nullptr, value));
    EXPECT_EQ(value, -1234.0);
}

TEST(ParameterText, FormatsTwoDecimalsAndTheUnitOrNothing) {
    struct Case {
        double value;
        const char* unit;
        size_t size;
        const char* text;  // nullptr: refused
    };
    const char* const big = "1000000000000000057857959942726969827393378689175040438172647424.00";
    const std::string bigWithUnit = std::string(big) + " dB";
    const Case cases[] = {
        {-3.5, "dB", 64, "-3.50 dB"},
        {-3.5, "dB", 9, "-3.50 dB"},  // just fits with its NUL
        {-3.5, "dB", 8, nullptr},     // the unit would be cut
        {-3.5, "dB", 3, nullptr},     // the number would be cut
        {33.3, "%", 64, "33.30 %"},
        {0.125, "%", 64, "0.12 %"},  // a tie rounds to even, as printf does
        {1.0, "", 5, "1.00"},
        {1.0, nullptr, 5, "1.00"},
        {1.0, nullptr, 4, nullptr},
        {1e63, "dB", 256, bigWithUnit.c_str()},
        {1e63, "dB", 64, nullptr},
    };
    const testsupport::CommaLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.size));
        char buffer[300];
        std::memset(buffer, 'x', sizeof(buffer));
        const bool ok = formatParameterValue(buffer, c.size, c.value, c.unit);
        EXPECT_EQ(ok, c.text != nullptr);
        EXPECT_STREQ(buffer, c.text != nullptr ? c.text : "");
        EXPECT_EQ(buffer[c.size], 'x');  // nothing written past the size
    }
    char one[1] = {'x'};
    EXPECT_FALSE(formatParameterValue(one, 0, 1.0, nullptr));
    EXPECT_EQ(one[0], 'x');
    EXPECT_FALSE(formatParameterValue(nullptr, 8, 1.0, nullptr));
}

}  // namespace
