// The VST3 module's program parameter through its real entry points: on
// the controller, on the processing side, and on both as hosts send it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Vst3TestHost.hpp"

using namespace vst3test;

namespace {

TEST_F(Vst3Module, ProgramParameterLoadsOnTheControllerAndAsksForARestart) {
    Instance inst(module.factory);
    IEditController* c = inst.controller;
    struct Case {
        double n;
        tresult result;
        double lowAfter;  // normalised "Graves firmes"
        double programAfter;
        size_t restarts;
    } cases[] = {
        {0.6, kResultOk, 0.25, 0.5, 1},     // 2.4 -> program 2
        {0.625, kResultOk, 0.15, 0.75, 2},  // 2.5 -> program 3 (half away from zero)
        {-0.01, kInvalidArgument, 0.15, 0.75, 2},
        {1.01, kInvalidArgument, 0.15, 0.75, 2},
        {std::nan(""), kInvalidArgument, 0.15, 0.75, 2},
        {1.0, kResultOk, 0.0, 1.0, 3},  // program 4, bypass on
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        EXPECT_EQ(c->setParamNormalized(2, k.n), k.result);
        EXPECT_NEAR(c->getParamNormalized(5), k.lowAfter, 1e-7);
        EXPECT_NEAR(c->getParamNormalized(2), k.programAfter, 1e-12);
        ASSERT_EQ(inst.handler.restarts.size(), k.restarts);
        EXPECT_EQ(inst.handler.restarts.back(), kParamValuesChanged);
    }
    EXPECT_EQ(c->getParamNormalized(12), 1.0);
    // The processing side keeps its values: only the controller loaded programs.
    EXPECT_EQ(stateValue(inst.state(), "low"), "35");
    EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), "0");
}

// Blocks of a two-tone stereo signal through an instance, each block's
// changes given by `changes(block)`; the left output of all blocks.
template <typename Changes>
std::vector<float> renderTones(Instance& inst, int blocks, Changes&& changes) {
    const int32 frames = 256;
    std::vector<float> rendered;
    for (int b = 0; b < blocks; ++b) {
        changes(b, inst.in);
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        for (int32 i = 0; i < frames; ++i) {
            const float t = static_cast<float>(b * frames + i);
            l[static_cast<size_t>(i)] = 0.6f * std::sin(0.004f * t) + 0.2f * std::sin(0.11f * t);
            r[static_cast<size_t>(i)] = 0.5f * std::sin(0.005f * t + 1.0f);
        }
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        EXPECT_EQ(inst.process(ins, 2, outs, 2, frames), kResultOk);
        rendered.insert(rendered.end(), ol.begin(), ol.end());
    }
    return rendered;
}

void noChanges(int, ParameterChanges&) {}

TEST_F(Vst3Module, AHostProgramChangeSentToBothSidesChangesTheSound) {
    // Program 1 differs from the defaults in improve, low, punch, clean and
    // character: the reference gets those five as ordinary host values.
    Instance changed(module.factory), reference(module.factory), untouched(module.factory);
    for (Instance* i : {&changed, &reference, &untouched})
        i->start();
    const int changeBlock = 4;
    ASSERT_EQ(changed.controller->setParamNormalized(2, 0.25), kResultOk);
    const std::vector<float> a = renderTones(changed, 40, [&](int b, ParameterChanges& in) {
        if (b == changeBlock)
            in.add(2, 0, 0.25);
    });
    const std::vector<float> b = renderTones(reference, 40, [&](int block, ParameterChanges& in) {
        if (block != changeBlock)
            return;
        in.add(4, 0, 0.55);
        in.add(5, 0, 0.65);
        in.add(6, 0, 0.20);
        in.add(7, 0, 0.30);
        in.add(9, 0, 0.20);
    });
    const std::vector<float> c = renderTones(untouched, 40, noChanges);
    EXPECT_EQ(a, b);  // the same values, gliding the same way
    EXPECT_NE(a, c);
    EXPECT_NEAR(changed.controller->getParamNormalized(5), 0.65, 1e-7);

    // The saved state holds the program's values under the program it had.
    const std::vector<uint8_t> saved = changed.state();
    EXPECT_EQ(stateValue(saved, "low"), "65");
    EXPECT_EQ(stateValue(saved, "__dpf_program__"), "0");
    // Restored, it sounds as the program itself restored.
    Instance restored(module.factory), program1(module.factory);
    MemoryStream s1(saved), s2(stateOf({"__dpf_program__", "1"}));
    ASSERT_EQ(restored.component->setState(&s1), kResultOk);
    ASSERT_EQ(program1.component->setState(&s2), kResultOk);
    restored.start();
    program1.start();
    EXPECT_EQ(renderTones(restored, 8, noChanges), renderTones(program1, 8, noChanges));
}

