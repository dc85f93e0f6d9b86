// The VST3 module: module entries, the factory, the audio-module object and
// the edit-controller object, mapped onto the kit's PluginInstance.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ParameterText.hpp"
#include "PluginInstance.hpp"
#include "State.hpp"
#include "Vst3Abi.hpp"
#include "Vst3BundlePath.hpp"
#include "Vst3Text.hpp"
#include "Vst3View.hpp"
#include "PlatformWindowFactory.hpp"
#include "UIBridge.hpp"

#ifndef DISTRHO_PLUGIN_BRAND_ID
#error "DistrhoPluginInfo.h must define DISTRHO_PLUGIN_BRAND_ID"
#endif
#ifndef DISTRHO_PLUGIN_VST3_CATEGORIES
// This default subcategory text goes into the class information whenever the plug-in information
// leaves the categories unset.
#define DISTRHO_PLUGIN_VST3_CATEGORIES "Fx"
#endif

using DISTRHO::PluginInstance;
using namespace vst3;

// The binary interface has no virtual destructors; objects delete themselves
// in release, through their own class.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace {

// Host parameter ids 0 and 1 are the kit's block size and sample rate (not
// published here), 2 the program parameter; plug-in parameter i is i + 3.
constexpr ParamID kProgramParamId = 2;
// Plug-in parameter i is host id i + 3: parameter 0 is id 3 and parameter 5 is id 8. Ids below 3
// never map to a plug-in index.
constexpr ParamID kFirstPluginParamId = 3;
// This text is reported as the sdkVersion field by both getClassInfo2 and getClassInfoUnicode.
constexpr const char* kSdkVersionText = "VST 3.7.4";

// Compares the first 16 bytes of a host-given id with b. A null id never matches, and a non-null
// one must point at 16 readable bytes.
bool sameId(const char* a, const Tuid16& b) noexcept {
    return a != nullptr && std::memcmp(a, b.bytes, 16) == 0;
}

// A result other than ok and false is an error a stream reports.
bool isErrorResult(tresult r) noexcept { return r != kResultOk && r != kResultFalse; }

// The program the host is shown for a side's current program: a number
// beyond the list (a restored state may hold one) shows as the last.
uint32 shownProgram(uint32 programCount, uint32 current) noexcept {
    // Callers pass a nonzero count. For example, with 4 programs and a restored current of 7 it
    // returns 3.
    return current < programCount ? current : programCount - 1;
}

// The one rule of the program parameter, for both objects: a host value n
// in [0, 1] names program (count - 1) n rounded, halves away from zero. It
// is a change only when that is not the program the host is shown already,
// so a host that re-sends what it shows changes nothing on either side, and
// what the controller shows stays what the processor runs.
bool namesAnotherProgram(uint32 programCount, uint32 current, double n, uint32& program) noexcept {
    // An empty list never names a change, and a NaN fails both comparisons, so it is rejected too.
    if (programCount == 0 || !(n >= 0.0 && n <= 1.0))
        return false;
    // With 5 programs, n = 0.375 gives 1.5 and rounds to 2, while n = 0.125 gives 0.5 and rounds
    // to 1.
    program = static_cast<uint32>(std::round(n * (programCount - 1)));
    // Comparing with the shown program, not the raw one, matters when the current program is out
    // of range. With 4 programs and a current of 7, n = 1 names 3, which is already shown, so it
    // is no change.
    return program != shownProgram(programCount, current);
}

// ---------------------------------------------------------------------------
// Module-wide data: the information object and what is read from it once.

struct ModuleData {
    // This instance is used only to read module-wide facts (unique id, version, name, maker, home
    // page). Each audio-module and controller object makes its own instance.
    std::unique_ptr<PluginInstance> info;
    std::string bundlePath;
    // Both class ids share the unique id and brand words and differ only in their second word, so
    // the processor and the controller always get distinct ids.
    Tuid16 processorCid{};
    Tuid16 controllerCid{};
    // Holds "major.minor.patch", formatted once from getVersion.
    char version[64] = {};
};

// Owned here. It is null until ensureModuleData succeeds and null again after releaseModuleData.
ModuleData* gModule = nullptr;
// Counts nested module entries, so only the first entry builds the module data and only the last
// exit frees it.
int gEntryCount = 0;

