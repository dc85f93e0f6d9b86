// The kit core's own rules, seen through a fake plug-in that records calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FakePlugin.hpp"
#include "PluginInstance.hpp"
#include "ScopedDenormals.hpp"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

using namespace DISTRHO;

namespace {

// Members initialise in declaration order, so instance is built first and its FakePlugin is the
// one last points at when fake binds to it. Swapping the two members would bind fake to a stale or
// null pointer.
struct Fixture : ::testing::Test {
    PluginInstance instance;
    FakePlugin& fake = *FakePlugin::last;
    // Clears the initialisation calls made while instance was built, so each test sees only its
    // own.
    void SetUp() override { fake.calls.clear(); }
};

// Keeps every call except those starting with "set ", since the prefix test rfind(..., 0) == 0
// only matches at position 0.
std::vector<std::string> withoutSets(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.rfind("set ", 0) != 0)
            out.push_back(c);
    return out;
}

}  // namespace

TEST(PluginInstanceInit, CallsInitOperationsInOrder) {
    PluginInstance instance;
    // Ports come first, inputs before outputs, then parameters, then program names, each in index
    // order.
    const std::vector<std::string> expected = {
        "initAudioPort in 0", "initAudioPort in 1", "initAudioPort out 0", "initAudioPort out 1",
        "initParameter 0",    "initParameter 1",    "initParameter 2",    "initProgramName 0",
        "initProgramName 1",
    };
    EXPECT_EQ(FakePlugin::last->calls, expected);
}

TEST(PluginInstanceInit, DefaultPortNamesAndStereoGroup) {
    PluginInstance instance;
    EXPECT_STREQ(instance.getAudioPort(true, 0).name, "Audio Input 1");
    EXPECT_STREQ(instance.getAudioPort(true, 1).symbol, "audio_in_2");
    EXPECT_STREQ(instance.getAudioPort(false, 1).name, "Audio Output 2");
    EXPECT_STREQ(instance.getAudioPort(false, 0).symbol, "audio_out_1");
    const PortGroup& group = instance.getPortGroup(instance.getAudioPort(true, 0).groupId);
    EXPECT_STREQ(group.name, "Stereo");
    EXPECT_STREQ(group.symbol, "dpf_stereo");
    EXPECT_EQ(kPortGroupStereo, 0xFFFFFFFDu);
}

TEST(PluginInstanceInit, CacheStartsAtDefaultsAndProgramsAreNamed) {
    PluginInstance instance;
    EXPECT_EQ(instance.getCachedValue(0), 0.0f);
    EXPECT_EQ(instance.getCachedValue(2), -90.0f);
    EXPECT_EQ(instance.getCurrentProgram(), 0u);
    EXPECT_STREQ(instance.getProgramName(1), "second");
    // A program index past the last one yields an empty name instead of failing.
    EXPECT_STREQ(instance.getProgramName(2), "");
    EXPECT_EQ(instance.findInputParameterBySymbol("toggle"), 1);
    EXPECT_EQ(instance.findInputParameterBySymbol("meter"), -1);  // outputs are skipped
    // The symbol match is case-sensitive.
    EXPECT_EQ(instance.findInputParameterBySymbol("Gain"), -1);
}

TEST_F(Fixture, SetParameterValueFillsCacheThenPlugin) {
    instance.setParameterValue(0, 25.0f);  // the fake does not clamp; the cache keeps what was passed
    EXPECT_EQ(instance.getCachedValue(0), 25.0f);
    EXPECT_EQ(fake.values[0], 25.0f);
    instance.setParameterValue(7, 1.0f);  // no such parameter
    // Index 7 left no call, and only the earlier set is recorded.
    EXPECT_EQ(fake.calls.size(), 1u);
    instance.setParameterValue(2, 5.0f);  // a host value for an output reaches the plug-in only
    EXPECT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(instance.getCachedValue(2), -90.0f);
    EXPECT_EQ(instance.getParameterValue(7), 0.0f);
}

struct NormCase {
    uint32 index;
    double normalised;
    float plain;
};

