// The kit's side of one plug-in object, shared by both module wrappers:
// it makes the object through createPlugin, keeps the parameter records,
// the kit's value cache and the current program, converts host values,
// applies the activation and sample-rate rules, finds the outputs that
// moved, and carries the marks and edits between editor, host and audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "DistrhoPlugin.hpp"
#include "SpscQueue.hpp"

namespace DISTRHO {

class PluginInstance {
public:
    // Smallest move of an output that is reported again.
    static constexpr float kOutputReportThreshold = 1.1920929e-7f;
    // Smallest move of a VST3-normalised value that reaches the plug-in.
    static constexpr double kNormalisedDropThreshold = 1e-7;
    // Smallest move of the sample rate that counts as a change.
    static constexpr double kSampleRateChangeThreshold = 2.220446049250313e-16;
    // The kit supports up to this many parameters (one bit each in the marks).
    static constexpr uint32 kMaxParameters = 64;

    // Makes the object and runs, in order: initAudioPort for every input and
    // output, initParameter for every parameter, initProgramName for every
    // program. Throws what createPlugin or an init call throws; the wrappers
    // catch it at their entry points.
    PluginInstance();
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // ---- information (main thread) ----
    const char* getName() const;
    const char* getLabel() const;
    const char* getDescription() const;
    const char* getMaker() const;
    const char* getHomePage() const;
    const char* getLicense() const;
    uint32 getVersion() const;
    int64 getUniqueId() const;

    uint32 getAudioPortCount(bool input) const noexcept;
    const AudioPort& getAudioPort(bool input, uint32 index) const noexcept;
    // Name and symbol of a port group: the kit's own for the predefined ones.
    const PortGroup& getPortGroup(uint32 groupId) const noexcept;

    uint32 getParameterCount() const noexcept { return fParameterCount; }
    bool isParameterIndex(uint32 index) const noexcept { return index < fParameterCount; }
    const Parameter& getParameter(uint32 index) const noexcept;
    bool isParameterOutput(uint32 index) const noexcept;
    bool isParameterInput(uint32 index) const noexcept {
        return index < fParameterCount && !isParameterOutput(index);
    }
    // First input parameter whose symbol equals the text byte for byte, or -1.
    int32 findInputParameterBySymbol(const char* symbol) const noexcept;

    uint32 getProgramCount() const noexcept { return fProgramCount; }
    const char* getProgramName(uint32 index) const noexcept;

    // ---- values (any thread unless noted) ----
    // The plug-in's own value (its getParameterValue); 0 for a bad index.
    float getParameterValue(uint32 index) const noexcept;
    // Stores an input's value in the kit's cache, then hands it to the plug-in.
    void setParameterValue(uint32 index, float value) noexcept;
    // The kit's cache: what the kit passed on or read last.
    float getCachedValue(uint32 index) const noexcept;
    void setCachedValue(uint32 index, float value) noexcept;

    // Host plain value from a normalised one: n <= 0 gives min, n >= 1 max,
    // else min + n (max - min); booleans snap to max above the midpoint.
    float normalisedToPlain(uint32 index, double normalised) const noexcept;
    // Normalised over the parameter's range, limited to [0, 1].
    double plainToNormalised(uint32 index, double plain) const noexcept;
    // A VST3 host value for an input parameter. Drops a value less than 1e-7
    // away from the cached value's normalised form, and a boolean that stays
    // on the same side, unless the cached value is not a number or lies
    // outside the range; otherwise sets the value and returns true.
    bool setParameterNormalised(uint32 index, double normalised) noexcept;

    // ---- programs (main thread) ----
    uint32 getCurrentProgram() const noexcept { return fCurrentProgram.load(std::memory_order_relaxed); }
    void setCurrentProgram(uint32 program) noexcept { fCurrentProgram.store(program, std::memory_order_relaxed); }
    // Loads a program into the plug-in when it exists; changes no mark.
    void loadProgram(uint32 program) noexcept;
    // Re-reads every input's value from the plug-in into the cache.
    void refreshCacheFromPlugin() noexcept;