// Makes the module data when it does not exist yet; false when that failed.
bool ensureModuleData() noexcept {
    // The data is built once and reused, so the class ids and version stay the same for the whole
    // load.
    if (gModule != nullptr)
        return true;
    // Any exception, whether from allocation or from the instance, leaves gModule null; the
    // unique_ptr frees whatever was already built.
    try {
        std::unique_ptr<ModuleData> data(new ModuleData);
        data->bundlePath = bundlePathFromModulePath(currentModulePath(), kPathSeparator);
        data->info.reset(new PluginInstance);
        const uint32 uid = static_cast<uint32>(data->info->getUniqueId());
        const uint32 brand = static_cast<uint32>(DISTRHO_PLUGIN_BRAND_ID);
        const uint32 dpf = d_cconst('D', 'P', 'F', ' ');
        data->processorCid = makeClassId(dpf, d_cconst('c', 'l', 'a', 's'), uid, brand);
        data->controllerCid = makeClassId(dpf, d_cconst('c', 't', 'r', 'l'), uid, brand);
        const uint32 v = data->info->getVersion();
        // Each part is masked to 8 bits. For example, v = 0x010203 gives "1.2.3".
        std::snprintf(data->version, sizeof(data->version), "%d.%d.%d", static_cast<int>((v >> 16) & 0xFF),
                      static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
        // The data is published only after every field is filled, so readers of gModule never see
        // partial data.
        gModule = data.release();
        return true;
    } catch (...) {
        return false;
    }
}

// A second call does nothing, because deleting a null pointer has no effect.
void releaseModuleData() noexcept {
    delete gModule;
    gModule = nullptr;
}

// ---------------------------------------------------------------------------
// Reference counting shared by the objects the module hands out.

class RefCounted {
protected:
    // Relaxed ordering is enough here, because the caller already holds a reference, so the object
    // cannot vanish during the increment.
    uint32 addRefImpl() noexcept { return fRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    template <typename Self>
    uint32 releaseImpl(Self* self) noexcept {
        // fetch_sub returns the previous count, so subtracting 1 gives the references left. The
        // acq_rel ordering makes every holder's writes visible before the delete.
        const uint32 left = fRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        // The concrete Self type is passed in so the delete runs that class's private destructor;
        // RefCounted is a friend of each class that uses it.
        if (left == 0)
            delete self;
        return left;
    }

private:
    // A new object starts with one reference, owned by its creator. createInstance drops that
    // reference after queryInterface has added the caller's.
    std::atomic<uint32> fRefs{1};
};

// The new value gets its reference before the old one is released, so storing the pointer already
// held never lets its count touch zero in between. Storing null just releases the old value.
template <typename T>
void setHeld(T*& slot, T* value) noexcept {
    if (value != nullptr)
        value->addRef();
    if (slot != nullptr)
        slot->release();
    slot = value;
}

// Stream adapters for the kit's state writer and reader.
tresult writeStateToStream(const PluginInstance& instance, IBStream* stream) {
    // A missing stream fails before anything is built or written.
    if (stream == nullptr)
        return kInvalidArgument;
    const std::string bytes = DISTRHO::buildStateBytes(instance);
    // Stays kInternalError unless the stream reports an error of its own, which then replaces it.
    tresult failure = kInternalError;
    const bool ok = DISTRHO::writeStateBytes(bytes, [&](const char* data, uint64 size) -> int64 {
        int32 written = 0;
        // IBStream::write takes an int32 size, so a larger request is capped at 0x7FFFFFFF bytes
        // and the lambda returns how many bytes the stream took.
        const int32 chunk = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32>(size);
        const tresult r = stream->write(const_cast<char*>(data), chunk, &written);
        // kResultFalse is not an error, so a stream that returns it keeps the write going with
        // whatever count it reports.
        if (isErrorResult(r)) {
            failure = r;
            return -1;
        }
        return written;
    });
    return ok ? kResultOk : failure;
}

// complete is set only on a Complete outcome. Callers use it to decide whether follow-up work,
// such as refreshing the editor, is due.
tresult readStateFromStream(PluginInstance& instance, IBStream* stream, const DISTRHO::StateReadPolicy& policy,
                            DISTRHO::StateReadListener* listener, bool& complete) {
    complete = false;
    if (stream == nullptr)
        return kInvalidArgument;
    tresult readError = kInternalError;
    const DISTRHO::StateReadResult result = DISTRHO::readState(
        instance,
        [&](unsigned char* buffer, uint32 maxBytes) -> int64 {
            int32 got = 0;
            // The lambda reports a stream error as -1 and keeps the stream's code. A negative byte
            // count from the stream is treated as zero bytes.
            const tresult r = stream->read(buffer, static_cast<int32>(maxBytes), &got);
            if (isErrorResult(r)) {
                readError = r;
                return -1;
            }
            return got > 0 ? got : 0;
        },
        policy, listener);
    // A ReadError hands back the stream's own code. An early end of stream and a format error both
    // come back as kInternalError.
    switch (result.outcome) {
    case DISTRHO::StateReadOutcome::Complete:
        complete = true;
        return kResultOk;
    case DISTRHO::StateReadOutcome::ReadError:
        return readError;
    case DISTRHO::StateReadOutcome::StreamEnded:
    case DISTRHO::StateReadOutcome::FormatError:
        break;
    }
    return kInternalError;
}

// The static_cast picks the right base subobject under multiple inheritance. The added reference
// belongs to the caller.
#define QR_QUERY(Interface)                              \
    if (sameId(iid, Interface##_iid)) {                  \
        *obj = static_cast<Interface*>(this);            \
        addRef();                                        \
        return kResultOk;                                \
    }

// ---------------------------------------------------------------------------
// The audio-module object.

class Component final : public IComponent,
                        public IAudioProcessor,
                        public IProcessContextRequirements,
                        public IConnectionPoint,
                        private RefCounted,
                        private DISTRHO::StateReadListener {
public:
    // The scratch buffers start at the instance's buffer size, so process has buffers even before
    // setupProcessing runs.
    Component() : fInstance(new PluginInstance) { sizeScratch(fInstance->getBufferSize()); }

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        // FUnknown and IPluginBase are reached through the IComponent base, because several bases
        // derive from FUnknown and a plain conversion would be ambiguous.
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginBase_iid)) {
            *obj = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
            addRef();
            return kResultOk;
        }
        QR_QUERY(IComponent)
        QR_QUERY(IAudioProcessor)
        QR_QUERY(IProcessContextRequirements)
        QR_QUERY(IConnectionPoint)
        *obj = nullptr;
        // On no match, *obj is cleared above, so the caller never keeps a stale pointer.
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(this); }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override {
        // A second initialize is refused while a context is held. It can succeed again only after
        // terminate.
        if (fHostContext != nullptr)
            return kResultFalse;
        setHeld(fHostContext, context);
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        // The destructor also calls terminate, so the held peer and context are released even when
        // the host never calls it.
        setHeld(fPeer, static_cast<IConnectionPoint*>(nullptr));
        setHeld(fHostContext, static_cast<FUnknown*>(nullptr));
        return kResultOk;
    }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override {
        // Refused when the buffer is null or the module data is missing.
        if (classId == nullptr || gModule == nullptr)
            return kResultFalse;
        std::memcpy(classId, gModule->controllerCid.bytes, 16);
        return kResultTrue;
    }
    tresult PLUGIN_API setIoMode(IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override {
        // Only audio buses exist: one input bus and one output bus, each present only when the
        // instance has ports in that direction.
        if (type != kAudio || (dir != kInput && dir != kOutput))
            return 0;
        return fInstance->getAudioPortCount(dir == kInput) > 0 ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
        // Only bus 0 of a direction that actually has ports has information.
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
        // A nonzero TBool activates the instance and zero deactivates it.
        if (state != 0)
            fInstance->activate();
        else
            fInstance->deactivate();
        return kResultOk;
    }
    tresult PLUGIN_API setState(IBStream* state) override {
        try {
            DISTRHO::StateReadPolicy policy;
            // Parameters restored here are marked for the host; processBlock later reports them as
            // output changes through takeHostMarks.
            policy.markForHost = true;
            bool complete = false;
            // Passing this as the listener lets programEntryRead record the restored program in
            // fLoadedProgram.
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
        // Any other layout is refused, so the host keeps stereo in and stereo out.
        return kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override {
        if ((dir != kInput && dir != kOutput) || index != 0)
            return kInvalidArgument;
        // Every valid bus reports stereo, whatever the instance's port count.
        arr = kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override {
        // Only 32-bit float samples are processed; processBlock rejects any other size as well.
        return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    // Runs off the audio thread: the scratch buffers are sized here, and a failed allocation
    // surfaces as kOutOfMemory through the catch.
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        try {
            if (setup.symbolicSampleSize != kSample32)
                return kInvalidArgument;
            // A zero or negative maximum gives empty scratch buffers. After that, any block that
            // needs scratch and has at least one frame is rejected in processBlock.
            const uint32 maxBlock = setup.maxSamplesPerBlock > 0 ? static_cast<uint32>(setup.maxSamplesPerBlock) : 0;
            sizeScratch(maxBlock);
            fInstance->setupProcessing(setup.sampleRate, maxBlock);
            return kResultOk;
        } catch (...) {
            return kOutOfMemory;
        }
    }
    tresult PLUGIN_API setProcessing(TBool state) override {
        // Starting processing activates the instance only if it is not active already; stopping
        // always deactivates it.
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

    // IConnectionPoint: no messages pass between the two objects; the
    // controller learns the state through setComponentState.
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        // Only one peer is held. A second connect returns kResultFalse until the first peer is
        // disconnected.
        if (other == nullptr)
            return kInvalidArgument;
        if (fPeer != nullptr)
            return kResultFalse;
        setHeld(fPeer, other);
        return kResultTrue;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
        // Only the peer currently held can be disconnected; any other pointer is refused.
        if (other == nullptr || other != fPeer)
            return kInvalidArgument;
        setHeld(fPeer, static_cast<IConnectionPoint*>(nullptr));
        return kResultTrue;
    }
    // Every non-null message is accepted and ignored.
    tresult PLUGIN_API notify(IMessage* message) override { return message != nullptr ? kResultOk : kInvalidArgument; }

private:
    friend class RefCounted;
    // The destructor is private, so only releaseImpl, through the friend RefCounted, deletes the
    // object.
    ~Component() { terminate(); }

    void sizeScratch(uint32 frames) {
        // Allocates, so it runs only from the constructor and setupProcessing, never from
        // processBlock. fZeros is only read; fDiscard takes writes the host does not want.
        fZeros.assign(frames, 0.0f);
        fDiscard.assign(frames, 0.0f);
    }

    // The point of a queue that this pass applies: the change at the block's
    // first sample (before run) or the last point timed later (after run).
    static bool pointOfPass(IParamValueQueue* queue, bool atStart, ParamValue& value) noexcept {
        // A queue with no points applies nothing in either pass.
        const int32 points = queue->getPointCount();
        if (points <= 0)
            return false;
        int32 offset = 0;
        if (atStart)
            return queue->getPoint(0, offset, value) == kResultOk && offset <= 0;
        // Only the last point counts after run, and only if it comes after offset 0. With points
        // at 0 and 64, the value at 0 applies before run and the value at 64 after. Points in
        // between are never applied.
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
            // First pass: the program parameter only, so its loaded values can be overwritten by
            // the second pass.
            if (queue != nullptr && queue->getParameterId() == kProgramParamId && pointOfPass(queue, atStart, value))
                applyHostProgram(value);
        }
        for (int32 q = 0; q < count; ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr)
                continue;
            const ParamID id = queue->getParameterId();
            // Ids 0 to 2 are skipped here; the program id was handled in the first pass.
            if (id < kFirstPluginParamId)
                continue;
            const uint32 index = id - kFirstPluginParamId;
            ParamValue value = 0.0;
            // Output parameters are skipped, so host values cannot overwrite meters.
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
        // The comparison is against fLoadedProgram, not the instance's current program, which only
        // a restore sets.
        if (!namesAnotherProgram(fInstance->getProgramCount(), fLoadedProgram.load(std::memory_order_acquire), n,
                                 program))
            return;
        // The program is recorded before it loads, so a later value for the same program in this
        // or another block counts as no change.
        fLoadedProgram.store(program, std::memory_order_release);
        fInstance->loadProgram(program);
        // Later host values compare against the program's, not the old ones.
        fInstance->refreshCacheFromPlugin();
    }

    // The state reader calls this with the program number stored in a restored state, which may
    // lie beyond the list.
    void programEntryRead(uint32 program) override { fLoadedProgram.store(program, std::memory_order_release); }

    void reportToHost(IParameterChanges* out, uint32 index, double plain) noexcept {
        const ParamID id = index + kFirstPluginParamId;
        int32 queueIndex = 0;
        // If the host cannot add a queue, the value is dropped for this block.
        IParamValueQueue* queue = out->addParameterData(id, queueIndex);
        if (queue == nullptr)
            return;
        int32 pointIndex = 0;
        // A single point at sample offset 0 carries the plain value converted to the host's
        // normalised range.
        queue->addPoint(0, fInstance->plainToNormalised(index, plain), pointIndex);
    }

    tresult processBlock(ProcessData& data) noexcept {
        if (data.symbolicSampleSize != kSample32)
            return kInvalidArgument;
        // A negative sample count is rejected before it could be cast to a huge unsigned frame
        // count.
        if (data.numSamples < 0)
            return kInvalidArgument;
        const uint32 frames = static_cast<uint32>(data.numSamples);

        // Channels the host does not supply are read from zeros and written
        // to a discard buffer, both sized on the main thread.
        const float* inputs[2];
        // Exactly two channels are always passed to run, taken from bus 0 only.
        float* outputs[2];
        bool needScratch = false;
        for (int c = 0; c < 2; ++c) {
            const float* in = nullptr;
            // The numChannels check means a mono bus supplies channel 0 only; channel 1 then falls
            // back to scratch.
            if (data.numInputs > 0 && data.inputs != nullptr && data.inputs[0].numChannels > c &&
                data.inputs[0].channelBuffers32 != nullptr)
                in = data.inputs[0].channelBuffers32[c];
            float* out = nullptr;
            if (data.numOutputs > 0 && data.outputs != nullptr && data.outputs[0].numChannels > c &&
                data.outputs[0].channelBuffers32 != nullptr)
                out = data.outputs[0].channelBuffers32[c];
            // A missing input reads silence, and a missing output writes into fDiscard.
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
        // The check runs only when scratch is in use, since host buffers of any length are taken
        // as given. For example, after a setup with a maximum of 512 frames, a 1024-frame block
        // without output channel 1 zeroes the host's outputs and fails.
        if (needScratch && frames > fZeros.size()) {
            // Longer than the host announced: the scratch cannot hold it and
            // the audio thread must not grow it.
            for (int c = 0; c < 2; ++c)
                if (outputs[c] != fDiscard.data())
                    std::memset(outputs[c], 0, sizeof(float) * frames);
            // The block is reported as invalid after the outputs the host supplied are cleared.
            return kInvalidArgument;
        }

        // Activates the instance here too, so a host that processes without calling
        // setProcessing(true) still runs an active instance.
        fInstance->activateIfInactive();
        // The order is changes at the block start, then the audio, then changes timed later in the
        // block, matching the two pointOfPass cases.
        applyChanges(data.inputParameterChanges, true);
        if (frames > 0)
            fInstance->run(inputs, outputs, frames);
        applyChanges(data.inputParameterChanges, false);

        IParameterChanges* out = data.outputParameterChanges;
        if (out != nullptr) {
            // Output parameters that moved during run are sent to the host as single points at
            // offset 0.
            fInstance->reportMovedOutputs([&](uint32 index, float value) { reportToHost(out, index, value); });
            // Bit i of marks stands for parameter i, so only the first 64 parameters can be
            // marked. For example, marks 0b101 reports parameters 0 and 2 with their current
            // values.
            uint64 marks = fInstance->takeHostMarks();
            for (uint32 i = 0; marks != 0; ++i, marks >>= 1)
                if ((marks & 1) != 0)
                    reportToHost(out, i, fInstance->getParameterValue(i));
        }
        return kResultOk;
    }

    // This instance belongs to the audio-module object alone; the controller never touches it.
    std::unique_ptr<PluginInstance> fInstance;
    // The current program that host program values are compared with: the
    // one loaded from the host or restored last (a restored number beyond
    // the list included). The saved state stores the instance's current
    // program instead, which only a restore sets.
    std::atomic<uint32> fLoadedProgram{0};
    // The context held from initialize until terminate.
    FUnknown* fHostContext = nullptr;
    // The peer from connect. It is only held, since no messages are exchanged.
    IConnectionPoint* fPeer = nullptr;
    bool fBusActive[2] = {false, false};
    std::vector<float> fZeros;
    std::vector<float> fDiscard;
};

// ---------------------------------------------------------------------------
// The edit-controller object.

class Controller final : public IEditController,
                         public IConnectionPoint,
                         public IUnitInfo,
                         private RefCounted,
                         private DISTRHO::StateReadListener,
                         private Vst3EditorSide {
public:
    // The controller has its own instance. It learns values only from host calls such as
    // setComponentState and setParamNormalized.
    Controller() : fInstance(new PluginInstance) {}

    // A view on this controller's editor; its window comes when the host attaches it.
    IPlugView* makeEditorView() noexcept { return newVst3EditorView(*this); }

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginBase_iid)) {
            *obj = static_cast<IPluginBase*>(static_cast<IEditController*>(this));
            addRef();
            return kResultOk;
        }
        QR_QUERY(IEditController)
        QR_QUERY(IConnectionPoint)
        if (hasPrograms()) {
            QR_QUERY(IUnitInfo)
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return addRefImpl(); }
    uint32 PLUGIN_API release() override { return releaseImpl(this); }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override {
        // Same rule as the audio-module object: a context is accepted only once until terminate.
        if (fHostContext != nullptr)
            return kResultFalse;
        setHeld(fHostContext, context);
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        // The handler is released first, before the peer and context; the destructor runs the same
        // path.
        setHeld(fHandler, static_cast<IComponentHandler*>(nullptr));
        setHeld(fPeer, static_cast<IConnectionPoint*>(nullptr));
        setHeld(fHostContext, static_cast<FUnknown*>(nullptr));
        return kResultOk;
    }

    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        try {
            DISTRHO::StateReadPolicy policy;
            // Parameters are marked for the editor only when an editor is open to take them.
            policy.markForEditor = editorConnected();
            bool complete = false;
            const tresult r = readStateFromStream(*fInstance, state, policy, this, complete);
            // Only a complete read pushes every input value to the open editor, so a truncated
            // state updates nothing there.
            if (complete && editorConnected())
                sendInputsToEditor();
            // Returns kResultOk only for a complete read; other results pass the read error
            // through.
            return r;
        } catch (...) {
            return kInternalError;
        }
    }
    // The controller keeps no state of its own, so both state calls are declined.
    tresult PLUGIN_API setState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState(IBStream*) override { return kNotImplemented; }

    int32 PLUGIN_API getParameterCount() override {
        // The program parameter, when present, adds one to the plug-in's parameter count.
        return static_cast<int32>(fInstance->getParameterCount()) + (hasPrograms() ? 1 : 0);
    }
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override {
        // Negative indices and indices past the count are refused.
        if (paramIndex < 0 || paramIndex >= getParameterCount())
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.unitId = kRootUnitId;
        if (hasPrograms()) {
            // When programs exist, index 0 is the program parameter and plug-in parameter i sits
            // at index i + 1.
            if (paramIndex == 0) {
                info.id = kProgramParamId;
                copyText16(info.title, 128, "Current Program");
                copyText16(info.shortTitle, 128, "Program");
                // With 4 programs, stepCount is 3, so the host's values are 0, 1/3, 2/3 and 1.
                info.stepCount = static_cast<int32>(fInstance->getProgramCount()) - 1;
                info.defaultNormalizedValue = 0.0;
                info.flags = kCanAutomate | kIsList | kIsHidden | kIsProgramChange;
                return kResultOk;
            }
            --paramIndex;
        }
        const uint32 index = static_cast<uint32>(paramIndex);
        const DISTRHO::Parameter& p = fInstance->getParameter(index);
        info.id = index + kFirstPluginParamId;
        copyText16(info.title, 128, p.name.buffer());
        copyText16(info.units, 128, p.unit.buffer());
        // The default is the plug-in's plain default converted to the normalised range.
        info.defaultNormalizedValue = fInstance->plainToNormalised(index, p.ranges.def);
        // Output parameters are read-only and never carry automation or bypass flags.
        if (fInstance->isParameterOutput(index)) {
            info.flags = kIsReadOnly;
            info.stepCount = 0;
        } else {
            info.flags = kCanAutomate;
            if (p.designation == DISTRHO::kParameterDesignationBypass)
                info.flags |= kIsBypass;
            // A boolean parameter has one step, so the host treats it as an on/off switch.
            info.stepCount = (p.hints & DISTRHO::kParameterIsBoolean) != 0 ? 1 : 0;
        }
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) override {
        if (string == nullptr)
            return kInvalidArgument;
        if (isProgramId(id)) {
            // For the program parameter, the text is the name of the program the value rounds to.
            copyText16(string, 128, fInstance->getProgramName(programFromNormalised(valueNormalized)));
            return kResultOk;
        }
        uint32 index;
        if (!pluginIndex(id, index))
            return kInvalidArgument;
        // The host shows the unit from the parameter's information.
        char text[128];
        const float plain = fInstance->normalisedToPlain(index, valueNormalized);
        // The text is only the number, formatted from the plain value; a formatting failure
        // returns kResultFalse.
        if (!DISTRHO::formatParameterValue(text, sizeof(text), static_cast<double>(plain), nullptr))
            return kResultFalse;
        copyText16(string, 128, text);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override {
        if (string == nullptr)
            return kInvalidArgument;
        // One char longer than the 128-unit host string.
        char text[129];
        copyText8(text, sizeof(text), string);
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            for (uint32 p = 0; p < count; ++p) {
                // Names must match exactly, and when names repeat, the first program with that
                // name wins.
                if (std::strcmp(text, fInstance->getProgramName(p)) == 0) {
                    // Maps the program index into [0, 1]: with 5 programs, program 2 gives 0.5. A
                    // single program gives 0.
                    valueNormalized = count > 1 ? static_cast<double>(p) / (count - 1) : 0.0;
                    return kResultOk;
                }
            }
            return kResultFalse;
        }
        uint32 index;
        if (!pluginIndex(id, index))
            return kInvalidArgument;
        double plain = 0.0;
        // Text that does not parse leaves valueNormalized unchanged and returns kResultFalse.
        if (!DISTRHO::parseParameterText(text, plain))
            return kResultFalse;
        valueNormalized = fInstance->plainToNormalised(index, plain);
        return kResultOk;
    }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override {
        // The plain value of the program parameter is the program index.
        if (isProgramId(id))
            return programFromNormalised(valueNormalized);
        uint32 index;
        // Unknown ids map to 0 rather than failing.
        return pluginIndex(id, index) ? fInstance->normalisedToPlain(index, valueNormalized) : 0.0;
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plainValue) override {
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            // NaN, zero and negative values, or a list of at most one program, give 0.
            if (count <= 1 || !(plainValue > 0.0))
                return 0.0;
            const double n = plainValue / (count - 1);
            // With 5 programs, plain 2 gives 0.5, and plain 9 gives 2.25, which is clamped to 1.
            return n < 1.0 ? n : 1.0;
        }
        uint32 index;
        return pluginIndex(id, index) ? fInstance->plainToNormalised(index, plainValue) : 0.0;
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
        if (isProgramId(id)) {
            const uint32 count = fInstance->getProgramCount();
            if (count <= 1)
                return 0.0;
            // A current program beyond the list shows as the last one, matching the processor's
            // comparison in namesAnotherProgram.
            return static_cast<double>(shownProgram(count, fInstance->getCurrentProgram())) / (count - 1);
        }
        uint32 index;
        return pluginIndex(id, index) ? fInstance->plainToNormalised(index, fInstance->getCachedValue(index)) : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        if (isProgramId(id))
            return setProgramNormalised(value);
        uint32 index;
        // NaN is refused before it can reach the instance.
        if (!pluginIndex(id, index) || std::isnan(value))
            return kInvalidArgument;
        // Output values are written straight into the cache, because setParameterNormalised is
        // used only for inputs.
        if (fInstance->isParameterOutput(index)) {
            // Meters reach the controller from the host this way.
            fInstance->setCachedValue(index, fInstance->normalisedToPlain(index, value));
            fInstance->markForEditor(index);
        } else if (fInstance->setParameterNormalised(index, value)) {
            fInstance->markForEditor(index);
        }
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override {
        // The new handler is referenced before the old one is released; null clears it.
        setHeld(fHandler, handler);
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView(FIDString name) override {
        // The editor offers only the Windows window API: a build that cannot
        // make such windows (Linux) has no editor for its hosts.
        if (name == nullptr || std::strcmp(name, "editor") != 0 || !KitPlatform::hasBuiltinWindowApi("win32"))
            return nullptr;
        // Each call makes a separate view holding one reference, which the caller owns.
        return makeEditorView();
    }

    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override {
        // Same single-peer rule as the audio-module object.
        if (other == nullptr)
            return kInvalidArgument;
        if (fPeer != nullptr)
            return kResultFalse;
        setHeld(fPeer, other);
        return kResultTrue;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override {
        if (other == nullptr || other != fPeer)
            return kInvalidArgument;
        setHeld(fPeer, static_cast<IConnectionPoint*>(nullptr));
        return kResultTrue;
    }
    // Messages are accepted and ignored, as on the audio-module object.
    tresult PLUGIN_API notify(IMessage* message) override { return message != nullptr ? kResultOk : kInvalidArgument; }

    // IUnitInfo: one root unit holding the one program list of the program
    // parameter.
    int32 PLUGIN_API getUnitCount() override { return 1; }
    // Only unit 0, the root unit, exists.
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override {
        if (unitIndex != 0)
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyText16(info.name, 128, fInstance->getName());
        // The root unit points at the program list only when programs exist.
        info.programListId = hasPrograms() ? kProgramListId : kNoProgramListId;
        return kResultOk;
    }
    int32 PLUGIN_API getProgramListCount() override { return hasPrograms() ? 1 : 0; }
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override {
        // The one list exists only when the plug-in has programs.
        if (listIndex != 0 || !hasPrograms())
            return kInvalidArgument;
        std::memset(&info, 0, sizeof(info));
        info.id = kProgramListId;
        copyText16(info.name, 128, "Programas");
        info.programCount = static_cast<int32>(fInstance->getProgramCount());
        return kResultOk;
    }
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, TChar* name) override {
        // Program indices are checked against the instance's count before any name is read.
        if (listId != kProgramListId || name == nullptr || programIndex < 0 ||
            static_cast<uint32>(programIndex) >= fInstance->getProgramCount())
            return kInvalidArgument;
        copyText16(name, 128, fInstance->getProgramName(static_cast<uint32>(programIndex)));
        return kResultOk;
    }
    // Program attributes and pitch names are not offered.
    tresult PLUGIN_API getProgramInfo(ProgramListID, int32, CString, TChar*) override { return kResultFalse; }
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, TChar*) override { return kResultFalse; }
    UnitID PLUGIN_API getSelectedUnit() override { return kRootUnitId; }
    tresult PLUGIN_API selectUnit(UnitID unitId) override {
        return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
    }
    // Every bus belongs to the root unit.
    tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) override {
        unitId = kRootUnitId;
        return kResultOk;
    }
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }

