// The processing core: parameter smoothing, filters, detectors, the
// dynamic reductions, the peak control and the block meters. Plain data:
// it owns no memory beyond itself, takes no lock and knows nothing of the kit.
#pragma once

#include <cstdint>

#include "QuorbelParameters.hpp"

namespace DISTRHO {

// One second-order section, transposed direct form II, a0 normalised to 1.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    float process(float x) noexcept {
        const double xd = x;
        const double y = b0 * xd + s1;
        s1 = (b1 * xd - a1 * y) + s2;
        s2 = b2 * xd - a2 * y;
        return static_cast<float>(y);
    }
};

// Per-sample values of one chunk of a block, one row per value: each step
// of the chain reads the rows of the steps before it and writes its own.
// Rows hold a whole number of the widest vectors, so the steps without state
// run over whole vectors; what lies beyond the chunk's samples means nothing.
struct ChainScratch {
    static constexpr uint32_t kFrames = 64;

    // Smoothed parameters. Two sets: the smoothing of a chunk runs beside
    // the last steps of the chunk before it.
    struct Smoothed {
        float value[kInputParameterCount][kFrames];
    } smoothed[2];
    float improve[kFrames];                       // processing amount p, 0 to 1
    float lowAmount[kFrames];                     // Slow * p
    float cleanAmount[kFrames];                   // Sclean * p
    float character[kFrames];                     // q
    float wet[kFrames];                           // the mix's wet amount
    float inputGain[kFrames];
    float outputGain[kFrames];
    float dry[2][kFrames];
    float gained[2][kFrames];  // after the input gain
    float x[2][kFrames];       // after the scaled high-pass
    float low[2][kFrames];     // the 120 Hz low-pass: the low band
    float lp700[2][kFrames];
    float lp5k[2][kFrames];
    float high[2][kFrames];
    float envFast[kFrames];
    float envSlow[kFrames];
    float meanSquare[4][kFrames];  // mid, low, high, full band
    float reduction[3][kFrames];   // mid, low, high, dB
    float highGain[kFrames];
    float outPunchGain[kFrames];   // output gain times punch gain
    float v[2][kFrames];           // into the low-mid cut
    float z[2][kFrames];           // out of the presence stage
    float w[2][kFrames];           // before the peak control
    float over[kFrames];           // dB above -6 dBFS
    float peakReduction[kFrames];
    float zeros[kFrames];          // an input row of zeros, never written
    float unused[kFrames];         // an output row that nothing reads
};

struct DspEngine {
    double fSampleRate = 48000.0;
    float fTarget[kInputParameterCount] = {0.0f, 45.0f, 35.0f, 25.0f, 35.0f, 0.0f, 15.0f, 100.0f, 0.0f, 0.0f};
    float fSmooth[kInputParameterCount] = {0.0f, 45.0f, 35.0f, 25.0f, 35.0f, 0.0f, 15.0f, 100.0f, 0.0f, 0.0f};
    Biquad fHighPass[2];
    Biquad fLowMidCut[2];
    Biquad fPresence[2];
    float fLp120[2] = {0.0f, 0.0f};
    float fLp700[2] = {0.0f, 0.0f};
    float fLp5k[2] = {0.0f, 0.0f};
    float fEnergyFull = 0.0f;
    float fEnergyLow = 0.0f;
    float fEnergyMid = 0.0f;
    float fEnergyHigh = 0.0f;
    float fEnvFast = 0.0f;
    float fEnvSlow = 0.0f;
    float fLowReduction = 0.0f;
    float fMidReduction = 0.0f;
    float fHighReduction = 0.0f;
    float fPeakReduction = 0.0f;
    float fSmoothCoef = 0.0f;
    float fLp120Coef = 0.0f;
    float fLp700Coef = 0.0f;
    float fLp5kCoef = 0.0f;
    float fEnergyCoef = 0.0f;
    float fFastCoef = 0.0f;
    float fSlowCoef = 0.0f;
    float fAttackCoef = 0.0f;
    float fReleaseCoef = 0.0f;
    float fPeakReleaseCoef = 0.0f;
    float fBlockInPeak = 0.0f;
    float fBlockOutPeak = 0.0f;
    float fBlockPeakReduction = 0.0f;
    float fBlockLowReduction = 0.0f;
    uint32_t fSampleCounter = 0;
    float fLastMidReduction = -1000.0f;
    float fLastDefinitionAmount = -1000.0f;

    // Whether the steps without state use eight float lanes (AVX2, when the
    // processor has it) instead of four (SSE2). Both give the same results.
    bool fWideLanes = wideLanesAvailable();
    ChainScratch fScratch{};

    DspEngine() noexcept { prepare(48000.0); }

    // Sets the engine up for a rate (8000 to 384000 Hz, else 48000): new
    // coefficients, smoothing snapped to the targets, all history cleared.
    void prepare(double sampleRate) noexcept;

    // Redesigns the three filter stages when their driving values moved.
    void updateFilters() noexcept;

    // One block: the chain's steps in turn over each chunk of it, with the
    // results of a sample-by-sample run. channels is 0, 1 or 2 (more count as 2).
    void process(const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept;

    // Whether this build and this processor can run the eight-lane steps.
    static bool wideLanesAvailable() noexcept;
};

}  // namespace DISTRHO
