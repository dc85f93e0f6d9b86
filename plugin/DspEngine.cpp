/*
 * Sets up and runs the engine. prepare checks the rate, derives the one-pole coefficients, snaps
 * smoothing to the targets, clears every filter and detector history and then forces a filter
 * design. updateFilters designs the three second-order stages for channel 0 only when the mid
 * reduction or the definition amount has moved, then copies those coefficients to channel 1.
 * process hands each block to the eight-lane chain when that chain is built in and the processor
 * has AVX2, and otherwise to the four-lane chain.
 */
#include "DspEngine.hpp"

#include <cmath>
#include <initializer_list>

#include "DspChain.hpp"

namespace DISTRHO {

namespace {

// One-pole coefficient for a time constant in seconds.
float timeCoef(double fs, double seconds) noexcept {
    // Gives a = 1 - exp(-1/(fs*T)). For example, fs 48000 and T 0.025 give exp(-1/1200), so a is
    // about 0.00083 per sample.
    return static_cast<float>(1.0 - std::exp(-1.0 / (fs * seconds)));
}

// Peaking-equaliser section of the Audio EQ Cookbook.
void designPeaking(Biquad& section, double w0, double A, double q) noexcept {
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / q;
    // Dividing alpha by A in a0 makes A above 1 a boost and A below 1 a cut. Every term is divided
    // by a0 so that the Biquad can assume a0 is 1.
    const double a0 = 1.0 + alpha / A;
    section.b0 = (1.0 + alpha * A) / a0;
    section.b1 = -2.0 * c / a0;
    section.b2 = (1.0 - alpha * A) / a0;
    // In the peaking form both b1 and a1 are -2cos(w0)/a0, so a1 is copied from b1.
    section.a1 = section.b1;
    section.a2 = (1.0 - alpha / A) / a0;
}

void copyCoefficients(Biquad& to, const Biquad& from) noexcept {
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

}  // namespace

void DspEngine::prepare(double sampleRate) noexcept {
    // NaN, infinite or out-of-range rates fall back to 48000, so every coefficient below is
    // finite.
    fSampleRate = (std::isfinite(sampleRate) && sampleRate >= 8000.0 && sampleRate <= 384000.0) ? sampleRate : 48000.0;
    const double fs = fSampleRate;

    fSmoothCoef = timeCoef(fs, 0.025);
    fEnergyCoef = timeCoef(fs, 0.12);
    fFastCoef = timeCoef(fs, 0.003);
    fSlowCoef = timeCoef(fs, 0.07);
    fAttackCoef = timeCoef(fs, 0.015);
    fReleaseCoef = timeCoef(fs, 0.25);
    fPeakReleaseCoef = timeCoef(fs, 0.15);
    fLp120Coef = static_cast<float>(1.0 - std::exp(-753.9822368616 / fs));
    fLp700Coef = static_cast<float>(1.0 - std::exp(-4398.229715026 / fs));
    // The corner is clamped to 0.3*fs, which keeps it below Nyquist. At 8000 Hz it becomes 2400
    // Hz.
    const double lp5kCorner = 0.3 * fs < 5000.0 ? 0.3 * fs : 5000.0;
    fLp5kCoef = static_cast<float>(1.0 - std::exp(-(lp5kCorner * 6.28318530718) / fs));

    // Snapping the smoothed values to their targets means no parameter ramps in after a reset.
    for (uint32_t k = 0; k < kInputParameterCount; ++k)
        fSmooth[k] = fTarget[k];

    fEnergyFull = fEnergyLow = fEnergyMid = fEnergyHigh = 0.0f;
    fEnvFast = fEnvSlow = 0.0f;
    fLowReduction = fMidReduction = fHighReduction = fPeakReduction = 0.0f;
    for (Biquad* stage : {fHighPass, fLowMidCut, fPresence}) {
        for (int c = 0; c < 2; ++c) {
            stage[c].s1 = 0.0;
            stage[c].s2 = 0.0;
        }
    }
    for (int c = 0; c < 2; ++c)
        fLp120[c] = fLp700[c] = fLp5k[c] = 0.0f;
    fBlockInPeak = fBlockOutPeak = fBlockPeakReduction = fBlockLowReduction = 0.0f;
    fSampleCounter = 0;

    // No design is ever made from these, so the update below always designs.
    fLastMidReduction = -1000.0f;
    fLastDefinitionAmount = -1000.0f;
    updateFilters();
}

void DspEngine::updateFilters() noexcept {
    const float imp = fSmooth[kImprove];
    const float def = fSmooth[kDefinition];
    // For example, def 50 and imp 100 give an amount of 0.5.
    const float amount = (def * imp) * 0.0001f;

    // A NaN difference fails both tests and so counts as a change.
    if (std::fabs(fLastMidReduction - fMidReduction) < 0.001f && std::fabs(fLastDefinitionAmount - amount) < 0.0001f)
        return;
    fLastMidReduction = fMidReduction;
    fLastDefinitionAmount = amount;

    const double fs = fSampleRate;

    // Both channels get the same inputs, so one design serves the pair.
    Biquad& hp = fHighPass[0];
    {
        const double w0 = 113.09733552924 / fs;
        const double c = std::cos(w0);
        const double alpha = std::sin(w0) / 1.41421356237;
        const double a0 = 1.0 + alpha;
        hp.b0 = (1.0 + c) * 0.5 / a0;
        hp.b1 = -(1.0 + c) / a0;
        hp.b2 = hp.b0;
        hp.a1 = -2.0 * c / a0;
        hp.a2 = (1.0 - alpha) / a0;
    }
    {
        const double f = 0.4 * fs < 310.0 ? 0.4 * fs : 310.0;
        const double w0 = f * 6.28318530718 / fs;
        // A = 10^(-mid/40), and the peak gain is A squared. A mid reduction of 6 gives A of about
        // 0.708, which is a 6 dB cut at the centre.
        const double A = std::pow(10.0, -static_cast<double>(fMidReduction) / 40.0);
        designPeaking(fLowMidCut[0], w0, A, 1.6);
    }
    {
        // Gain in dB is def*imp*0.00018, so def 100 and imp 100 give a 1.8 dB boost.
        const float gain = (def * ((imp * 0.01f) * 1.8f)) * 0.01f;
        const double f = 0.4 * fs < 2200.0 ? 0.4 * fs : 2200.0;
        const double w0 = f * 6.28318530718 / fs;
        const double A = std::pow(10.0, static_cast<double>(gain) / 40.0);
        designPeaking(fPresence[0], w0, A, 1.3);
    }
    // Only the coefficients are copied, so each channel keeps its own s1 and s2 history.
    copyCoefficients(fHighPass[1], fHighPass[0]);
    copyCoefficients(fLowMidCut[1], fLowMidCut[0]);
    copyCoefficients(fPresence[1], fPresence[0]);
}

// The chain's steps with eight float lanes, built with AVX2 enabled where
// the build has them (see DspChainAvx2.cpp and plugin/CMakeLists.txt).
#if defined(QR_CHAIN_AVX2)
#define QR_WIDE_LANES 1
namespace chain {
void runChainWide(DspEngine& e, const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept;
}
#endif

bool DspEngine::wideLanesAvailable() noexcept {
#if defined(QR_WIDE_LANES)
    // __builtin_cpu_init is called first because this can run during static or member
    // initialisation, before the CPU data is set up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void DspEngine::process(const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept {
    // An empty block returns without touching the state or the outputs.
    if (frames == 0 || channels == 0)
        return;
#if defined(QR_WIDE_LANES)
    if (fWideLanes) {
        chain::runChainWide(*this, inputs, outputs, frames, channels);
        return;
    }
#endif
    chain::runChain<simd::F4>(*this, inputs, outputs, frames, channels);
}

}  // namespace DISTRHO