TEST_F(Fixture, NormalisedToPlain) {
    // The normalised value is clamped to 0..1 and mapped as min + n * (max - min), so 0.25 on gain
    // gives -10 + 0.25 * 20 = -5. A boolean becomes 1 only above 0.5, so exactly 0.5 gives 0.
    const NormCase cases[] = {
        {0, -0.5, -10.0f}, {0, 0.0, -10.0f}, {0, 0.25, -5.0f},  {0, 0.5, 0.0f},
        {0, 1.0, 10.0f},   {0, 7.0, 10.0f},  {1, 0.5, 0.0f},    {1, 0.5000001, 1.0f},
        {1, 0.2, 0.0f},    {1, 0.9, 1.0f},   {1, 1.0, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instance.normalisedToPlain(c.index, c.normalised), c.plain)
            << "index " << c.index << " n " << c.normalised;
    // Going back, 5 gives (5 + 10) / 20 = 0.75, and values out of range clamp to 0 or 1.
    EXPECT_DOUBLE_EQ(instance.plainToNormalised(0, 5.0), 0.75);
    EXPECT_EQ(instance.plainToNormalised(0, 50.0), 1.0);
    EXPECT_EQ(instance.plainToNormalised(0, -50.0), 0.0);
    EXPECT_EQ(instance.plainToNormalised(2, -90.0), 0.0);
}

TEST_F(Fixture, NormalisedHostValuesDropTinyMovesAndSameSideBooleans) {
    // Default gain 0 is normalised 0.5.
    EXPECT_FALSE(instance.setParameterNormalised(0, 0.5 + 0.9e-7));
    EXPECT_TRUE(instance.setParameterNormalised(0, 0.5 + 2e-7));
    EXPECT_TRUE(instance.setParameterNormalised(0, 0.75));
    EXPECT_EQ(fake.values[0], 5.0f);
    // A state restore that moved the cache is what later moves compare against.
    instance.setParameterValue(0, -10.0f);
    EXPECT_TRUE(instance.setParameterNormalised(0, 0.75));

    EXPECT_FALSE(instance.setParameterNormalised(1, 0.3));  // still off
    EXPECT_TRUE(instance.setParameterNormalised(1, 0.7));
    EXPECT_EQ(fake.values[1], 1.0f);
    EXPECT_FALSE(instance.setParameterNormalised(1, 0.99));  // still on
    EXPECT_TRUE(instance.setParameterNormalised(1, 0.0));
    EXPECT_EQ(fake.values[1], 0.0f);

    EXPECT_FALSE(instance.setParameterNormalised(2, 0.5));  // outputs never take host values
    EXPECT_FALSE(instance.setParameterNormalised(0, std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(Fixture, SampleRateChangesOnlyWhenItMoves) {
    // Only the relative change counts, and a change of base times 1e-17 adds no call.
    const double base = instance.getSampleRate();
    instance.setSampleRate(base);
    instance.setSampleRate(base + 1e-17 * base);  // below the threshold
    EXPECT_TRUE(fake.calls.empty());
    instance.setSampleRate(48000.0);
    instance.setSampleRate(48000.0);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0], "sampleRateChanged 48000");
    EXPECT_EQ(instance.getSampleRate(), 48000.0);
}

TEST_F(Fixture, ModuleActivationSequences) {
    // CLAP activate: rate, block size, then activate.
    instance.activateWith(96000.0, 256);
    EXPECT_EQ(withoutSets(fake.calls),
              (std::vector<std::string>{"sampleRateChanged 96000", "bufferSizeChanged 256", "activate"}));
    EXPECT_TRUE(instance.isActive());
    fake.calls.clear();

    // VST3 setupProcessing on an active object: deactivate around the change.
    instance.setupProcessing(44100.0, 256);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"deactivate", "sampleRateChanged 44100", "activate"}));
    fake.calls.clear();

    // Activation and deactivation are not repeated.
    instance.activate();
    instance.deactivate();
    instance.deactivate();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"deactivate"}));
    fake.calls.clear();

    // Inactive: setupProcessing only stores; processing activates on its own.
    instance.setupProcessing(44100.0, 512);
    instance.activateIfInactive();
    instance.activateIfInactive();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"bufferSizeChanged 512", "activate"}));
}

