// Number texts of the kit: the same on every platform, whatever the locale,
// as the "C" library's printf and strtod give them on Linux.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "CNumeric.hpp"
#include "CommaLocale.hpp"

using DISTRHO::formatFixed;
using DISTRHO::formatGeneral;
using DISTRHO::parseCNumber;

namespace {

std::string fixed2(double v) {
    char b[64];
    formatFixed(b, sizeof(b), v, 2);
    return b;
}

std::string general12(double v) {
    char b[64];
    formatGeneral(b, sizeof(b), v, 12);
    return b;
}

TEST(CNumeric, FormatsAsTheCLibraryDoes) {
    struct Case {
        double value;
        const char* fixed;
        const char* general;
    };
    const float smallest = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {0.0, "0.00", "0"},
        {-0.0, "-0.00", "-0"},
        {0.125, "0.12", "0.125"},  // a tie rounds to even
        {0.375, "0.38", "0.375"},
        {2.675, "2.67", "2.675"},  // below the tie in binary
        {33.3f, "33.30", "33.2999992371"},
        {1e-7f, "0.00", "1.00000001169e-07"},
        {static_cast<double>(smallest), "0.00", "1.40129846432e-45"},
        {static_cast<double>(FLT_MAX), "340282346638528859811704183484516925440.00", "3.40282346639e+38"},
        {-24.0, "-24.00", "-24"},
        {100.0, "100.00", "100"},
        {123456789012.0, "123456789012.00", "123456789012"},
        {1234567890123.0, "1234567890123.00", "1.23456789012e+12"},
        {0.0001, "0.00", "0.0001"},
        {0.00001, "0.00", "1e-05"},
        {std::numeric_limits<double>::infinity(), "inf", "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    const testsupport::CommaLocale comma;  // must make no difference
    for (const Case& c : cases) {
        SCOPED_TRACE(c.general);
        EXPECT_EQ(fixed2(c.value), c.fixed);
        EXPECT_EQ(general12(c.value), c.general);
    }
    EXPECT_EQ(fixed2(std::nan("")), "nan");
}

TEST(CNumeric, ShortBuffersAreCutAndTerminatedAndTheFullLengthReturned) {
    char b[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(formatFixed(b, 3, -3.5, 2), 5);
    EXPECT_STREQ(b, "-3");
    EXPECT_EQ(b[3], 'x');
    EXPECT_EQ(formatFixed(nullptr, 8, 1.0, 2), -1);
    EXPECT_EQ(formatFixed(b, 0, 1.0, 2), -1);
    char big[400];
    EXPECT_EQ(formatFixed(big, sizeof(big), 1e300, 2), 304);  // 301 digits, the point, two decimals
}

TEST(CNumeric, ParsesAsStrtodInTheCLocale) {
    struct Case {
        const char* text;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"12.5", 12.5},   {" \t\n12.5 %", 12.5}, {"+3", 3.0},      {"-6 dB", -6.0},     {".5", 0.5},
        {"5.", 5.0},      {"1,5", 1.0},          {"1e1", 10.0},    {"1e", 1.0},         {"1e+", 1.0},
        {"0x1p3", 8.0},   {"-0x.8", -0.5},       {"0x", 0.0},      {"0xg", 0.0},        {"abc", 0.0},
        {"", 0.0},        {"-", 0.0},            {"inf", inf},     {"-Infinity", -inf}, {"1e400", inf},
        {"-1e400", -inf}, {"1e-400", 0.0},       {"1e39", 1e39},   {"33.3", 33.3},      {"0.000000000000000000000000000001e400", inf},
        {"12345678901234567890e-420", 0.0},      {"4.9406564584124654e-324", 4.9406564584124654e-324},
    };
    const testsupport::CommaLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseCNumber(c.text), c.value);
    }
    EXPECT_TRUE(std::signbit(parseCNumber("-0")));
    EXPECT_TRUE(std::isnan(parseCNumber("nan")));
    EXPECT_TRUE(std::isnan(parseCNumber("-nan(0x1)")));
    EXPECT_EQ(parseCNumber(nullptr), 0.0);
}

uint64_t bitsOf(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof(b));
    return b;
}

