// Number texts through both modules' real entries: the value texts that a
// host shows and types, and the numbers of a restored state, whatever the
// user's locale. Both modules must answer every row alike; each keeps only
// its format's range rule (CLAP hands back the plain value as typed, VST3 a
// normalised value limited to [0, 1]) and its way of showing the unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommaLocale.hpp"
#include "ModuleAdapters.hpp"
#include "ParameterTextCases.hpp"
#include "StateBytes.hpp"
#include "StateText.hpp"

using namespace formats;
using DISTRHO::kBypass;
using DISTRHO::kInPeak;
using DISTRHO::kInput;
using DISTRHO::kMix;
using DISTRHO::kOutput;

namespace {

template <typename Format>
class NumberTexts : public ::testing::Test {};
TYPED_TEST_SUITE(NumberTexts, Formats, FormatName);

TYPED_TEST(NumberTexts, TypedTextsAreAcceptedAndRefusedAlikeInAnyLocale) {
    TypeParam module;
    const testsupport::CommaLocale comma;  // must make no difference
    for (const uint32_t index : {kInput, kMix}) {
        for (const testsupport::TypedText& c : testsupport::kTypedTexts) {
            SCOPED_TRACE("parameter " + std::to_string(index) + " '" + c.text + "'");
            double reading = -1234.0;
            EXPECT_EQ(module.readText(index, c.text, reading), c.accepted);
            if (c.accepted) {
                EXPECT_NEAR(reading, TypeParam::readingOf(index, c.value), TypeParam::kReadingTolerance);
            }
        }
    }
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale is installed; checked under the C locale only";
}

TYPED_TEST(NumberTexts, ValuesAreShownWithTwoDecimalsInAnyLocale) {
    struct Case {
        uint32_t index;
        double value;
        const char* number;
    };
    const Case cases[] = {
        {kInput, -3.5, "-3.50"},   {kInput, 9.0, "9.00"},  {kMix, 33.3, "33.30"},     {kMix, 100.0, "100.00"},
        {kOutput, -24.0, "-24.00"}, {kBypass, 1.0, "1.00"}, {kBypass, 0.0, "0.00"}, {kInPeak, -90.0, "-90.00"},
    };
    TypeParam module;
    const testsupport::CommaLocale comma;
    for (const Case& c : cases) {
        SCOPED_TRACE("parameter " + std::to_string(c.index) + " " + c.number);
        std::string shown;
        ASSERT_TRUE(module.showText(c.index, c.value, shown));
        EXPECT_EQ(shown, TypeParam::shownAs(c.number, kParameterTable[c.index].unit));
    }
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale is installed; checked under the C locale only";
}

// A value text that does not begin with a number reads as +0, whatever
// signs come first; the next save writes "0", never "-0" or a number read
// past a second sign.
TYPED_TEST(NumberTexts, StateNumbersAreReadAsStrtod) {
    struct Case {
        const char* symbol;
        const char* text;
        const char* saved;
    };
    const Case cases[] = {
        {"mix", "--50", "0"},          {"input", "+-2", "0"},     {"input", "-x", "0"},
        {"output", "-+3", "0"},        {"output", "-", "0"},      {"input", "  -.5e1 dB", "-5"},
        {"output", "-0x1p3", "-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " = '" + c.text + "'");
        robust::ScriptedStream stream;
        stream.bytes = testsupport::stateText(0, {{c.symbol, c.text}});
        TypeParam module;
        ASSERT_TRUE(module.load(stream));
        EXPECT_EQ(plughost::stateValue(module.save(), c.symbol), c.saved);
    }
}

}  // namespace