private:
    friend class RefCounted;
    // The only program list id, reported by both getUnitInfo and getProgramListInfo.
    static constexpr ProgramListID kProgramListId = 0;

    ~Controller() { terminate(); }

    // Programs exist when the instance's program count is above zero.
    bool hasPrograms() const noexcept { return fInstance->getProgramCount() > 0; }
    // Id 2 counts as the program parameter only while programs exist; otherwise pluginIndex
    // rejects it as below the first plug-in id.
    bool isProgramId(ParamID id) const noexcept { return id == kProgramParamId && hasPrograms(); }
    bool pluginIndex(ParamID id, uint32& index) const noexcept {
        // Ids below 3 are refused before the subtraction, which could otherwise wrap around.
        if (id < kFirstPluginParamId || !fInstance->isParameterIndex(id - kFirstPluginParamId))
            return false;
        index = id - kFirstPluginParamId;
        return true;
    }
    // The program that a value text names: integer part of (count - 1) n + 0.5.
    uint32 programFromNormalised(double n) const noexcept {
        const uint32 count = fInstance->getProgramCount();
        // NaN, zero and negative values, or an empty list, give program 0.
        if (count == 0 || !(n > 0.0))
            return 0;
        // With 5 programs, n = 0.3 gives floor(1.7) = 1 and n = 0.375 gives floor(2.0) = 2. For
        // non-negative values this matches the rounding in namesAnotherProgram.
        const double p = std::floor(n * (count - 1) + 0.5);
        // Values above 1 are clamped to the last program.
        return p >= count - 1 ? count - 1 : static_cast<uint32>(p);
    }

    // The shown program is a valid value that changes nothing: no load, no
    // mark for the editor, no restart.
    tresult setProgramNormalised(double n) noexcept {
        // Unlike the processor, which ignores such values, the controller refuses values outside
        // [0, 1], NaN included, with an error.
        if (!(n >= 0.0 && n <= 1.0))
            return kInvalidArgument;
        uint32 program = 0;
        // The same rule as the processor, but compared against the instance's current program.
        if (!namesAnotherProgram(fInstance->getProgramCount(), fInstance->getCurrentProgram(), n, program))
            return kResultOk;
        // The program is recorded as current before loading, the cache is refreshed from the
        // plug-in before the editor is marked, and the host is told last so that it rereads values
        // that are already up to date.
        fInstance->setCurrentProgram(program);
        fInstance->loadProgram(program);
        fInstance->refreshCacheFromPlugin();
        fInstance->markProgramForEditor();
        if (fHandler != nullptr)
            fHandler->restartComponent(kParamValuesChanged);
        return kResultOk;
    }

    // The open editor, through its view.
    bool editorConnected() const noexcept { return fEditor != nullptr; }
    // Callers check editorConnected first, because fEditor is dereferenced without a check.
    void sendInputsToEditor() noexcept {
        const uint32 count = fInstance->getParameterCount();
        for (uint32 i = 0; i < count; ++i)
            if (fInstance->isParameterInput(i))
                fEditor->reportParameterChanged(i, fInstance->getCachedValue(i));
    }
    // Forwards a program found in the restored state to the open editor; without an editor it does
    // nothing.
    void programEntryRead(uint32 program) override {
        if (fEditor != nullptr)
            fEditor->reportProgramLoaded(program);
    }

    // Vst3EditorSide
    PluginInstance& editorInstance() noexcept override { return *fInstance; }
    // The view reads the handler each time it needs one; the controller keeps the reference.
    IComponentHandler* editorHandler() noexcept override { return fHandler; }
    // The view reports its bridge when the editor opens and null when it closes, which is what
    // editorConnected tests.
    void editorChanged(DISTRHO::UIBridge* bridge) noexcept override { fEditor = bridge; }
    // A view keeps its controller alive through these ordinary reference counts.
    void editorSideAddRef() noexcept override { addRef(); }
    void editorSideRelease() noexcept override { release(); }

    std::unique_ptr<PluginInstance> fInstance;
    FUnknown* fHostContext = nullptr;
    IConnectionPoint* fPeer = nullptr;
    IComponentHandler* fHandler = nullptr;
    // Not owned: set and cleared only by the view through editorChanged.
    DISTRHO::UIBridge* fEditor = nullptr;
};

