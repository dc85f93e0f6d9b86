/*
 * Connects the host to the engine through an array of fourteen atomic floats. setParameterValue
 * and loadProgram write the ten inputs, run writes the four meters, and getParameterValue reads
 * any slot. Before each activate and each run, the ten inputs are copied, clamped, into the
 * engine's targets. run then zeroes the engine's four block readings, lets it process, and stores
 * the two peaks in dB and the two reductions as given. ioChanged caps the channel count handed to
 * the engine at two.
 */
#include "QuorbelPlugin.hpp"

#include <cmath>

namespace DISTRHO {

// Starts with two channels, the count run passes to the engine until ioChanged reports another.
QuorbelPlugin::QuorbelPlugin()
    : Plugin(kParameterCount, kPresetCount, 0),
      fEngine(),  // set up for 48000 Hz until the first activate
      fChannels(2) {
    // Meter slots start at their defaults too, so the host reads -90 dB peaks and 0 dB reductions
    // before the first block.
    for (uint32 i = 0; i < kParameterCount; ++i)
        fParams[i].store(kParameterTable[i].def);
}

QuorbelPlugin::~QuorbelPlugin() = default;

const char* QuorbelPlugin::getLabel() const { return "QuorbelRumbelo"; }

const char* QuorbelPlugin::getDescription() const {
    return "Quorbel Rumbelo: instrumental bus balance, low-end control, transient emphasis, tonal cleanup and "
           "sample-peak headroom. 0.1.1 beta.";
}

const char* QuorbelPlugin::getMaker() const { return "Quorbel"; }

const char* QuorbelPlugin::getHomePage() const { return ""; }

const char* QuorbelPlugin::getLicense() const { return "Proprietary"; }

uint32 QuorbelPlugin::getVersion() const { return d_version(0, 1, 2); }

void QuorbelPlugin::initAudioPort(bool input, uint32 index, AudioPort& port) {
    Plugin::initAudioPort(input, index, port);
    port.groupId = kPortGroupStereo;
}

void QuorbelPlugin::initParameter(uint32 index, Parameter& parameter) {
    const ParameterSpec& spec = kParameterTable[index];
    parameter.name = spec.name;
    parameter.symbol = spec.symbol;
    parameter.unit = spec.unit;
    parameter.ranges.min = spec.min;
    parameter.ranges.max = spec.max;
    parameter.ranges.def = spec.def;
    // Indices 0 to 9 become automatable inputs and 10 to 13 output meters; bypass then gets the
    // boolean hint and the host's bypass designation instead.
    parameter.hints = index < kInputParameterCount ? kParameterIsAutomatable : kParameterIsOutput;
    if (index == kBypass) {
        parameter.hints = kParameterIsAutomatable | kParameterIsBoolean;
        parameter.designation = kParameterDesignationBypass;
    }
}

void QuorbelPlugin::initProgramName(uint32 index, String& programName) { programName = kPresetNames[index]; }

float QuorbelPlugin::getParameterValue(uint32 index) const {
    return index < kParameterCount ? fParams[index].load() : 0.0f;
}

void QuorbelPlugin::setParameterValue(uint32 index, float value) {
    if (index >= kInputParameterCount)
        return;
    // Without this, a NaN would come out of the clamp as the maximum, since both of its
    // comparisons are false; infinities are dropped as well, so the slot keeps its last value.
    if (std::isnan(value) || std::fabs(value) == INFINITY)
        return;
    // Out-of-range values are clamped; for example, 25 on kInput is stored as 18.
    fParams[index].exchange(clampToParameterRange(index, value));
}

void QuorbelPlugin::loadProgram(uint32 index) {
    if (index >= kPresetCount)
        return;
    // Through the virtual operation, so program values take the host's checks.
    for (uint32 k = 0; k < kInputParameterCount; ++k)
        setParameterValue(k, kPresetValues[index][k]);
}

void QuorbelPlugin::copyTargets() noexcept {
    for (uint32 k = 0; k < kInputParameterCount; ++k) {
        const float value = fParams[k].load();
        if (std::isfinite(value))
            fEngine.fTarget[k] = clampToParameterRange(k, value);
    }
}

void QuorbelPlugin::activate() {
    copyTargets();
    fEngine.prepare(getSampleRate());
}

void QuorbelPlugin::sampleRateChanged(double newSampleRate) {
    // Targets stay those of the last activate or block.
    fEngine.prepare(newSampleRate);
}

void QuorbelPlugin::run(const float** inputs, float** outputs, uint32 frames) {
    copyTargets();

    fEngine.fBlockInPeak = 0.0f;
    fEngine.fBlockOutPeak = 0.0f;
    fEngine.fBlockPeakReduction = 0.0f;
    fEngine.fBlockLowReduction = 0.0f;

    fEngine.process(inputs, outputs, frames, fChannels);

    const auto peakDb = [](float linear) noexcept {
        // Floors the level at 3.16228e-5, which is -90 dB, so silence gives -90 rather than
        // log10f(0); a NaN also fails the comparison and reads -90. At the top, 4.0 linear is
        // 12.04 dB and is capped at 12.
        const float p = linear > 3.16228e-5f ? linear : 3.16228e-5f;
        float db = 20.0f * log10f(p);
        db = db < 12.0f ? db : 12.0f;
        return db > -90.0f ? db : -90.0f;
    };
    fParams[kInPeak].exchange(peakDb(fEngine.fBlockInPeak));
    fParams[kOutPeak].exchange(peakDb(fEngine.fBlockOutPeak));
    // Reductions are stored as the engine reports them, with no conversion or clamping.
    fParams[kPeakGr].exchange(fEngine.fBlockPeakReduction);
    fParams[kLowGr].exchange(fEngine.fBlockLowReduction);
}

void QuorbelPlugin::ioChanged(uint16 numInputs, uint16) {
    // The engine and the module have two channels; a larger count would make
    // the engine index buffers the host never gave.
    fChannels = numInputs < 2 ? numInputs : 2;
}

Plugin* createPlugin() { return new QuorbelPlugin(); }

}  // namespace DISTRHO
