// The host's side of the VST3 interfaces: the host context, a component
// handler that records what the controller asks, an editor's frame, a
// memory stream, and parameter-change lists with room fixed up front
// (nothing grows while a block is processed). Used by plughost and by the
// module tests.
#pragma once

#include <cstring>
#include <vector>

#include "Vst3Abi.hpp"
#include "Vst3ViewAbi.hpp"

namespace vst3 {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// An object owned by the host code itself, answering for FUnknown and its
// one interface: counting is not needed, but the answers must be right.
template <typename Interface>
class HostObject : public Interface {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (sameTuid(iid, FUnknown_iid) || sameTuid(iid, *fIid)) {
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

protected:
    explicit HostObject(const Tuid16& iid) : fIid(&iid) {}
    ~HostObject() = default;

private:
    const Tuid16* fIid;
};

class HostApplication final : public HostObject<IHostApplication> {
public:
    HostApplication() : HostObject(IHostApplication_iid) {}
    tresult PLUGIN_API getName(TChar* name) override {
        const char* text = "plughost";
        int i = 0;
        for (; text[i] != '\0'; ++i)
            name[i] = static_cast<TChar>(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override {
        *obj = nullptr;
        return kResultFalse;
    }
    FUnknown* unknown() { return this; }
};

// One call of an editor's edit on the component handler.
struct HandlerEdit {
    char kind;  // 'b' beginEdit, 'p' performEdit, 'e' endEdit
    ParamID id;
    double value;  // normalised, performEdit only
};

class ComponentHandler final : public HostObject<IComponentHandler> {
public:
    ComponentHandler() : HostObject(IComponentHandler_iid) {}
    tresult PLUGIN_API beginEdit(ParamID id) override {
        edits.push_back({'b', id, 0.0});
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
        edits.push_back({'p', id, value});
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override {
        edits.push_back({'e', id, 0.0});
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        restarts.push_back(flags);
        return kResultOk;
    }
    std::vector<int32> restarts;
    std::vector<HandlerEdit> edits;
};

// The host's frame around an editor view: a resize the view asks for is
// accepted (the host's window follows when it takes the request) and given
// back to the view through onSize, as hosts do.
class PlugFrame final : public HostObject<IPlugFrame> {
public:
    PlugFrame() : HostObject(IPlugFrame_iid) {}
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        resizeRequested = true;
        requested = *newSize;
        view->onSize(newSize);
        return kResultTrue;
    }
    bool resizeRequested = false;
    ViewRect requested{};
};

// A stream over bytes in memory; reading from a copy, writing appends.
class MemoryStream final : public HostObject<IBStream> {
public:
    MemoryStream() : HostObject(IBStream_iid) {}
    explicit MemoryStream(const std::vector<uint8_t>& bytes) : HostObject(IBStream_iid), fBytes(bytes) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        if (numBytes < 0)
            return kInvalidArgument;
        size_t n = static_cast<size_t>(numBytes);
        if (maxChunk > 0 && n > maxChunk)
            n = maxChunk;
        if (n > fBytes.size() - fPos)
            n = fBytes.size() - fPos;
        if (n > 0)
            std::memcpy(buffer, fBytes.data() + fPos, n);
        fPos += n;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        if (numBytes < 0)
            return kInvalidArgument;
        size_t n = static_cast<size_t>(numBytes);
        if (maxChunk > 0 && n > maxChunk)
            n = maxChunk;
        if (fPos + n > fBytes.size())
            fBytes.resize(fPos + n);
        std::memcpy(fBytes.data() + fPos, buffer, n);
        fPos += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<int32>(n);
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override {
        int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(fPos)
                                                                  : static_cast<int64>(fBytes.size());
        const int64 target = base + pos;
        if (target < 0 || target > static_cast<int64>(fBytes.size()))
            return kInvalidArgument;
        fPos = static_cast<size_t>(target);
        if (result != nullptr)
            *result = target;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = static_cast<int64>(fPos);
        return kResultOk;
    }

    void rewind() { fPos = 0; }
    const std::vector<uint8_t>& bytes() const { return fBytes; }
    size_t maxChunk = 0;  // 0: no limit; else each call moves at most this many bytes

private:
    std::vector<uint8_t> fBytes;
    size_t fPos = 0;
};

class ParamValueQueue final : public HostObject<IParamValueQueue> {
public:
    ParamValueQueue() : HostObject(IParamValueQueue_iid) {}
    static constexpr int32 kMaxPoints = 64;

    ParamID PLUGIN_API getParameterId() override { return fId; }
    int32 PLUGIN_API getPointCount() override { return fCount; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override {
        if (index < 0 || index >= fCount)
            return kInvalidArgument;
        sampleOffset = fOffsets[index];
        value = fValues[index];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override {
        if (fCount >= kMaxPoints)
            return kResultFalse;
        fOffsets[fCount] = sampleOffset;
        fValues[fCount] = value;
        index = fCount++;
        return kResultOk;
    }
    void reset(ParamID id) {
        fId = id;
        fCount = 0;
    }

private:
    ParamID fId = 0;
    int32 fCount = 0;
    int32 fOffsets[kMaxPoints] = {};
    ParamValue fValues[kMaxPoints] = {};
};

class ParameterChanges final : public HostObject<IParameterChanges> {
public:
    ParameterChanges() : HostObject(IParameterChanges_iid) {}
    static constexpr int32 kMaxQueues = 64;

    int32 PLUGIN_API getParameterCount() override { return fCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < fCount ? &fQueues[index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        for (int32 i = 0; i < fCount; ++i) {
            if (fQueues[i].getParameterId() == id) {
                index = i;
                return &fQueues[i];
            }
        }
        if (fCount >= kMaxQueues)
            return nullptr;
        fQueues[fCount].reset(id);
        index = fCount++;
        return &fQueues[index];
    }
    void clear() { fCount = 0; }
    // Convenience for hosts and tests: one point on a parameter's queue.
    void add(ParamID id, int32 offset, ParamValue value) {
        int32 index = 0;
        IParamValueQueue* q = addParameterData(id, index);
        if (q != nullptr)
            q->addPoint(offset, value, index);
    }

private:
    int32 fCount = 0;
    ParamValueQueue fQueues[kMaxQueues];
};

// One block as a host hands it to process: a main bus on each side, in real
// time, 32-bit samples unless told otherwise. Holds the buses the data points
// to, so it is neither copied nor moved.
struct OneBusBlock {
    AudioBusBuffers in{};
    AudioBusBuffers out{};
    ProcessData data{};

    OneBusBlock(float** inputs, int32 inChannels, float** outputs, int32 outChannels, int32 frames,
                IParameterChanges* inChanges, IParameterChanges* outChanges, int32 sampleSize = kSample32) {
        in.numChannels = inChannels;
        in.channelBuffers32 = inputs;
        out.numChannels = outChannels;
        out.channelBuffers32 = outputs;
        data.processMode = kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = inChanges;
        data.outputParameterChanges = outChanges;
    }
    OneBusBlock(const OneBusBlock&) = delete;
    OneBusBlock& operator=(const OneBusBlock&) = delete;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace vst3