TEST_F(Fixture, RunFlushesDenormalsAndRestoresTheCallersMode) {
#if defined(__x86_64__)
    const unsigned before = _mm_getcsr();
    float in[4] = {}, out[4] = {};
    const float* ins[2] = {in, in};
    float* outs[2] = {out, out};
    instance.run(ins, outs, 4);
    EXPECT_EQ(fake.runFrames, 4u);
    // Inside run, both flush-to-zero and denormals-are-zero were set, and afterwards the caller's
    // register is back unchanged.
    EXPECT_EQ(fake.runMxcsr & (ScopedDenormals::kFlushToZero | ScopedDenormals::kDenormalsAreZero),
              ScopedDenormals::kFlushToZero | ScopedDenormals::kDenormalsAreZero);
    EXPECT_EQ(_mm_getcsr(), before);
    fake.runFrames = 99;
    instance.run(ins, outs, 0);  // no empty blocks reach the plug-in
    EXPECT_EQ(fake.runFrames, 99u);
#else
    GTEST_SKIP() << "no SSE control register on this target";
#endif
}

TEST_F(Fixture, OnlyOutputsThatMovedAreReportedAndMarked) {
    std::vector<std::pair<uint32, float>> reported;
    const auto collect = [&](uint32 i, float v) { reported.emplace_back(i, v); };

    instance.reportMovedOutputs(collect);  // still at its default
    EXPECT_TRUE(reported.empty());

    // Float spacing near 90 is about 7.6e-6, so the added 1e-7 vanishes and the value stays
    // exactly -90.
    fake.values[2] = -90.0f + 1.0e-7f;  // rounds back to -90: no move at all
    instance.reportMovedOutputs(collect);
    EXPECT_TRUE(reported.empty());

    fake.values[2] = -12.5f;
    fake.values[0] = 3.0f;  // inputs are never reported this way
    instance.reportMovedOutputs(collect);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], std::make_pair(2u, -12.5f));
    EXPECT_EQ(instance.getCachedValue(2), -12.5f);
    // Moving output 2 sets bit 2 of the editor marks, and taking the marks clears them.
    EXPECT_EQ(instance.takeEditorMarks(), uint64(1) << 2);
    EXPECT_EQ(instance.takeEditorMarks(), 0u);

    reported.clear();
    fake.values[2] = 0.0f;
    // The move from -12.5 to 0 is the first of the two reports counted below. The step to the
    // threshold is the second, and the extra 5e-8 after it is too small to count.
    instance.reportMovedOutputs(collect);
    fake.values[2] = 1.1920929e-7f;  // exactly the threshold counts as a move
    instance.reportMovedOutputs(collect);
    fake.values[2] = 1.1920929e-7f + 5e-8f;
    instance.reportMovedOutputs(collect);
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(Fixture, QueuedEditsReachThePluginOnlyWhenApplied) {
    // Queued edits are held until applied, and they are then sent in the order they were queued.
    EXPECT_TRUE(instance.queueEdit(0, 4.0f));
    EXPECT_TRUE(instance.queueEdit(1, 1.0f));
    EXPECT_FALSE(instance.queueEdit(2, 1.0f));  // outputs take no edits
    EXPECT_TRUE(fake.calls.empty());
    instance.applyQueuedEdits();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set 0 4", "set 1 1"}));
    fake.calls.clear();
    // Applying empties the queue, so a second apply sends nothing.
    instance.applyQueuedEdits();
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Fixture, ProgramsLoadOnlyWhenTheyExist) {
    instance.loadProgram(1);
    // Index 2 does not exist, so it is ignored without a call.
    instance.loadProgram(2);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"loadProgram 1"}));
    EXPECT_EQ(instance.getCurrentProgram(), 0u);  // loading is not what sets the current program
}