// Texts that are not, or only begin with, a number: what strtod reads of
// them and where it stops. A second sign, a sign without a number and a
// point without digits are no number at all (+0, nothing read); an exponent
// or "0x" without digits ends the number before it.
TEST(CNumeric, ReadsMalformedTextsAsStrtodDoes) {
    struct Case {
        const char* text;
        double value;  // compared bit for bit; a NaN by its sign
        size_t end;    // characters read
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"--1", 0.0, 0},       {"+-2", 0.0, 0},        {"-+3", 0.0, 0},      {"-x", 0.0, 0},
        {"-", 0.0, 0},         {"+", 0.0, 0},          {"- 1", 0.0, 0},      {"-.", 0.0, 0},
        {".e1", 0.0, 0},       {" \t-", 0.0, 0},       {"1e", 1.0, 1},       {"1e+", 1.0, 1},
        {"1e-x", 1.0, 1},      {"2E+3x", 2000.0, 4},   {"0x", 0.0, 1},       {"-0x", -0.0, 2},
        {"0x.p1", 0.0, 1},     {"0x1p", 1.0, 3},       {"-0x1p3", -8.0, 6},  {"0X.8P+1", 1.0, 7},
        {"-0", -0.0, 2},       {"nan(12)", nan, 7},    {"-nan", -nan, 4},    {"nan(", nan, 3},
        {"NaN(a_Z9)x", nan, 9}, {"nan(1 2)", nan, 3},  {"infinity", inf, 8}, {"-INFinit", -inf, 4},
        {"inx", 0.0, 0},       {"  -.5e-3xyz", -0.0005, 8},                  {"\v\f\r\n+5.", 5.0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = nullptr;
        const double value = parseCNumber(c.text, &end);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value));
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        } else {
            EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << value;
        }
        EXPECT_EQ(end, c.text + c.end);
        EXPECT_EQ(bitsOf(parseCNumber(c.text)), bitsOf(value));
    }
}

#ifndef _WIN32
// glibc's printf and strtod are correctly rounded, so on Linux they are the
// reference: random floats and doubles over the whole range, both ways.
TEST(CNumeric, AgreesWithGlibcOverRandomValues) {
    std::mt19937_64 random(20261215);
    char ours[512], theirs[512];
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = random();
        double d;
        if (i % 2 == 0) {
            const uint32_t b32 = static_cast<uint32_t>(bits);
            float f;
            std::memcpy(&f, &b32, 4);
            d = f;
        } else {
            std::memcpy(&d, &bits, 8);
        }
        if (!std::isfinite(d))
            continue;
        formatGeneral(ours, sizeof(ours), d, 12);
        std::snprintf(theirs, sizeof(theirs), "%.12g", d);
        ASSERT_STREQ(ours, theirs);
        if (std::fabs(d) < 1e60) {
            formatFixed(ours, sizeof(ours), d, 2);
            std::snprintf(theirs, sizeof(theirs), "%.2f", d);
            ASSERT_STREQ(ours, theirs);
        }
        std::snprintf(theirs, sizeof(theirs), "%.17g", d);
        ASSERT_EQ(parseCNumber(theirs), std::strtod(theirs, nullptr)) << theirs;
        std::snprintf(theirs, sizeof(theirs), "%.12g", d);
        ASSERT_EQ(parseCNumber(theirs), std::strtod(theirs, nullptr)) << theirs;
    }
}

// Random texts over the characters that numbers are made of, against
// glibc's strtod: the same bits (a NaN's sign included) and the same end.
TEST(CNumeric, ReadsRandomTextsAsGlibcStrtod) {
    static const char kAlphabet[] = "+-.0123456789eExXpPinfatyINFATY ";
    const size_t alphabetSize = sizeof(kAlphabet) - 1;
    // Beginnings that uniform draws seldom make, for a third of the texts.
    static const char* const kStarts[] = {"0x", "-0X", " +0x.", "inf", "-INFINIT", "nan", "+.", "00"};
    std::mt19937 random(1414);
    std::string text;
    for (int i = 0; i < 1500000; ++i) {
        // Two thirds of the texts lean towards digits, so that long numbers
        // and exponents come up as often as malformed beginnings.
        const bool digitHeavy = i % 3 != 0;
        const size_t length = random() % 24;
        text = i % 3 == 2 ? kStarts[random() % (sizeof(kStarts) / sizeof(kStarts[0]))] : "";
        for (size_t k = 0; k < length; ++k) {
            if (digitHeavy && random() % 2 == 0)
                text += static_cast<char>('0' + random() % 10);
            else
                text += kAlphabet[random() % alphabetSize];
        }
        char* theirEnd = nullptr;
        const double theirs = std::strtod(text.c_str(), &theirEnd);
        const char* ourEnd = nullptr;
        const double ours = parseCNumber(text.c_str(), &ourEnd);
        ASSERT_EQ(bitsOf(ours), bitsOf(theirs)) << '"' << text << "\" " << ours << " " << theirs;
        ASSERT_EQ(ourEnd, theirEnd) << '"' << text << '"';
    }
}
#endif

}  // namespace