    // ---- activation and rates ----
    double getSampleRate() const noexcept;
    uint32 getBufferSize() const noexcept;
    bool isActive() const noexcept { return fActive.load(std::memory_order_acquire); }
    void activate() noexcept;
    void deactivate() noexcept;
    // Stores the rate; calls sampleRateChanged when it moved by at least
    // kSampleRateChangeThreshold. Only while inactive.
    void setSampleRate(double sampleRate) noexcept;
    // Stores the largest block size; calls bufferSizeChanged when it changed.
    void setBufferSize(uint32 bufferSize) noexcept;
    // VST3 setupProcessing: deactivate if active, store rate and block size,
    // activate again if it was active.
    void setupProcessing(double sampleRate, uint32 maxBlockSize) noexcept;
    // CLAP activate: store rate and block size, then activate.
    void activateWith(double sampleRate, uint32 maxBlockSize) noexcept;

    // ---- audio thread ----
    // Activates an inactive object (both modules do so before a block).
    void activateIfInactive() noexcept {
        if (!isActive())
            activate();
    }
    // One block through the plug-in's run, with flush-to-zero on; frames of
    // 0 are not passed on.
    void run(const float** inputs, float** outputs, uint32 frames) noexcept;

    // After a block (or a flush): every output that moved by at least the
    // threshold since its last report gets the new value in the cache, a mark
    // for the editor, and is handed to report(index, plainValue).
    template <typename ReportFn>
    void reportMovedOutputs(ReportFn&& report) noexcept {
        for (uint32 i = 0; i < fParameterCount; ++i) {
            if (!isParameterOutput(i))
                continue;
            const float value = getParameterValue(i);
            const float last = fLastReported[i];
            if (!(value - last >= kOutputReportThreshold || last - value >= kOutputReportThreshold))
                continue;
            fLastReported[i] = value;
            setCachedValue(i, value);
            markForEditor(i);
            report(i, value);
        }
    }

    // ---- marks: what changed on the plug-in's side for the editor or host ----
    // Each mark answers whether it was not set before.
    bool markForEditor(uint32 index) noexcept;
    uint64 takeEditorMarks() noexcept { return fEditorMarks.exchange(0, std::memory_order_acq_rel); }
    void clearEditorMarks() noexcept { fEditorMarks.store(0, std::memory_order_release); }
    void markProgramForEditor() noexcept { fProgramMark.store(true, std::memory_order_release); }
    bool takeProgramMark() noexcept { return fProgramMark.exchange(false, std::memory_order_acq_rel); }
    bool markForHost(uint32 index) noexcept;
    uint64 takeHostMarks() noexcept { return fHostMarks.exchange(0, std::memory_order_acq_rel); }
    // Withdraws marks (one bit per index) that are no longer to be delivered.
    void unmarkForEditor(uint64 bits) noexcept { fEditorMarks.fetch_and(~bits, std::memory_order_acq_rel); }
    void unmarkForHost(uint64 bits) noexcept { fHostMarks.fetch_and(~bits, std::memory_order_acq_rel); }

    // ---- edits from the editor to the audio thread ----
    // Main thread: queue a value for the plug-in; false when the queue is full.
    bool queueEdit(uint32 index, float value) noexcept;
    // Audio thread: hand every queued value to setParameterValue.
    void applyQueuedEdits() noexcept;

    Plugin* getPlugin() const noexcept { return fPlugin.get(); }

private:
    struct QueuedEdit {
        uint32 index;
        float value;
    };

    std::unique_ptr<Plugin> fPlugin;
    uint32 fParameterCount = 0;
    uint32 fProgramCount = 0;

    AudioPort fInputPorts[DISTRHO_PLUGIN_NUM_INPUTS > 0 ? DISTRHO_PLUGIN_NUM_INPUTS : 1];
    AudioPort fOutputPorts[DISTRHO_PLUGIN_NUM_OUTPUTS > 0 ? DISTRHO_PLUGIN_NUM_OUTPUTS : 1];
    PortGroup fStereoGroup;
    PortGroup fMonoGroup;
    PortGroup fNoGroup;

    std::unique_ptr<Parameter[]> fParameters;
    std::unique_ptr<String[]> fProgramNames;
    std::unique_ptr<std::atomic<float>[]> fCache;
    std::unique_ptr<float[]> fLastReported;     // audio thread (or flush)

    std::atomic<uint32> fCurrentProgram{0};
    std::atomic<bool> fActive{false};
    std::atomic<uint64> fEditorMarks{0};
    std::atomic<uint64> fHostMarks{0};
    std::atomic<bool> fProgramMark{false};

    SpscQueue<QueuedEdit, 1024> fEdits;
};

}  // namespace DISTRHO
