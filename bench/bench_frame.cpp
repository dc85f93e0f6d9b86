// One whole editor frame, drawn offscreen through the kit's bridge, at the
// default size and at scale 2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "OffscreenWindow.hpp"
#include "QuorbelUI.hpp"
#include "UIBridge.hpp"

namespace {

using namespace DISTRHO;

// BenchSource answers the bridge with fixed values, so every measured frame draws the same
// content, with no program change and no editor marks to pick up.
class BenchSource final : public UIBridgeSource {
public:
    uint32 getParameterCount() const noexcept override { return kParameterCount; }
    bool isParameterInput(uint32 index) const noexcept override { return index < kInputParameterCount; }
    float getCachedValue(uint32 index) const noexcept override
    {
        // Meters mid-scale, so the bars have length.
        if (index == kInPeak || index == kOutPeak)
            return -20.0f;
        if (index == kPeakGr || index == kLowGr)
            return 6.0f;
        // Indices past the parameter table answer 0 instead of reading past kParameterTable.
        return index < kParameterCount ? kParameterTable[index].def : 0.0f;
    }
    uint32 getCurrentProgram() const noexcept override { return 0; }
    uint64 takeEditorMarks() noexcept override { return 0; }
    bool takeProgramMark() noexcept override { return false; }
};

// BenchSink drops every edit; the timed loop only exposes the window, so nothing comes through
// here.
class BenchSink final : public UIBridgeSink {
public:
    void editParameter(uint32, bool) override {}
    void setParameterValue(uint32, float) override {}
};

void BM_EditorFrame(benchmark::State& state)
{
    // Removed before the bridge is made, so a scale set in the shell does not change the size
    // being measured.
    unsetenv("DPF_SCALE_FACTOR");
    BenchSource source;
    BenchSink sink;
    std::unique_ptr<KitPlatform::OffscreenWindow> owned(new KitPlatform::OffscreenWindow(1.0));
    // Kept before ownership moves into the bridge; after the move `owned` is empty, so this is the
    // only handle for exposing and reading frames, valid while `bridge` lives.
    KitPlatform::OffscreenWindow* const window = owned.get();
    UIBridge::Options options;
    // Percent to a factor: Arg(200) gives 2.0.
    options.hostScale = static_cast<double>(state.range(0)) / 100.0;
    auto bridge = UIBridge::create(source, sink, std::move(owned), options);
    if (!bridge) {
        state.SkipWithError("the editor could not be made");
        return;
    }
    for (auto _ : state) {
        window->expose();
        benchmark::DoNotOptimize(window->getFrame().data());
    }
    // The label records the frame size each scale produced, so the 100 and 200 runs can be
    // compared by pixels.
    state.SetLabel(std::to_string(window->getFrameWidth()) + "x" + std::to_string(window->getFrameHeight()));
}

// Argument: scale factor in percent.
BENCHMARK(BM_EditorFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
