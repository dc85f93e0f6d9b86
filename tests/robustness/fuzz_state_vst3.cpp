// The VST3 module's state load: the same bytes to the component's setState
// and the controller's setComponentState, as hosts send them, delivered in
// varied reads, failing or ending early, before or after activation. After
// each load a block must come out finite, the controller's values must be
// normalised numbers, and the component's saved state must be well-formed
// and restore to itself.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ModuleDrivers.hpp"

using namespace robust;
using namespace vst3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptedStream stream = ScriptedStream::fromFuzzInput(data, size);
    Vst3Instance instance;
    if (!instance.ok())
        fail("no VST3 instance");
    const bool activeFirst = (stream.options & 1) != 0;
    if (activeFirst && !instance.start(static_cast<int32>(StereoBlock::kFrames), 48000.0))
        fail("activation refused");
    instance.setState(stream);
    stream.rewind();
    instance.setComponentState(stream);
    if (!activeFirst && !instance.start(static_cast<int32>(StereoBlock::kFrames), 44100.0))
        fail("activation refused after a load");

    StereoBlock block;
    if (instance.process(block) != kResultOk || !block.outputIsFinite())
        fail("a block after the load is not finite");
    for (ParamID id = 2; id < 17; ++id) {
        const ParamValue n = instance.controller->getParamNormalized(id);
        if (!(n >= 0.0 && n <= 1.0))
            fail("a controller value after the load", std::to_string(id));
    }

    std::vector<uint8_t> saved, again;
    std::string why;
    if (instance.getState(saved) != kResultOk || !isWellFormedState(saved, why))
        fail("the saved state", why);
    ScriptedStream replay;
    replay.bytes = saved;
    if (instance.setState(replay) != kResultOk || instance.getState(again) != kResultOk || again != saved)
        fail("the saved state does not restore to itself");
    return 0;
}
