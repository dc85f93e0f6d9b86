// The VST3 module's audio-module object: buses, processing, the host's
// parameter changes and the program parameter on the processing side, and
// the saved state, mapped onto the kit's PluginInstance.
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "PluginInstance.hpp"
#include "State.hpp"
#include "Vst3Abi.hpp"
#include "Vst3Com.hpp"
#include "Vst3Module.hpp"
#include "Vst3StateStream.hpp"
#include "Vst3Text.hpp"

using DISTRHO::PluginInstance;
using namespace vst3;
using namespace vst3::wrapper;

namespace {

class Component final
    : public RefCounted<Component, IComponent, IAudioProcessor, IProcessContextRequirements, ConnectionPoint>,
      private DISTRHO::StateReadListener {
public:
    Component() : fInstance(new PluginInstance) { sizeScratch(fInstance->getBufferSize()); }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override { return fHostContext.initialize(context); }
    tresult PLUGIN_API terminate() override {
        dropPeer();
        fHostContext.drop();
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override {
        if (classId == nullptr || gModule == nullptr)
            return kResultFalse;
        std::memcpy(classId, gModule->controllerCid.bytes, 16);
        return kResultTrue;
    }
    tresult PLUGIN_API setIoMode(IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
        if (type != kAudio || (dir != kInput && dir != kOutput))
            return 0;
        return fInstance->getAudioPortCount(dir == kInput) > 0 ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0 || getBusCount(type, dir) == 0)
            return kInvalidArgument;
        std::memset(&bus, 0, sizeof(bus));
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = static_cast<int32>(fInstance->getAudioPortCount(dir == kInput));
        copyText16(bus.name, 128, dir == kInput ? "Audio Input" : "Audio Output");
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override {
        if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0)
            return kInvalidArgument;
        fBusActive[dir] = state != 0;
        return kResultOk;
    }
    tresult PLUGIN_API setActive(TBool state) override {
        if (state != 0)
            fInstance->activate();
        else
            fInstance->deactivate();
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* state) override {
        try {
            DISTRHO::StateReadPolicy policy;
            policy.markForHost = true;
            bool complete = false;
            return readStateFromStream(*fInstance, state, policy, this, complete);
        } catch (...) {
            return kInternalError;
        }
    }
    tresult PLUGIN_API getState(IBStream* state) override {
        try {
            return writeStateToStream(*fInstance, state);
        } catch (...) {
            return kInternalError;
        }
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override {
        // Stereo in, stereo out is the only layout; anything else keeps it.
        if (numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr && inputs[0] == kStereo &&
            outputs[0] == kStereo)
            return kResultTrue;
        return kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
        if ((dir != kInput && dir != kOutput) || index != 0)
            return kInvalidArgument;
        arr = kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override {
        return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        try {
            if (setup.symbolicSampleSize != kSample32)
                return kInvalidArgument;
            const uint32 maxBlock = setup.maxSamplesPerBlock > 0 ? static_cast<uint32>(setup.maxSamplesPerBlock) : 0;
            sizeScratch(maxBlock);
            fInstance->setupProcessing(setup.sampleRate, maxBlock);
            return kResultOk;
        } catch (...) {
            return kOutOfMemory;
        }
    }
    tresult PLUGIN_API setProcessing(TBool state) override {
        if (state != 0)
            fInstance->activateIfInactive();
        else
            fInstance->deactivate();
        return kResultOk;
    }
    tresult PLUGIN_API process(ProcessData& data) override {
        try {
            return processBlock(data);
        } catch (...) {
            return kInternalError;
        }
    }
    uint32 PLUGIN_API getTailSamples() override { return kNoTail; }

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

private:
    friend RefCounted;
    ~Component() { terminate(); }

    void sizeScratch(uint32 frames) {
        fZeros.assign(frames, 0.0f);
        fDiscard.assign(frames, 0.0f);
    }

    // The point of a queue that this pass applies: the change at the block's
    // first sample (before run) or the last point timed later (after run).
    static bool pointOfPass(IParamValueQueue* queue, bool atStart, ParamValue& value) noexcept {
        const int32 points = queue->getPointCount();
        if (points <= 0)
            return false;
        int32 offset = 0;
        if (atStart)
            return queue->getPoint(0, offset, value) == kResultOk && offset <= 0;
        return queue->getPoint(points - 1, offset, value) == kResultOk && offset > 0;
    }

    // Applies the block's program change, then each input parameter's
    // change, so that values sent with a program in one block win over it.
    void applyChanges(IParameterChanges* changes, bool atStart) noexcept {
        if (changes == nullptr)
            return;
        const int32 count = changes->getParameterCount();
        for (int32 q = 0; q < count; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            ParamValue value = 0.0;
            if (queue != nullptr && queue->getParameterId() == kProgramParamId && pointOfPass(queue, atStart, value))
                applyHostProgram(value);
        }
        for (int32 q = 0; q < count; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr)
                continue;
            const ParamID id = queue->getParameterId();
            if (id < kFirstPluginParamId)
                continue;
            const uint32 index = id - kFirstPluginParamId;
            ParamValue value = 0.0;
            if (fInstance->isParameterInput(index) && pointOfPass(queue, atStart, value))
                fInstance->setParameterNormalised(index, value);
        }
    }

    // The host's program parameter, as hosts send it to both objects: the
    // program's values reach the plug-in like any host change (so they
    // glide), while the current program, which the saved state stores,
    // stays as it is. A host that re-sends every value after loading a
    // project sends the program it shows, which is the one loaded or
    // restored last: that must not overwrite the restored values.
    void applyHostProgram(double n) noexcept {
        uint32 program = 0;
        if (!namesAnotherProgram(fInstance->getProgramCount(), fLoadedProgram.load(std::memory_order_acquire), n,
                                 program))
            return;
        fLoadedProgram.store(program, std::memory_order_release);
        fInstance->loadProgram(program);
        // Later host values compare against the program's, not the old ones.
        fInstance->refreshCacheFromPlugin();
    }

    void programEntryRead(uint32 program) override { fLoadedProgram.store(program, std::memory_order_release); }

    void reportToHost(IParameterChanges* out, uint32 index, double plain) noexcept {
        const ParamID id = index + kFirstPluginParamId;
        int32 queueIndex = 0;
        IParamValueQueue* queue = out->addParameterData(id, queueIndex);
        if (queue == nullptr)
            return;
        int32 pointIndex = 0;
        queue->addPoint(0, fInstance->plainToNormalised(index, plain), pointIndex);
    }

    tresult processBlock(ProcessData& data) noexcept {
        if (data.symbolicSampleSize != kSample32)
            return kInvalidArgument;
        if (data.numSamples < 0)
            return kInvalidArgument;
        const uint32 frames = static_cast<uint32>(data.numSamples);

        // Channels the host does not supply are read from zeros and written
        // to a discard buffer, both sized on the main thread.
        const float* inputs[2];
        float* outputs[2];
        bool needScratch = false;
        for (int c = 0; c < 2; ++c) {
            const float* in = nullptr;
            if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels > c &&
                data.inputs[0].channelBuffers32 != nullptr)
                in = data.inputs[0].channelBuffers32[c];
            float* out = nullptr;
            if (data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels > c &&
                data.outputs[0].channelBuffers32 != nullptr)
                out = data.outputs[0].channelBuffers32[c];
            if (in == nullptr) {
                in = fZeros.data();
                needScratch = true;
            }
            if (out == nullptr) {
                out = fDiscard.data();
                needScratch = true;
            }
            inputs[c] = in;
            outputs[c] = out;
        }
        if (needScratch && frames > fZeros.size()) {
            // Longer than the host announced: the scratch cannot hold it and
            // the audio thread must not grow it.
            for (int c = 0; c < 2; ++c)
                if (outputs[c] != fDiscard.data())
                    std::memset(outputs[c], 0, sizeof(float) * frames);
            return kInvalidArgument;
        }

        fInstance->activateIfInactive();
        applyChanges(data.inputParameterChanges, true);
        if (frames > 0)
            fInstance->run(inputs, outputs, frames);
        applyChanges(data.inputParameterChanges, false);

        IParameterChanges* out = data.outputParameterChanges;
        if (out != nullptr) {
            fInstance->reportMovedOutputs([&](uint32 index, float value) { reportToHost(out, index, value); });
            uint64 marks = fInstance->takeHostMarks();
            for (uint32 i = 0; marks != 0; ++i, marks >>= 1)
                if ((marks & 1) != 0)
                    reportToHost(out, i, fInstance->getParameterValue(i));
        }
        return kResultOk;
    }

    std::unique_ptr<PluginInstance> fInstance;
    // The current program that host program values are compared with: the
    // one loaded from the host or restored last (a restored number beyond
    // the list included). The saved state stores the instance's current
    // program instead, which only a restore sets.
    std::atomic<uint32> fLoadedProgram{0};
    HostContext fHostContext;
    bool fBusActive[2] = {false, false};
    std::vector<float> fZeros;
    std::vector<float> fDiscard;
};

}  // namespace

FUnknown* vst3::wrapper::newComponent() { return static_cast<IComponent*>(new Component); }
