// Number texts through both modules' real entries: the value texts that a
// host shows and types, and the numbers of a restored state. Both modules
// must answer every row alike; each keeps only its format's range rule
// (CLAP hands back the plain value as typed, VST3 a normalised value
// limited to [0, 1]).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModuleDrivers.hpp"
#include "ParameterTextCases.hpp"
#include "StateBytes.hpp"
#include "StateText.hpp"

using namespace robust;
using namespace vst3;

namespace {

constexpr ParamID kVst3FirstParameterId = 3;  // ids 0 to 2 are the kit's own

struct ParameterRow {
    uint32_t index;
    double min, max;
    const char* unit;
};
const ParameterRow kInput{0, -18.0, 18.0, "dB"};
const ParameterRow kMix{7, 0.0, 100.0, "%"};
const ParameterRow kOutput{8, -24.0, 6.0, "dB"};
const ParameterRow kBypass{9, 0.0, 1.0, ""};
const ParameterRow kInPeak{10, -90.0, 12.0, "dB"};

double normalised(const ParameterRow& p, double plain) {
    const double n = (plain - p.min) / (p.max - p.min);
    return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

void toUtf16(String128 out, const char* text) {
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < 128; ++i)
        out[i] = static_cast<char16_t>(text[i]);
    out[i] = 0;
}

std::string fromUtf16(const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s)
        out += static_cast<char>(*s);
    return out;
}

TEST(NumberTexts, BothModulesAcceptAndRefuseTheSameTypedTexts) {
    ClapInstance clap;
    Vst3Instance vst3;
    ASSERT_TRUE(clap.ok());
    ASSERT_TRUE(vst3.ok());
    for (const ParameterRow& p : {kInput, kMix}) {
        for (const testsupport::TypedText& c : testsupport::kTypedTexts) {
            SCOPED_TRACE("parameter " + std::to_string(p.index) + " '" + c.text + "'");
            double plain = -1234.0;
            EXPECT_EQ(clap.params->text_to_value(clap.plugin, p.index, c.text, &plain), c.accepted);
            String128 typed;
            toUtf16(typed, c.text);
            ParamValue n = -1.0;
            EXPECT_EQ(vst3.controller->getParamValueByString(p.index + kVst3FirstParameterId, typed, n),
                      c.accepted ? kResultOk : kResultFalse);
            if (c.accepted) {
                EXPECT_EQ(plain, c.value);
                EXPECT_NEAR(n, normalised(p, c.value), 1e-12);
            }
        }
    }
}

TEST(NumberTexts, BothModulesShowTheSameNumbers) {
    struct Case {
        const ParameterRow& parameter;
        double plain;
        const char* number;
    };
    const Case cases[] = {
        {kInput, -3.5, "-3.50"},  {kMix, 33.3, "33.30"},     {kMix, 100.0, "100.00"}, {kOutput, -24.0, "-24.00"},
        {kBypass, 1.0, "1.00"},   {kBypass, 0.0, "0.00"},    {kInPeak, -90.0, "-90.00"},
    };
    ClapInstance clap;
    Vst3Instance vst3;
    ASSERT_TRUE(clap.ok());
    ASSERT_TRUE(vst3.ok());
    for (const Case& c : cases) {
        const ParameterRow& p = c.parameter;
        SCOPED_TRACE("parameter " + std::to_string(p.index) + " " + c.number);
        // CLAP shows the unit after the number; VST3 hosts show it from the
        // parameter's information.
        const std::string withUnit = p.unit[0] != '\0' ? std::string(c.number) + " " + p.unit : c.number;
        char text[64];
        ASSERT_TRUE(clap.params->value_to_text(clap.plugin, p.index, c.plain, text, sizeof(text)));
        EXPECT_EQ(text, withUnit);
        String128 shown{};
        ASSERT_EQ(vst3.controller->getParamStringByValue(p.index + kVst3FirstParameterId, normalised(p, c.plain), shown),
                  kResultOk);
        EXPECT_EQ(fromUtf16(shown), c.number);
    }
}

// A CLAP host gives the buffer's size: a text that does not fit whole is
// refused, never shown cut (a VST3 host's buffer holds every value's text).
TEST(NumberTexts, ClapRefusesATextThatDoesNotFitWhole) {
    ClapInstance clap;
    ASSERT_TRUE(clap.ok());
    char text[256];
    ASSERT_TRUE(clap.params->value_to_text(clap.plugin, kInput.index, -3.5, text, 9));
    EXPECT_STREQ(text, "-3.50 dB");
    EXPECT_FALSE(clap.params->value_to_text(clap.plugin, kInput.index, -3.5, text, 8));
    EXPECT_FALSE(clap.params->value_to_text(clap.plugin, kInput.index, -3.5, text, 3));
    // 64 digits, the point and two decimals, then the unit: not cut at 63.
    ASSERT_TRUE(clap.params->value_to_text(clap.plugin, kInput.index, 1e63, text, sizeof(text)));
    const std::string shown = text;
    EXPECT_EQ(shown.size(), 70u);
    EXPECT_EQ(shown.substr(shown.size() - 6), ".00 dB");
    EXPECT_FALSE(clap.params->value_to_text(clap.plugin, kInput.index, 1e63, text, 64));
}

// A value text that does not begin with a number reads as +0, whatever
// signs come first; the next save writes "0", never "-0" or a number read
// past a second sign.
TEST(NumberTexts, BothModulesReadStateNumbersAsStrtod) {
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
        ScriptedStream stream;
        stream.bytes = testsupport::stateText(0, {{c.symbol, c.text}});
        std::vector<uint8_t> saved;

        ClapInstance clap;
        ASSERT_TRUE(clap.ok());
        ASSERT_TRUE(clap.load(stream));
        ASSERT_TRUE(clap.save(saved));
        EXPECT_EQ(plughost::stateValue(saved, c.symbol), c.saved) << "CLAP";

        stream.rewind();
        Vst3Instance vst3;
        ASSERT_TRUE(vst3.ok());
        ASSERT_EQ(vst3.setState(stream), kResultOk);
        ASSERT_EQ(vst3.getState(saved), kResultOk);
        EXPECT_EQ(plughost::stateValue(saved, c.symbol), c.saved) << "VST3";
    }
}

}  // namespace
