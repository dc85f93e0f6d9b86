// A plug-in that records the kit's calls, for testing the core on its own.
#pragma once

#include <string>
#include <vector>

#include "DistrhoPlugin.hpp"

namespace DISTRHO {

class FakePlugin : public Plugin {
public:
    FakePlugin();

    static FakePlugin* last;     // the object createPlugin made last
    std::vector<std::string> calls;
    float values[3] = {0.0f, 0.0f, -90.0f};
    unsigned runMxcsr = 0;       // the floating-point mode seen inside run
    uint32 runFrames = 0;

protected:
    const char* getLabel() const override { return "Fake"; }
    const char* getMaker() const override { return "Nobody"; }
    const char* getLicense() const override { return "none"; }
    uint32 getVersion() const override { return d_version(1, 2, 3); }
    void initAudioPort(bool input, uint32 index, AudioPort& port) override;
    void initParameter(uint32 index, Parameter& parameter) override;
    void initProgramName(uint32 index, String& name) override;
    float getParameterValue(uint32 index) const override;
    void setParameterValue(uint32 index, float value) override;
    void loadProgram(uint32 index) override;
    void activate() override;
    void deactivate() override;
    void run(const float** inputs, float** outputs, uint32 frames) override;
    void bufferSizeChanged(uint32 size) override;
    void sampleRateChanged(double rate) override;
};

}  // namespace DISTRHO
