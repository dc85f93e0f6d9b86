// What both modules must do alike, written once and run through each
// module's real entries: meter reports, allocation while processing, the
// saved state and its restore, and blocks of any size. A divergence between
// the formats fails the test in one of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ModuleAdapters.hpp"
#include "StateBytes.hpp"
#include "StateText.hpp"

using namespace formats;
using namespace DISTRHO;

namespace {

// Both modules' allocations reach the counter, wherever they come from.
const bool kWatching = [] {
    testsupport::watchModuleAllocations(robust::clapModuleHandle());
    testsupport::watchModuleAllocations(robust::vst3ModuleHandle());
    return true;
}();

// A stereo signal and room for what comes out.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames, float level = 0.0f) : left(frames, level), right(frames, level) {}
};

// Two detuned sines with a little noise.
Stereo testSignal(size_t frames) {
    Stereo s(frames);
    uint32_t noise = 1;
    for (size_t i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
        s.left[i] = 0.5f * (std::sin(0.013f * static_cast<float>(i)) * 0.8f + 0.2f * n);
        s.right[i] = 0.5f * (std::sin(0.021f * static_cast<float>(i) + 1.0f) * 0.8f - 0.2f * n);
    }
    return s;
}

// One block of frames from `at` on.
template <typename Format>
bool processAt(Format& module, Stereo& in, Stereo& out, size_t at, uint32_t frames) {
    float* ins[2] = {&in.left[at], &in.right[at]};
    float* outs[2] = {&out.left[at], &out.right[at]};
    return module.process(ins, outs, frames);
}

// The whole signal in blocks of `block` frames, the values already set
// going with the first.
template <typename Format>
Stereo render(Format& module, Stereo in, uint32_t block) {
    Stereo out(in.left.size());
    for (size_t at = 0; at < in.left.size(); at += block) {
        const size_t left = in.left.size() - at;
        EXPECT_TRUE(processAt(module, in, out, at, static_cast<uint32_t>(left < block ? left : block)));
    }
    return out;
}

std::vector<double> valuesOf(const std::vector<Report>& reports, uint32_t index) {
    std::vector<double> values;
    for (const Report& r : reports)
        if (r.index == index)
            values.push_back(r.value);
    return values;
}

template <typename Format>
class SharedBehaviour : public ::testing::Test {};
TYPED_TEST_SUITE(SharedBehaviour, Formats, FormatName);

TYPED_TEST(SharedBehaviour, MetersAreReportedOncePerChange) {
    TypeParam module;
    module.start(48000.0, 256);
    Stereo silence(256), loud(256, 0.25f), out(256);
    loud.left[17] = loud.right[17] = -0.5f;  // a peak of exactly 0.5
    const double floor = -90.0;              // the peaks' floor reads a hair above it
    const double halfScale = 20.0 * std::log10(0.5);

    // Silence after set-up: both peaks leave their initial -90 for the
    // floor, each reported once; the reductions stay at 0. An identical
    // block reports nothing.
    ASSERT_TRUE(processAt(module, silence, out, 0, 256));
    std::vector<Report> reports = module.reports();
    ASSERT_EQ(reports.size(), 2u);
    for (const uint32_t meter : {kInPeak, kOutPeak}) {
        ASSERT_EQ(valuesOf(reports, meter).size(), 1u) << meter;
        EXPECT_NEAR(valuesOf(reports, meter)[0], floor, 1e-4) << meter;
    }
    ASSERT_TRUE(processAt(module, silence, out, 0, 256));
    EXPECT_TRUE(module.reports().empty());

    // The input peak in dB, once, at the block's start, and what the host
    // reads afterwards; only meters are reported.
    ASSERT_TRUE(processAt(module, loud, out, 0, 256));
    reports = module.reports();
    for (const Report& r : reports) {
        EXPECT_GE(r.index, kInPeak);
        EXPECT_LE(r.index, kLowGr);
        EXPECT_EQ(r.offset, 0u);
    }
    const std::vector<double> inPeak = valuesOf(reports, kInPeak);
    ASSERT_EQ(inPeak.size(), 1u);
    EXPECT_NEAR(inPeak[0], halfScale, 1e-4);
    EXPECT_EQ(valuesOf(reports, kOutPeak).size(), 1u);
    EXPECT_EQ(module.value(kInPeak), inPeak[0]);

    // The same peak again is no change; back to silence, the floor once.
    ASSERT_TRUE(processAt(module, loud, out, 0, 256));
    EXPECT_TRUE(valuesOf(module.reports(), kInPeak).empty());
    ASSERT_TRUE(processAt(module, silence, out, 0, 256));
    ASSERT_EQ(valuesOf(module.reports(), kInPeak).size(), 1u);
    EXPECT_NEAR(valuesOf(module.reports(), kInPeak)[0], floor, 1e-4);
    ASSERT_TRUE(processAt(module, silence, out, 0, 256));
    EXPECT_TRUE(valuesOf(module.reports(), kInPeak).empty());  // (the chain's tail may still move the others)
}