#undef QR_QUERY

// ---------------------------------------------------------------------------
// The factory: one static object, counted but never deleted.

class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        // All four ids resolve to the same object through its IPluginFactory3 base.
        if (sameId(iid, FUnknown_iid) || sameId(iid, IPluginFactory_iid) || sameId(iid, IPluginFactory2_iid) ||
            sameId(iid, IPluginFactory3_iid)) {
            *obj = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return fRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 PLUGIN_API release() override {
        // The compare-exchange loop reloads refs on failure and stops at zero, so the count never
        // wraps below 0. The static object is never deleted.
        uint32 refs = fRefs.load(std::memory_order_relaxed);
        while (refs > 0 && !fRefs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel))
            ;
        return refs > 0 ? refs - 1 : 0;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr)
            return kInvalidArgument;
        // Returns kNotInitialized after the last module exit or before any data has been made.
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            std::memset(info, 0, sizeof(*info));
            copyText(info->vendor, sizeof(info->vendor), gModule->info->getMaker());
            copyText(info->url, sizeof(info->url), gModule->info->getHomePage());
            copyText(info->email, sizeof(info->email), "");
            info->flags = kUnicodeFactoryFlag;
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    // Index 0 is the audio-module class and index 1 the controller class, as used by classId and
    // category.
    int32 PLUGIN_API countClasses() override { return 2; }
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (info == nullptr || (index != 0 && index != 1))
            return kInvalidArgument;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            std::memset(info, 0, sizeof(*info));
            std::memcpy(info->cid, classId(index).bytes, 16);
            info->cardinality = kManyInstances;
            copyText(info->category, sizeof(info->category), category(index));
            copyText(info->name, sizeof(info->name), gModule->info->getName());
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    // Precondition: cid is null or points at 16 readable bytes, since sameId reads that many.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            FUnknown* object = nullptr;
            if (sameId(cid, gModule->processorCid))
                object = static_cast<IComponent*>(new Component);
            else if (sameId(cid, gModule->controllerCid))
                object = static_cast<IEditController*>(new Controller);
            else
                return kNoInterface;
            // The new object starts at one reference and a successful query adds the caller's. The
            // release below drops the creator's reference, so an unsupported iid leaves the count
            // at zero and deletes the object.
            const tresult r = object->queryInterface(iid, obj);
            object->release();
            return r;
        } catch (const std::bad_alloc&) {
            // A failed allocation is reported apart from any other exception.
            return kOutOfMemory;
        } catch (...) {
            return kInternalError;
        }
    }
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (info == nullptr || (index != 0 && index != 1))
            return kInvalidArgument;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            std::memset(info, 0, sizeof(*info));
            std::memcpy(info->cid, classId(index).bytes, 16);
            info->cardinality = kManyInstances;
            copyText(info->category, sizeof(info->category), category(index));
            copyText(info->name, sizeof(info->name), gModule->info->getName());
            info->classFlags = kDistributable;
            // The same category text goes into both the narrow and the Unicode class information.
            copyText(info->subCategories, sizeof(info->subCategories), DISTRHO_PLUGIN_VST3_CATEGORIES);
            copyText(info->vendor, sizeof(info->vendor), gModule->info->getMaker());
            copyText(info->version, sizeof(info->version), gModule->version);
            copyText(info->sdkVersion, sizeof(info->sdkVersion), kSdkVersionText);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (info == nullptr || (index != 0 && index != 1))
            return kInvalidArgument;
        if (gModule == nullptr)
            return kNotInitialized;
        try {
            std::memset(info, 0, sizeof(*info));
            std::memcpy(info->cid, classId(index).bytes, 16);
            info->cardinality = kManyInstances;
            copyText(info->category, sizeof(info->category), category(index));
            // The Unicode fields hold 64 UTF-16 units each, unlike the byte-sized narrow fields.
            copyText16(info->name, 64, gModule->info->getName());
            info->classFlags = kDistributable;
            copyText(info->subCategories, sizeof(info->subCategories), DISTRHO_PLUGIN_VST3_CATEGORIES);
            copyText16(info->vendor, 64, gModule->info->getMaker());
            copyText16(info->version, 64, gModule->version);
            copyText16(info->sdkVersion, 64, kSdkVersionText);
            return kResultOk;
        } catch (...) {
            return kInternalError;
        }
    }
    // The host context is accepted and ignored.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
    // Callers check gModule before calling, because it is dereferenced without a check.
    static const Tuid16& classId(int32 index) noexcept {
        return index == 0 ? gModule->processorCid : gModule->controllerCid;
    }
    static const char* category(int32 index) noexcept {
        return index == 0 ? "Audio Module Class" : "Component Controller Class";
    }

    // Unlike RefCounted objects, the static factory starts at zero references; GetPluginFactory
    // adds one per call.
    std::atomic<uint32> fRefs{0};
};

