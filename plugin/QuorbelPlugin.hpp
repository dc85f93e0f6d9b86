// Quorbel Rumbelo's processing class: the plug-in information, the fourteen
// parameters and their lock-free store, the five programs, and the block
// driver around the engine.
#pragma once

#include <atomic>

#include "DistrhoPlugin.hpp"
#include "DspEngine.hpp"
#include "QuorbelParameters.hpp"

namespace DISTRHO {

class QuorbelPlugin : public Plugin {
public:
    QuorbelPlugin();
    ~QuorbelPlugin() override;

protected:
    const char* getLabel() const override;
    const char* getDescription() const override;
    const char* getMaker() const override;
    const char* getHomePage() const override;
    const char* getLicense() const override;
    uint32 getVersion() const override;

    void initAudioPort(bool input, uint32 index, AudioPort& port) override;
    void initParameter(uint32 index, Parameter& parameter) override;
    void initProgramName(uint32 index, String& programName) override;

    float getParameterValue(uint32 index) const override;
    void setParameterValue(uint32 index, float value) override;
    void loadProgram(uint32 index) override;

    void activate() override;
    void run(const float** inputs, float** outputs, uint32 frames) override;
    void sampleRateChanged(double newSampleRate) override;
    void ioChanged(uint16 numInputs, uint16 numOutputs) override;

    // Copies the ten input values, each clamped, into the engine's targets;
    // a value that is not finite leaves its target as it was.
    void copyTargets() noexcept;

    DspEngine fEngine;
    uint32 fChannels;
    std::atomic<float> fParams[kParameterCount];

    static_assert(std::atomic<float>::is_always_lock_free, "the parameter store must be lock-free");
};

}  // namespace DISTRHO
