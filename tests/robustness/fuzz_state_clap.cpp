// The CLAP module's state load through clap.state, with the input delivered
// in varied reads, failing or ending early, before or after activation.
// After each load a block must come out finite, every value must read as a
// number, and the saved state must be well-formed and restore to itself.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ModuleDrivers.hpp"

using namespace robust;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptedStream stream = ScriptedStream::fromFuzzInput(data, size);
    ClapInstance instance;
    if (!instance.ok())
        fail("no CLAP instance");
    const bool activeFirst = (stream.options & 1) != 0;
    if (activeFirst && !instance.start(48000.0, StereoBlock::kFrames))
        fail("activation refused");
    instance.load(stream);  // any result is a result
    if (!activeFirst && !instance.start(44100.0, StereoBlock::kFrames))
        fail("activation refused after a load");

    StereoBlock block;
    if (instance.process(block) != CLAP_PROCESS_CONTINUE || !block.outputIsFinite())
        fail("a block after the load is not finite");
    for (clap_id id = 0; id < 14; ++id) {
        double value = 0.0;
        if (!instance.params->get_value(instance.plugin, id, &value) || !std::isfinite(value))
            fail("a parameter value after the load", std::to_string(id));
    }

    std::vector<uint8_t> saved, again;
    std::string why;
    if (!instance.save(saved) || !isWellFormedState(saved, why))
        fail("the saved state", why);
    ScriptedStream replay;
    replay.bytes = saved;
    if (!instance.load(replay) || !instance.save(again) || again != saved)
        fail("the saved state does not restore to itself");
    return 0;
}
