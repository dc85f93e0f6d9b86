// The VST3 module's processing through its real entry points: sample
// sizes, missing channels, and what the processing side reports of a
// restored state.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Vst3TestHost.hpp"

using namespace vst3test;

namespace {

TEST_F(Vst3Module, SixtyFourBitProcessingIsRefused) {
    Instance inst(module.factory);
    ProcessSetup setup{kRealtime, kSample64, 256, 48000.0};
    EXPECT_NE(inst.processor->setupProcessing(setup), kResultOk);
    inst.start();
    std::vector<double> l(64, 0.5), r(64, 0.5), ol(64, 7.0), orr(64, 7.0);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {ol.data(), orr.data()};
    EXPECT_NE(inst.process(reinterpret_cast<float**>(ins), 2, reinterpret_cast<float**>(outs), 2, 64, kSample64),
              kResultOk);
    EXPECT_EQ(ol, std::vector<double>(64, 7.0));
}

TEST_F(Vst3Module, MissingChannelsAreReadAsSilenceAndWrittenNowhere) {
    const int32 frames = 128;
    std::vector<float> left(frames), zeros(frames, 0.0f);
    for (int32 i = 0; i < frames; ++i)
        left[static_cast<size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));

    // Reference: the host supplies every channel, the missing ones as zeros.
    Instance ref(module.factory);
    ref.start();
    std::vector<float> refL(frames), refR(frames);
    {
        std::vector<float> inR = zeros;
        float* ins[2] = {left.data(), inR.data()};
        float* outs[2] = {refL.data(), refR.data()};
        ASSERT_EQ(ref.process(ins, 2, outs, 2, frames), kResultOk);
    }

    enum Layout { NullRightPointer, OneInputChannel, NullRightOutput, OneOutputChannel };
    for (Layout layout : {NullRightPointer, OneInputChannel, NullRightOutput, OneOutputChannel}) {
        SCOPED_TRACE(layout);
        Instance inst(module.factory);
        inst.start();
        std::vector<float> inR = zeros;
        std::vector<float> outL(frames, 9.0f), outR(frames, 9.0f);
        float* ins[2] = {left.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        int32 inChannels = 2, outChannels = 2;
        if (layout == NullRightPointer)
            ins[1] = nullptr;
        if (layout == OneInputChannel)
            inChannels = 1;
        if (layout == NullRightOutput)
            outs[1] = nullptr;
        if (layout == OneOutputChannel)
            outChannels = 1;
        ASSERT_EQ(inst.process(ins, inChannels, outs, outChannels, frames), kResultOk);
        EXPECT_EQ(outL, refL);
        if (layout == NullRightOutput || layout == OneOutputChannel)
            EXPECT_EQ(outR, std::vector<float>(frames, 9.0f));
        else
            EXPECT_EQ(outR, refR);
    }

    // No buffers at all on the input side: silence in, and the block runs.
    Instance bare(module.factory);
    bare.start();
    std::vector<float> outL(frames, 9.0f), outR(frames, 9.0f);
    float* outs[2] = {outL.data(), outR.data()};
    ASSERT_EQ(bare.process(nullptr, 0, outs, 2, frames), kResultOk);
    EXPECT_EQ(outL, zeros);
}

// The processing side tells the host (and so the controller) what a
// restored state changed: each restored parameter once, in the next block.
TEST_F(Vst3Module, ARestoredStateIsReportedToTheHostOnce) {
    Instance inst(module.factory);
    inst.start();
    ASSERT_EQ(inst.processLevel(0.0f, 64), kResultOk);  // the meters' first reports
    MemoryStream s(stateOf({"__dpf_parameters_begin__", "low", "80", "bypass", "1", "__dpf_parameters_end__"}));
    ASSERT_EQ(inst.component->setState(&s), kResultOk);
    ASSERT_EQ(inst.processLevel(0.0f, 64), kResultOk);
    EXPECT_NEAR(inst.reported(5), 0.8, 1e-7);
    EXPECT_EQ(inst.reported(12), 1.0);
    EXPECT_EQ(inst.reported(4), -1.0);
    ASSERT_EQ(inst.processLevel(0.0f, 64), kResultOk);
    EXPECT_EQ(inst.reported(5), -1.0);
}

}  // namespace
