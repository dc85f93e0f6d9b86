/*
 * Wraps the one Plugin that createPlugin returns and serves the wrappers everything they ask of
 * it. The constructor copies the parameter descriptions, audio ports and program names once, so
 * later lookups never call into the plug-in. A per-parameter atomic cache holds the values an
 * editor shows, read and written with relaxed ordering. Host values arrive normalised, are mapped
 * to the plain range, and are dropped when they repeat the cached value. Two bit masks record
 * which parameters still owe an editor or host notification, and a queue carries edits until
 * applyQueuedEdits hands them to the plug-in.
 */
#include "PluginInstance.hpp"

#include <cmath>
#include <cstring>

#include "ScopedDenormals.hpp"

namespace DISTRHO {

PluginInstance::PluginInstance() : fPlugin(createPlugin()) {
    Plugin& plugin = *fPlugin;
    fParameterCount = plugin.fKitData.parameterCount;
    fProgramCount = plugin.fKitData.programCount;
    // Every index check below compares against this clamped count, so parameters past
    // kMaxParameters are never initialised or reachable.
    if (fParameterCount > kMaxParameters)
        fParameterCount = kMaxParameters;

    fStereoGroup.name = "Stereo";
    fStereoGroup.symbol = "dpf_stereo";
    fMonoGroup.name = "Mono";
    fMonoGroup.symbol = "dpf_mono";

    for (uint32 i = 0; i < DISTRHO_PLUGIN_NUM_INPUTS; ++i)
        plugin.initAudioPort(true, i, fInputPorts[i]);
    for (uint32 i = 0; i < DISTRHO_PLUGIN_NUM_OUTPUTS; ++i)
        plugin.initAudioPort(false, i, fOutputPorts[i]);

    // Each array gets at least one element even with no parameters, so the index-0 fallback in
    // getParameter always has an element to refer to.
    fParameters.reset(new Parameter[fParameterCount > 0 ? fParameterCount : 1]);
    fCache.reset(new std::atomic<float>[fParameterCount > 0 ? fParameterCount : 1]);
    fLastReported.reset(new float[fParameterCount > 0 ? fParameterCount : 1]);
    for (uint32 i = 0; i < fParameterCount; ++i) {
        plugin.initParameter(i, fParameters[i]);
        // Both the editor cache and the last reported value start at the parameter's default,
        // before any host or state has set a value.
        const float def = fParameters[i].ranges.def;
        fCache[i].store(def, std::memory_order_relaxed);
        fLastReported[i] = def;
    }

    // The predefined port groups are named by the kit; the plug-in is asked
    // only about groups of its own.
    fProgramNames.reset(new String[fProgramCount > 0 ? fProgramCount : 1]);
    for (uint32 i = 0; i < fProgramCount; ++i)
        plugin.initProgramName(i, fProgramNames[i]);
}

PluginInstance::~PluginInstance() = default;

const char* PluginInstance::getName() const { return fPlugin->getName(); }
const char* PluginInstance::getLabel() const { return fPlugin->getLabel(); }
const char* PluginInstance::getDescription() const { return fPlugin->getDescription(); }
const char* PluginInstance::getMaker() const { return fPlugin->getMaker(); }
const char* PluginInstance::getHomePage() const { return fPlugin->getHomePage(); }
const char* PluginInstance::getLicense() const { return fPlugin->getLicense(); }
uint32 PluginInstance::getVersion() const { return fPlugin->getVersion(); }
int64 PluginInstance::getUniqueId() const { return fPlugin->getUniqueId(); }

uint32 PluginInstance::getAudioPortCount(bool input) const noexcept {
    return input ? DISTRHO_PLUGIN_NUM_INPUTS : DISTRHO_PLUGIN_NUM_OUTPUTS;
}

const AudioPort& PluginInstance::getAudioPort(bool input, uint32 index) const noexcept {
    // An index out of range falls back to port 0 rather than reading past the array.
    if (input)
        return fInputPorts[index < DISTRHO_PLUGIN_NUM_INPUTS ? index : 0];
    return fOutputPorts[index < DISTRHO_PLUGIN_NUM_OUTPUTS ? index : 0];
}

const PortGroup& PluginInstance::getPortGroup(uint32 groupId) const noexcept {
    if (groupId == kPortGroupStereo)
        return fStereoGroup;
    if (groupId == kPortGroupMono)
        return fMonoGroup;
    return fNoGroup;
}

const Parameter& PluginInstance::getParameter(uint32 index) const noexcept {
    return fParameters[index < fParameterCount ? index : 0];
}

bool PluginInstance::isParameterOutput(uint32 index) const noexcept {
    return index < fParameterCount && (fParameters[index].hints & kParameterIsOutput) != 0;
}

int32 PluginInstance::findInputParameterBySymbol(const char* symbol) const noexcept {
    if (symbol == nullptr)
        return -1;
    // Only input parameters match, and the first one wins when two share a symbol.
    for (uint32 i = 0; i < fParameterCount; ++i)
        if (!isParameterOutput(i) && std::strcmp(fParameters[i].symbol.buffer(), symbol) == 0)
            return static_cast<int32>(i);
    return -1;
}

const char* PluginInstance::getProgramName(uint32 index) const noexcept {
    return index < fProgramCount ? fProgramNames[index].buffer() : "";
}

float PluginInstance::getParameterValue(uint32 index) const noexcept {
    if (index >= fParameterCount)
        return 0.0f;
    // Reads the plug-in's own value, not the cache, which may hold a value from outside.
    return fPlugin->getParameterValue(index);
}

void PluginInstance::setParameterValue(uint32 index, float value) noexcept {
    if (index >= fParameterCount)
        return;
    // An output's cache holds what was last reported from the plug-in; a
    // value from outside (a misbehaving host) must not show in an editor.
    if (!isParameterOutput(index))
        fCache[index].store(value, std::memory_order_relaxed);
    fPlugin->setParameterValue(index, value);
}

float PluginInstance::getCachedValue(uint32 index) const noexcept {
    return index < fParameterCount ? fCache[index].load(std::memory_order_relaxed) : 0.0f;
}

void PluginInstance::setCachedValue(uint32 index, float value) noexcept {
    if (index < fParameterCount)
        fCache[index].store(value, std::memory_order_relaxed);
}

float PluginInstance::normalisedToPlain(uint32 index, double normalised) const noexcept {
    const Parameter& p = getParameter(index);
    const float min = p.ranges.min;
    const float max = p.ranges.max;
    float plain;
    // Values outside [0, 1] pin to the ends, and values in between map linearly in double: min
    // -12, max 12, 0.25 gives -12 + 0.25 * 24 = -6. A boolean then snaps to an end: min 0, max 1,
    // 0.5 gives 0.5, which is not above the middle 0.5, so it becomes 0.
    if (normalised <= 0.0)
        plain = min;
    else if (normalised >= 1.0)
        plain = max;
    else
        plain = static_cast<float>(min + normalised * static_cast<double>(max - min));
    if ((p.hints & kParameterIsBoolean) != 0) {
        const float middle = min + (max - min) / 2.0f;
        plain = plain > middle ? max : min;
    }
    return plain;
}

double PluginInstance::plainToNormalised(uint32 index, double plain) const noexcept {
    const Parameter& p = getParameter(index);
    const double min = p.ranges.min;
    const double max = p.ranges.max;
    // An empty or reversed range gives 0. A NaN plain value makes n NaN, and the test below also
    // turns that into 0. Min 0, max 10: plain 2.5 gives 0.25, and 12 gives 1.
    if (!(max > min))
        return 0.0;
    const double n = (plain - min) / (max - min);
    if (!(n > 0.0))
        return 0.0;
    return n < 1.0 ? n : 1.0;
}

static bool isWithinRange(const Parameter& p, float value) noexcept {
    return value >= p.ranges.min && value <= p.ranges.max;  // false for NaN
}

bool PluginInstance::setParameterNormalised(uint32 index, double normalised) noexcept {
    // The result tells whether the value reached the plug-in. NaN is refused here, before
    // normalisedToPlain could turn it into a value.
    if (!isParameterInput(index) || std::isnan(normalised))
        return false;
    const Parameter& p = getParameter(index);
    const float cached = getCachedValue(index);
    const float plain = normalisedToPlain(index, normalised);
    // A restored state may leave a non-number or a value beyond the range in
    // the cache; it tells nothing of what the plug-in holds, so no host value
    // is dropped as "the same" against it.
    if (isWithinRange(p, cached)) {
        // A boolean counts as the same when the new and cached values fall on the same side of the
        // middle. Others count as the same when they lie within kNormalisedDropThreshold in
        // normalised terms.
        if ((p.hints & kParameterIsBoolean) != 0) {
            const float middle = p.ranges.min + (p.ranges.max - p.ranges.min) / 2.0f;
            if ((plain > middle) == (cached > middle))
                return false;
        } else if (std::fabs(plainToNormalised(index, cached) - normalised) < kNormalisedDropThreshold) {
            return false;
        }
    }
    setParameterValue(index, plain);
    return true;
}

void PluginInstance::loadProgram(uint32 program) noexcept {
    if (program < fProgramCount)
        fPlugin->loadProgram(program);
}

void PluginInstance::refreshCacheFromPlugin() noexcept {
    // Outputs are skipped because their cache holds what was last reported, not what
    // getParameterValue returns now.
    for (uint32 i = 0; i < fParameterCount; ++i)
        if (!isParameterOutput(i))
            setCachedValue(i, fPlugin->getParameterValue(i));
}

double PluginInstance::getSampleRate() const noexcept { return fPlugin->fKitData.sampleRate; }

uint32 PluginInstance::getBufferSize() const noexcept { return fPlugin->fKitData.bufferSize; }

void PluginInstance::activate() noexcept {
    if (fActive.load(std::memory_order_acquire))
        return;
    // The flag flips before the plug-in's hook runs. A second activate or deactivate in a row
    // reaches the plug-in only once.
    fActive.store(true, std::memory_order_release);
    fPlugin->activate();
}

void PluginInstance::deactivate() noexcept {
    if (!fActive.load(std::memory_order_acquire))
        return;
    fActive.store(false, std::memory_order_release);
    fPlugin->deactivate();
}

void PluginInstance::setSampleRate(double sampleRate) noexcept {
    const double previous = fPlugin->fKitData.sampleRate;
    // The rate is stored before sampleRateChanged runs, so the hook's getSampleRate already sees
    // it. A change below kSampleRateChangeThreshold is still stored, but it calls no hook.
    fPlugin->fKitData.sampleRate = sampleRate;
    // NaN compares false: a rate that is not a number always counts as a change.
    if (!(std::fabs(sampleRate - previous) < kSampleRateChangeThreshold))
        fPlugin->sampleRateChanged(sampleRate);
}

void PluginInstance::setBufferSize(uint32 bufferSize) noexcept {
    // Only an exact change calls bufferSizeChanged.
    if (fPlugin->fKitData.bufferSize == bufferSize)
        return;
    fPlugin->fKitData.bufferSize = bufferSize;
    fPlugin->bufferSizeChanged(bufferSize);
}

void PluginInstance::setupProcessing(double sampleRate, uint32 maxBlockSize) noexcept {
    const bool wasActive = isActive();
    // The plug-in is deactivated around the changes so its hooks never run while it is active. It
    // is reactivated only when it was active before.
    if (wasActive)
        deactivate();
    setSampleRate(sampleRate);
    setBufferSize(maxBlockSize);
    if (wasActive)
        activate();
}

void PluginInstance::activateWith(double sampleRate, uint32 maxBlockSize) noexcept {
    // When already active, the rate and size hooks still run, but activate returns early.
    setSampleRate(sampleRate);
    setBufferSize(maxBlockSize);
    activate();
}

void PluginInstance::run(const float** inputs, float** outputs, uint32 frames) noexcept {
    // A block of zero frames never reaches the plug-in. Denormal handling is set only for the
    // duration of run.
    if (frames == 0)
        return;
    const ScopedDenormals noDenormals;
    fPlugin->run(inputs, outputs, frames);
}

bool PluginInstance::markForEditor(uint32 index) noexcept {
    if (index >= fParameterCount)
        return false;
    const uint64 bit = uint64(1) << index;
    // True only for the call that sets the bit; until the bit is cleared, later calls return
    // false. Index 3 gives bit 8.
    return (fEditorMarks.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
}

bool PluginInstance::markForHost(uint32 index) noexcept {
    if (index >= fParameterCount)
        return false;
    const uint64 bit = uint64(1) << index;
    return (fHostMarks.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
}

bool PluginInstance::queueEdit(uint32 index, float value) noexcept {
    if (!isParameterInput(index))
        return false;
    // Outputs are refused, and false also comes back when push fails.
    return fEdits.push(QueuedEdit{index, value});
}

void PluginInstance::applyQueuedEdits() noexcept {
    QueuedEdit edit;
    // Each edit goes through setParameterValue, so the cache of an input follows what the plug-in
    // receives.
    while (fEdits.pop(edit))
        setParameterValue(edit.index, edit.value);
}

}  // namespace DISTRHO
