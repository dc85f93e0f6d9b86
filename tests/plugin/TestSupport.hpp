// Test access to the processing class and a few deterministic signals.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "QuorbelPlugin.hpp"

namespace qrtest {

// Reaches the class's protected operations and members, as the kit would.
struct Probe : DISTRHO::QuorbelPlugin {
    using QuorbelPlugin::activate;
    using QuorbelPlugin::getDescription;
    using QuorbelPlugin::getHomePage;
    using QuorbelPlugin::getLabel;
    using QuorbelPlugin::getLicense;
    using QuorbelPlugin::getMaker;
    using QuorbelPlugin::getName;
    using QuorbelPlugin::getParameterValue;
    using QuorbelPlugin::getUniqueId;
    using QuorbelPlugin::getVersion;
    using QuorbelPlugin::initAudioPort;
    using QuorbelPlugin::initParameter;
    using QuorbelPlugin::initProgramName;
    using QuorbelPlugin::ioChanged;
    using QuorbelPlugin::loadProgram;
    using QuorbelPlugin::run;
    using QuorbelPlugin::sampleRateChanged;
    using QuorbelPlugin::setParameterValue;
    using QuorbelPlugin::fChannels;
    using QuorbelPlugin::fEngine;
    using QuorbelPlugin::fParams;

    void runStereo(const float* inL, const float* inR, float* outL, float* outR, uint32_t frames) {
        const float* ins[2] = {inL, inR};
        float* outs[2] = {outL, outR};
        run(ins, outs, frames);
    }
};

// A stereo test signal: a decaying 55 Hz "kick" every quarter second, a
// 300 Hz tone, hats-like noise bursts and some independent noise per side.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

inline Stereo makeBeat(size_t frames, float level = 0.8f, double fs = 48000.0) {
    Stereo s(frames);
    uint32_t seed = 12345u;
    auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double beat = std::fmod(t, 0.25);
        const double kick = std::exp(-beat * 18.0) * std::sin(twoPi * 55.0 * beat);
        const double tone = 0.25 * std::sin(twoPi * 300.0 * t);
        const double hat = std::fmod(t + 0.125, 0.25) < 0.02 ? 0.3 : 0.02;
        const float n1 = noise(), n2 = noise();
        s.l[i] = level * static_cast<float>(0.6 * kick + tone + hat * n1);
        s.r[i] = level * static_cast<float>(0.6 * kick + 0.8 * tone + hat * n2);
    }
    return s;
}

// Runs a whole signal through the plug-in in blocks; returns the output.
inline Stereo runBlocks(Probe& plugin, const Stereo& in, uint32_t block) {
    Stereo out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += block) {
        const uint32_t n = static_cast<uint32_t>(in.size() - pos < block ? in.size() - pos : block);
        plugin.runStereo(&in.l[pos], &in.r[pos], &out.l[pos], &out.r[pos], n);
    }
    return out;
}

inline float sanitised(float x) {
    if (std::isnan(x) || std::isinf(x))
        return 0.0f;
    return x < -16.0f ? -16.0f : (x > 16.0f ? 16.0f : x);
}

}  // namespace qrtest
