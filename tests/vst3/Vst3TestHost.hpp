// The host of the VST3 module tests: the built bundle's module loaded as a
// host does, through GetPluginFactory and the module entry and exit only
// (InitDll and ExitDll on Windows, ModuleEntry and ModuleExit elsewhere),
// and one plug-in instance driven through the interfaces they lead to.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ModuleLibrary.hpp"
#include "StateBytes.hpp"
#include "StateText.hpp"
#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"
#include "Vst3PluginPair.hpp"

namespace vst3test {

using namespace vst3;
using plughost::stateValue;
using testsupport::stateOf;

inline std::string fromUtf16(const char16_t* s) {
    std::string out;
    for (; *s != 0; ++s)
        out += static_cast<char>(*s);
    return out;
}

inline std::vector<uint8_t> bytesOf(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
        unsigned v = 0;
        std::sscanf(hex + i, "%2x", &v);
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// A module file loaded, entered and exited as the SDK host does.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
        std::string error;
        if (!fLibrary.open(path, error))
            return;
        getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*)()>(fLibrary.symbol("GetPluginFactory"));
#if QR_VST3_WINDOWS
        fInit = reinterpret_cast<bool (*)()>(fLibrary.symbol("InitDll"));
        fExit = reinterpret_cast<bool (*)()>(fLibrary.symbol("ExitDll"));
        const bool haveEntries = fInit != nullptr && fExit != nullptr;
#else
        fEntry = reinterpret_cast<bool (*)(void*)>(fLibrary.symbol("ModuleEntry"));
        fExit = reinterpret_cast<bool (*)()>(fLibrary.symbol("ModuleExit"));
        const bool haveEntries = fEntry != nullptr && fExit != nullptr;
#endif
        if (getFactory == nullptr || !haveEntries || !entry())
            return;
        fEntered = true;
        factory = getFactory();
        testsupport::watchModuleAllocations(fLibrary.handle());
    }
    ~LoadedModule() {
        if (factory != nullptr)
            factory->release();
        if (fEntered)
            exit();
    }
    bool ok() const { return factory != nullptr; }

    // The platform's module entry and exit.
    bool entry() {
#if QR_VST3_WINDOWS
        return fInit();
#else
        return fEntry(fLibrary.handle());
#endif
    }
    bool exit() { return fExit(); }

    IPluginFactory*(PLUGIN_API* getFactory)() = nullptr;
    IPluginFactory* factory = nullptr;

private:
    plughost::ModuleLibrary fLibrary;
#if QR_VST3_WINDOWS
    bool (*fInit)() = nullptr;
#else
    bool (*fEntry)(void*) = nullptr;
#endif
    bool (*fExit)() = nullptr;
    bool fEntered = false;
};

// Words 'DPF ', role, 'Qrb1', 'Qrbl', each least significant byte first.
const char* const kProcessorCidHex = "2046504473616C63316272516C627251";
const char* const kControllerCidHex = "204650446C727463316272516C627251";

// One plug-in instance as a host drives it: both objects, connected, the
// component's state handed to the controller; processing stopped and the
// pair closed with the object.
class Instance : public PluginPair {
public:
    explicit Instance(IPluginFactory* factory) {
        std::string error;
        EXPECT_TRUE(open(factory, error)) << error;
    }
    ~Instance() {
        if (processor != nullptr) {
            processor->setProcessing(0);
            component->setActive(0);
        }
    }

    void start(int32 maxBlock = 256, double rate = 48000.0) {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        component->activateBus(kAudio, kInput, 0, 1);
        component->activateBus(kAudio, kOutput, 0, 1);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }

    // One block through process with the given buffers; the changes in
    // `in` are sent, what the module reports lands in `out`.
    tresult process(float** inputs, int32 inChannels, float** outputs, int32 outChannels, int32 frames,
                    int32 sampleSize = kSample32) {
        OneBusBlock block(inputs, inChannels, outputs, outChannels, frames, &in, &out, sampleSize);
        out.clear();
        const tresult r = processor->process(block.data);
        in.clear();
        return r;
    }

    // A stereo block of a constant level in, the outputs in outL/outR.
    tresult processLevel(float level, int32 frames) {
        inL.assign(static_cast<size_t>(frames), level);
        inR.assign(static_cast<size_t>(frames), level);
        outL.assign(static_cast<size_t>(frames), 0.0f);
        outR.assign(static_cast<size_t>(frames), 0.0f);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        return process(ins, 2, outs, 2, frames);
    }

    std::vector<uint8_t> state() {
        MemoryStream s;
        EXPECT_EQ(component->getState(&s), kResultOk);
        return s.bytes();
    }

    // The last normalised value the block reported for a parameter id, or -1.
    double reported(ParamID id) {
        for (int32 q = 0; q < out.getParameterCount(); ++q) {
            IParamValueQueue* queue = out.getParameterData(q);
            if (queue->getParameterId() != id)
                continue;
            int32 offset = 0;
            ParamValue v = -1.0;
            queue->getPoint(queue->getPointCount() - 1, offset, v);
            return v;
        }
        return -1.0;
    }

    ParameterChanges in;
    ParameterChanges out;
    std::vector<float> inL, inR, outL, outR;
};

class Vst3Module : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.ok()) << "cannot load " << QR_VST3_MODULE; }
    LoadedModule module{QR_VST3_MODULE};
};

}  // namespace vst3test