// A static object, so hosts can hold the factory across module entries and exits.
Factory gFactory;

// Module entry and exit, counted: only the first entry and the last exit do
// their work.
bool moduleEntry() noexcept {
    // The post-increment means only the call that sees 0 goes on to build the data.
    if (gEntryCount++ > 0)
        return true;
    if (ensureModuleData())
        return true;
    // A failed build resets the count, so the next entry tries again.
    gEntryCount = 0;
    return false;
}

bool moduleExit() noexcept {
    // An exit without a matching entry is refused and leaves the count unchanged.
    if (gEntryCount <= 0)
        return false;
    // Only the last exit frees the module data. The factory lives on, but its info and create
    // calls return kNotInitialized until the data is built again.
    if (--gEntryCount == 0)
        releaseModuleData();
    return true;
}

}  // namespace

// Precondition: a non-null controller must be a Controller of this module. The view is made
// without createView's window-platform check.
IPlugView* vst3::kitVst3CreateEditorView(IEditController* controller) noexcept {
    return controller != nullptr ? static_cast<Controller*>(controller)->makeEditorView() : nullptr;
}

#if QR_VST3_WINDOWS
// Windows builds export the entry points through the DLL export table; other builds give them
// default visibility.
#define QR_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define QR_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each call adds a factory reference, which the host later releases.
QR_VST3_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    // A host that skips the module entry still gets working answers.
    if (!ensureModuleData())
        return nullptr;
    gFactory.addRef();
    return &gFactory;
}

#if QR_VST3_WINDOWS
// The Windows entry and exit names, both routed to the same counted functions.
QR_VST3_EXPORT bool InitDll() { return moduleEntry(); }
QR_VST3_EXPORT bool ExitDll() { return moduleExit(); }
#else
// The entry and exit names on other platforms; the pointer argument is ignored.
QR_VST3_EXPORT bool ModuleEntry(void*) { return moduleEntry(); }
QR_VST3_EXPORT bool ModuleExit() { return moduleExit(); }
#endif