TYPED_TEST(SharedBehaviour, ProcessingAllocatesNothing) {
    // The counter sees the module's allocations: making an instance allocates.
    testsupport::armAllocationCounter();
    { TypeParam probe; }
    ASSERT_GT(testsupport::disarmAllocationCounter(), 0u);

    TypeParam module;
    module.start(48000.0, 512);
    Stereo in(512), out(512);
    for (size_t i = 0; i < 512; ++i) {
        in.left[i] = 0.9f * std::sin(0.02f * static_cast<float>(i));
        in.right[i] = -in.left[i];
    }
    float* ins[2] = {in.left.data(), in.right.data()};
    float* missing[2] = {in.left.data(), nullptr};
    float* outs[2] = {out.left.data(), out.right.data()};
    testsupport::armAllocationCounter();
    for (int block = 0; block < 50; ++block) {
        // Values in and beyond the block, gliding and switching, and a block
        // with a channel missing now and then (which a module may refuse).
        module.set(kImprove, 0.5 * block);
        module.set(kLow, 80.0, 3);
        module.set(kOutput, -12.0, 0);
        module.set(kOutput, -3.0, 300);
        module.set(kBypass, block % 2 == 0 ? 1.0 : 0.0, 10);
        module.set(kMix, 50.0, 20);
        module.process(block % 3 == 0 ? missing : ins, outs, 512);
    }
    EXPECT_EQ(testsupport::disarmAllocationCounter(), 0u);
    EXPECT_EQ(module.value(kMix), 50.0);
}

TYPED_TEST(SharedBehaviour, TheDefaultStateIs164BytesInStreamsOfAnyChunk) {
    TypeParam module;
    for (const size_t chunk : {kWhole, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(chunk);
        const std::vector<uint8_t> saved = module.save(chunk);
        EXPECT_EQ(saved.size(), 164u);
        EXPECT_EQ(saved, testsupport::defaultState());
    }
}

TYPED_TEST(SharedBehaviour, AStateRoundTripsBitForBitIntoAFreshInstance) {
    TypeParam first;
    first.start(48000.0, 256);
    first.set(kMix, 33.3);
    first.set(kLow, 80.0);
    first.set(kInput, -7.25);
    first.set(kBypass, 1.0);
    Stereo silence(8);
    ASSERT_TRUE(processAt(first, silence, silence, 0, 8));
    const std::vector<uint8_t> saved = first.save();
    EXPECT_EQ(plughost::stateValue(saved, "mix"), "33.2999992371");  // the nearest float
    EXPECT_EQ(plughost::stateValue(saved, "input"), "-7.25");

    // Strings straddle the host's reads.
    for (const size_t chunk : {size_t{1}, size_t{5}, size_t{7}}) {
        SCOPED_TRACE(chunk);
        TypeParam second;
        ASSERT_TRUE(second.load(saved, chunk));
        EXPECT_EQ(second.save(), saved);
        for (uint32_t i = 0; i < kInputParameterCount; ++i)
            EXPECT_NEAR(second.value(i), first.value(i), TypeParam::valueTolerance(i)) << kParameterTable[i].symbol;
    }
}

TYPED_TEST(SharedBehaviour, ARestoredStateLoadsItsProgramThenItsValues) {
    struct Value {
        uint32_t index;
        double value;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> state;
        uint32_t program;             // whose values the others take
        std::vector<Value> restored;  // the state's own values
        const char* savedProgram;     // the program entry of the next save
    };
    const Case cases[] = {
        {"a program, then a value", testsupport::stateText(2, {{"low", "80"}}), 2, {{kLow, 80.0}}, "2"},
        {"a program alone", testsupport::stateOf({"__dpf_program__", "3"}), 3, {}, "3"},
        {"a program beyond the list", testsupport::stateText(9, {{"mix", "12.5"}}), 0, {{kMix, 12.5}}, "9"},
        {"values alone",
         testsupport::stateOf({"__dpf_parameters_begin__", "input", "-3", "bypass", "1", "__dpf_parameters_end__"}),
         0,
         {{kInput, -3.0}, {kBypass, 1.0}},
         "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TypeParam module;
        ASSERT_TRUE(module.load(c.state));
        for (uint32_t i = 0; i < kInputParameterCount; ++i) {
            double expected = kPresetValues[c.program][i];
            for (const Value& v : c.restored)
                if (v.index == i)
                    expected = v.value;
            EXPECT_NEAR(module.value(i), expected, TypeParam::valueTolerance(i)) << kParameterTable[i].symbol;
        }
        const std::vector<std::string> saved = plughost::stateStrings(module.save());
        ASSERT_GE(saved.size(), 2u);
        EXPECT_EQ(saved[0], "__dpf_program__");
        EXPECT_EQ(saved[1], c.savedProgram);
    }
}

// Block sizes of every kind, odd ones and one sample included, with values
// that glide from the first block on: the same samples as blocks of 256.
TYPED_TEST(SharedBehaviour, BlocksOfAnySizeSoundAlike) {
    const Stereo in = testSignal(4801);
    auto run = [&in](uint32_t block) {
        TypeParam module;
        module.start(48000.0, 4096);
        module.set(kPunch, 70.0);
        module.set(kOutput, -3.0);
        return render(module, in, block);
    };
    const Stereo reference = run(256);
    EXPECT_NE(reference.left, in.left);
    for (const uint32_t block : {1u, 7u, 31u, 333u, 4096u}) {
        SCOPED_TRACE(block);
        const Stereo out = run(block);
        EXPECT_EQ(out.left, reference.left);
        EXPECT_EQ(out.right, reference.right);
    }
}

// The two modules side by side: the same signal and values give the same
// samples, bit for bit.
template <typename Format>
Stereo renderWithValues(const Stereo& in) {
    Format module;
    module.start(48000.0, 512);
    module.set(kLow, 80.0);
    module.set(kMix, 33.3);
    module.set(kCharacter, 60.0);
    return render(module, in, 333);
}

TEST(BothFormats, RenderTheSameSamples) {
    const Stereo in = testSignal(4801);
    const Stereo clap = renderWithValues<Clap>(in);
    const Stereo vst3 = renderWithValues<Vst3>(in);
    EXPECT_NE(clap.left, in.left);
    EXPECT_EQ(clap.left, vst3.left);
    EXPECT_EQ(clap.right, vst3.right);
}

}  // namespace
