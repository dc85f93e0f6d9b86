#include "FakePlugin.hpp"

#include <cstdio>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace DISTRHO {

// Each constructor overwrites last, so it points at the most recently built fake.
FakePlugin* FakePlugin::last = nullptr;

FakePlugin::FakePlugin() : Plugin(3, 2, 0) { last = this; }

void FakePlugin::initAudioPort(bool input, uint32 index, AudioPort& port) {
    // The base call fills the default name and symbol first, and only the group is overridden.
    Plugin::initAudioPort(input, index, port);
    port.groupId = kPortGroupStereo;
    calls.push_back(std::string("initAudioPort ") + (input ? "in " : "out ") + std::to_string(index));
}

void FakePlugin::initParameter(uint32 index, Parameter& parameter) {
    calls.push_back("initParameter " + std::to_string(index));
    switch (index) {
    case 0:
        parameter.hints = kParameterIsAutomatable;
        parameter.symbol = "gain";
        // Ranges are default, minimum, maximum, so gain starts at 0 within -10 to 10.
        parameter.ranges = {0.0f, -10.0f, 10.0f};
        break;
    case 1:
        parameter.hints = kParameterIsAutomatable | kParameterIsBoolean;
        parameter.symbol = "toggle";
        parameter.ranges = {0.0f, 0.0f, 1.0f};
        break;
    default:
        parameter.hints = kParameterIsOutput;
        parameter.symbol = "meter";
        // The meter's default of -90 matches the starting value in values[2].
        parameter.ranges = {-90.0f, -90.0f, 12.0f};
        break;
    }
}

void FakePlugin::initProgramName(uint32 index, String& name) {
    calls.push_back("initProgramName " + std::to_string(index));
    name = index == 0 ? "first" : "second";
}

float FakePlugin::getParameterValue(uint32 index) const { return index < 3 ? values[index] : 0.0f; }

void FakePlugin::setParameterValue(uint32 index, float value) {
    char text[64];
    // %g drops trailing zeros, so setting 4.0 on index 0 is recorded as "set 0 4".
    std::snprintf(text, sizeof(text), "set %u %g", index, static_cast<double>(value));
    calls.push_back(text);
    // Only the two inputs are stored, so the meter keeps whatever the test writes into values[2].
    if (index < 2)
        values[index] = value;
}

void FakePlugin::loadProgram(uint32 index) { calls.push_back("loadProgram " + std::to_string(index)); }

void FakePlugin::activate() { calls.push_back("activate"); }

void FakePlugin::deactivate() { calls.push_back("deactivate"); }

void FakePlugin::run(const float**, float**, uint32 frames) {
    runFrames = frames;
#if defined(__x86_64__)
    // The control register is read inside run to show which denormal mode the core set around the
    // call.
    runMxcsr = _mm_getcsr();
#endif
}

void FakePlugin::bufferSizeChanged(uint32 size) { calls.push_back("bufferSizeChanged " + std::to_string(size)); }

void FakePlugin::sampleRateChanged(double rate) {
    char text[64];
    // %.17g prints a whole rate without decimals, so 48000 is recorded as "sampleRateChanged
    // 48000".
    std::snprintf(text, sizeof(text), "sampleRateChanged %.17g", rate);
    calls.push_back(text);
}

Plugin* createPlugin() { return new FakePlugin(); }

}  // namespace DISTRHO