TEST_F(Vst3Module, TheProcessingSideLoadsOnlyAProgramOtherThanItsLast) {
    // Hosts re-send every value, the program's too, after loading a project:
    // the program the processing side loaded or restored last is no change.
    const std::vector<uint8_t> program2Low80 =
        stateOf({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    const std::vector<uint8_t> program9Low80 =
        stateOf({"__dpf_program__", "9", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    struct Step {
        ParamID id;
        double value;
    };
    struct Case {
        const char* what;
        const std::vector<uint8_t>* restored;
        std::vector<Step> steps;  // one block each
        const char* low;
        const char* program;
    } cases[] = {
        {"the program of a fresh instance", nullptr, {{5, 0.8}, {2, 0.0}}, "80", "0"},
        {"the restored program", &program2Low80, {{2, 0.5}}, "80", "2"},
        {"the program shown for a restored 9", &program9Low80, {{2, 1.0}}, "80", "9"},
        {"another program", &program2Low80, {{2, 0.25}}, "65", "2"},
        {"the same program again", nullptr, {{2, 0.25}, {5, 0.8}, {2, 0.25}}, "80", "0"},
        {"values outside [0, 1]", &program2Low80, {{2, -0.5}, {2, 1.5}, {2, std::nan("")}}, "80", "2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Instance inst(module.factory);
        if (k.restored != nullptr) {
            MemoryStream s(*k.restored);
            ASSERT_EQ(inst.component->setState(&s), kResultOk);
        }
        inst.start();
        for (const Step& step : k.steps) {
            inst.in.add(step.id, 0, step.value);
            ASSERT_EQ(inst.processLevel(0.1f, 32), kResultOk);
        }
        const std::vector<uint8_t> saved = inst.state();
        EXPECT_EQ(stateValue(saved, "low"), k.low);
        EXPECT_EQ(stateValue(saved, "__dpf_program__"), k.program);
    }
}

// What the controller shows (the ten inputs) against what the processing
// side runs: its saved state holds them in index order after the program.
void expectSidesAgree(Instance& inst) {
    const std::vector<std::string> strings = plughost::stateStrings(inst.state());
    ASSERT_GE(strings.size(), 23u);
    for (ParamID i = 0; i < 10; ++i) {
        const ParamID id = i + 3;
        const double shown = inst.controller->normalizedParamToPlain(id, inst.controller->getParamNormalized(id));
        const double runs = std::strtod(strings[4 + 2 * i].c_str(), nullptr);
        EXPECT_NEAR(shown, runs, 1e-4) << strings[3 + 2 * i];
    }
}

TEST_F(Vst3Module, BothSidesFollowOneRuleForTheHostsProgramParameter) {
    // The program the host is shown is no change on either side; any other
    // loads on both, whichever side hears of it first.
    const std::vector<uint8_t> program3Low80 =
        stateOf({"__dpf_program__", "3", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    const std::vector<uint8_t> program9Low80 =
        stateOf({"__dpf_program__", "9", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    // One host action: 'r' restores both sides, 'e' is the user's edit of
    // low, 'c' and 'p' the program sent to the controller or the processor
    // first, then to the other.
    struct Step {
        char kind;
        double value;                       // the normalised value sent
        const std::vector<uint8_t>* state;  // for 'r'
        double low;                         // then on both sides
        double shownProgram;                // the controller's program parameter
        bool restart;                       // the controller asked the host to re-read its values
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* stored;  // the program entry of the processing side's state at the end
    } cases[] = {
        {"fresh",
         {{'c', 0.0, nullptr, 35, 0.0, false},
          {'p', 0.0, nullptr, 35, 0.0, false},
          {'p', 0.5, nullptr, 25, 0.5, true}},
         "0"},
        {"after edits",
         {{'e', 0.8, nullptr, 80, 0.0, false},
          {'c', 0.0, nullptr, 80, 0.0, false},
          {'c', 0.75, nullptr, 15, 0.75, true},
          {'e', 0.8, nullptr, 80, 0.75, false},
          {'p', 0.75, nullptr, 80, 0.75, false}},
         "0"},
        {"restored program 3",
         {{'r', 0.0, &program3Low80, 80, 0.75, false},
          {'c', 0.75, nullptr, 80, 0.75, false},
          {'p', 0.7, nullptr, 80, 0.75, false},    // 2.8 names program 3 too
          {'c', 0.625, nullptr, 80, 0.75, false},  // 2.5, halves away from zero
          {'p', 0.25, nullptr, 65, 0.25, true}},
         "3"},
        {"restored program 9, shown as the last",
         {{'r', 0.0, &program9Low80, 80, 1.0, false},
          {'p', 1.0, nullptr, 80, 1.0, false},
          {'c', 1.0, nullptr, 80, 1.0, false},
          {'c', 0.0, nullptr, 35, 0.0, true},
          {'p', 1.0, nullptr, 0, 1.0, true}},
         "9"},
        {"the same program twice",
         {{'c', 0.25, nullptr, 65, 0.25, true},
          {'p', 0.25, nullptr, 65, 0.25, false},
          {'e', 0.5, nullptr, 50, 0.25, false},
          {'c', 0.25, nullptr, 50, 0.25, false}},
         "0"},
        {"a restore after a host program change",
         {{'c', 0.5, nullptr, 25, 0.5, true},
          {'r', 0.0, &program3Low80, 80, 0.75, false},
          {'p', 0.5, nullptr, 25, 0.5, true}},
         "3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Instance inst(module.factory);
        inst.start();
        for (size_t s = 0; s < k.steps.size(); ++s) {
            const Step& step = k.steps[s];
            SCOPED_TRACE("step " + std::to_string(s));
            const size_t restarts = inst.handler.restarts.size();
            auto toController = [&](ParamID id) {
                EXPECT_EQ(inst.controller->setParamNormalized(id, step.value), kResultOk);
            };
            auto toProcessor = [&](ParamID id) {
                inst.in.add(id, 0, step.value);
                ASSERT_EQ(inst.processLevel(0.1f, 32), kResultOk);
            };
            switch (step.kind) {
            case 'r': {
                MemoryStream s1(*step.state), s2(*step.state);
                ASSERT_EQ(inst.component->setState(&s1), kResultOk);
                ASSERT_EQ(inst.controller->setComponentState(&s2), kResultOk);
                break;
            }
            case 'e':
                toController(5);
                toProcessor(5);
                break;
            case 'c':
                toController(2);
                toProcessor(2);
                break;
            case 'p':
                toProcessor(2);
                toController(2);
                break;
            }
            EXPECT_EQ(inst.handler.restarts.size(), restarts + (step.restart ? 1 : 0));
            EXPECT_NEAR(inst.controller->normalizedParamToPlain(5, inst.controller->getParamNormalized(5)), step.low,
                        1e-4);
            EXPECT_EQ(inst.controller->getParamNormalized(2), step.shownProgram);
            expectSidesAgree(inst);
        }
        EXPECT_EQ(stateValue(inst.state(), "__dpf_program__"), k.stored);
    }
}

}  // namespace
