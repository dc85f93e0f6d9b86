// The VST3 module's parameters through its real entry points: what the
// controller publishes, normalised and plain values, and host changes as the
// processor takes them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Vst3TestHost.hpp"

using namespace vst3test;

namespace {

TEST_F(Vst3Module, ControllerPublishesTheProgramAndFourteenParameters) {
    Instance inst(module.factory);
    struct Expected {
        ParamID id;
        const char* title;
        const char* units;
        int32 flags;
        int32 steps;
        double def;
    } rows[] = {
        {2, "Current Program", "", 0x8019, 4, 0.0},
        {3, "Entrada", "dB", 1, 0, 0.5},
        {4, "Mejorar", "%", 1, 0, 0.45},
        {5, "Graves firmes", "%", 1, 0, 0.35},
        {6, "Pegada", "%", 1, 0, 0.25},
        {7, "Limpieza", "%", 1, 0, 0.35},
        {8, "Definicion", "%", 1, 0, 0.0},
        {9, "Caracter", "%", 1, 0, 0.15},
        {10, "Original / efecto", "%", 1, 0, 1.0},
        {11, "Salida", "dB", 1, 0, 0.8},
        {12, "Bypass", "", 0x10001, 1, 0.0},
        {13, "Entrada pico", "dB", 2, 0, 0.0},
        {14, "Salida pico", "dB", 2, 0, 0.0},
        {15, "Control de picos", "dB", 2, 0, 0.0},
        {16, "Control graves", "dB", 2, 0, 0.0},
    };
    ASSERT_EQ(inst.controller->getParameterCount(), 15);
    for (int32 i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo p{};
        ASSERT_EQ(inst.controller->getParameterInfo(i, p), kResultOk);
        EXPECT_EQ(p.id, rows[i].id);
        EXPECT_EQ(fromUtf16(p.title), rows[i].title);
        EXPECT_EQ(fromUtf16(p.units), rows[i].units);
        EXPECT_EQ(fromUtf16(p.shortTitle), i == 0 ? "Program" : "");
        EXPECT_EQ(p.flags, rows[i].flags);
        EXPECT_EQ(p.stepCount, rows[i].steps);
        EXPECT_NEAR(p.defaultNormalizedValue, rows[i].def, 1e-7);
        EXPECT_EQ(p.unitId, kRootUnitId);
    }
    ParameterInfo p{};
    EXPECT_NE(inst.controller->getParameterInfo(15, p), kResultOk);
}

TEST_F(Vst3Module, NormalisedAndPlainValuesConvertWithBooleanSnapping) {
    Instance inst(module.factory);
    IEditController* c = inst.controller;
    struct Case {
        ParamID id;
        double normalised;
        double plain;
    } toPlain[] = {
        {3, 0.25, -9.0},  {3, -0.5, -18.0}, {3, 1.5, 18.0}, {11, 0.5, -9.0}, {10, 0.333, 33.3f},
        {12, 0.5, 0.0},   {12, 0.51, 1.0},  {12, 0.2, 0.0}, {13, 0.5, -39.0}, {15, 1.0, 30.0},
        {2, 0.6, 2.0},    {2, 0.625, 3.0},
    };
    for (const Case& k : toPlain)
        EXPECT_NEAR(c->normalizedParamToPlain(k.id, k.normalised), k.plain, 1e-5) << k.id << " " << k.normalised;
    struct Back {
        ParamID id;
        double plain;
        double normalised;
    } toNormal[] = {{3, 9.0, 0.75}, {3, 100.0, 1.0}, {11, -30.0, 0.0}, {16, 6.0, 0.5}, {2, 2.0, 0.5}};
    for (const Back& k : toNormal)
        EXPECT_NEAR(c->plainParamToNormalized(k.id, k.plain), k.normalised, 1e-12) << k.id;

    // The program parameter's texts are the programs' names.
    String128 text{};
    ASSERT_EQ(c->getParamStringByValue(2, 0.6, text), kResultOk);
    EXPECT_EQ(fromUtf16(text), "03 - Bateria con pegada");
}

TEST_F(Vst3Module, HostChangesSnapBooleansAndDropTinyMoves) {
    Instance inst(module.factory);
    inst.start();
    struct Step {
        ParamID id;
        double normalised;
        const char* symbol;
        const char* stored;
    } steps[] = {
        {12, 0.6, "bypass", "1"},              // above the middle: on
        {12, 0.9, "bypass", "1"},              // same side: dropped
        {12, 0.4, "bypass", "0"},              // below: off
        {10, 0.5, "mix", "50"},                //
        {10, 0.5 + 5e-8, "mix", "50"},         // less than 1e-7 away: dropped
        {10, 0.5 + 3e-7, "mix", "50.0000305176"},  // passed on (nearest float to 50.00003)
        {3, 2.0, "input", "18"},               // beyond 1: the maximum
    };
    for (const Step& s : steps) {
        inst.in.add(s.id, 0, s.normalised);
        ASSERT_EQ(inst.processLevel(0.0f, 16), kResultOk);
        EXPECT_EQ(stateValue(inst.state(), s.symbol), s.stored) << s.symbol << " " << s.normalised;
    }
}

TEST_F(Vst3Module, ChangesAtTheFirstSampleActBeforeRunLaterOnesAfter) {
    Instance early(module.factory), late(module.factory), none(module.factory);
    for (Instance* i : {&early, &late, &none})
        i->start();
    early.in.add(11, 0, 0.0);   // output -24 dB from the first sample
    late.in.add(11, 0, 0.8);    // still 0 dB at the start of the block,
    late.in.add(11, 100, 0.0);  // the last point lands after the block
    for (Instance* i : {&early, &late, &none})
        ASSERT_EQ(i->processLevel(0.25f, 256), kResultOk);
    EXPECT_EQ(late.outL, none.outL);
    EXPECT_NE(early.outL, none.outL);
    EXPECT_EQ(stateValue(late.state(), "output"), "-24");
    EXPECT_EQ(stateValue(none.state(), "output"), "0");
    // The next block of the late instance now starts from -24 dB, as the early one did.
    ASSERT_EQ(late.processLevel(0.25f, 256), kResultOk);
    ASSERT_EQ(early.processLevel(0.25f, 256), kResultOk);
    EXPECT_LT(std::fabs(late.outL.back()), std::fabs(none.outL.back()));
}

TEST_F(Vst3Module, AHostValueAfterANonNumberInTheStateIsNeverDropped) {
    // The cache keeps such texts as read, the plug-in its previous value.
    struct Case {
        const char* before;  // a state value applied first, or null
        const char* symbol;
        const char* text;
        ParamID id;
        double host;
        const char* stored;
    } cases[] = {
        {"1", "bypass", "nan", 12, 0.0, "0"},
        {nullptr, "low", "1e39", 5, 1.0, "100"},  // beyond float: infinity
        {nullptr, "low", "nan", 5, 0.0, "0"},
        {nullptr, "low", "-inf", 5, 0.0, "0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.symbol) + " " + k.text);
        Instance inst(module.factory);
        inst.start();
        for (const char* text : {k.before, k.text}) {
            if (text == nullptr)
                continue;
            MemoryStream s(stateOf({"__dpf_parameters_begin__", k.symbol, text, "__dpf_parameters_end__"}));
            ASSERT_EQ(inst.component->setState(&s), kResultOk);
        }
        inst.in.add(k.id, 0, k.host);
        ASSERT_EQ(inst.processLevel(0.0f, 16), kResultOk);
        EXPECT_EQ(stateValue(inst.state(), k.symbol), k.stored);
    }
}

}  // namespace
