// The bridge on a real plug-in instance: what the kit's cache and marks hold
// reaches the editor, meters after a processed block included.
#include <gtest/gtest.h>

#include <vector>

#include "EditorHarness.hpp"
#include "PluginInstance.hpp"
#include "PluginInstanceUISource.hpp"

using namespace uitest;

namespace {

TEST(UiInstance, OpeningAndExchangeReadTheKitsCacheAndMarks)
{
    PluginInstance instance;
    instance.setCurrentProgram(3);
    instance.loadProgram(3);
    instance.refreshCacheFromPlugin();
    instance.setParameterValue(kMix, 60.0f);

    PluginInstanceUISource source(instance);
    std::vector<Event> log;
    RecordingSink sink(log);
    std::unique_ptr<KitPlatform::OffscreenWindow> owned(new KitPlatform::OffscreenWindow);
    KitPlatform::OffscreenWindow* const window = owned.get();
    auto bridge = UIBridge::create(source, sink, std::move(owned), UIBridge::Options{});
    ASSERT_TRUE(bridge);
    QuorbelUI& ui = *static_cast<QuorbelUI*>(bridge->getUI());
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(ui), 3u);
    EXPECT_EQ(QuorbelUITestAccess::values(ui)[kImprove], kPresetValues[3][kImprove]);
    EXPECT_EQ(QuorbelUITestAccess::values(ui)[kMix], 60.0f);
    window->paintIfPending();

    // A loud block moves the input meter; the kit reports and marks it.
    instance.activateWith(48000.0, 256);
    std::vector<float> left(256, 0.5f), right(256, -0.5f), outL(256), outR(256);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    instance.run(inputs, outputs, 256);
    instance.reportMovedOutputs([](uint32, float) {});
    const float meter = instance.getCachedValue(kInPeak);
    ASSERT_GT(meter, -90.0f);

    const uint32 frames = bridge->getFramesDrawn();
    window->advanceTime(16);
    EXPECT_EQ(QuorbelUITestAccess::values(ui)[kInPeak], meter);
    EXPECT_EQ(bridge->getFramesDrawn(), frames + 1);

    // A program mark (a host program change) reaches programLoaded.
    instance.setCurrentProgram(1);
    instance.markProgramForEditor();
    window->advanceTime(16);
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(ui), 1u);
}

}  // namespace
