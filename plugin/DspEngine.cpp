#include "DspEngine.hpp"

#include <cmath>
#include <initializer_list>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace DISTRHO {

namespace {

// One-pole coefficient for a time constant in seconds.
float timeCoef(double fs, double seconds) noexcept {
    return static_cast<float>(1.0 - std::exp(-1.0 / (fs * seconds)));
}

// Peaking-equaliser section of the Audio EQ Cookbook.
void designPeaking(Biquad& section, double w0, double A, double q) noexcept {
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / q;
    const double a0 = 1.0 + alpha / A;
    section.b0 = (1.0 + alpha * A) / a0;
    section.b1 = -2.0 * c / a0;
    section.b2 = (1.0 - alpha * A) / a0;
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

// 10^(0.05 x) in single precision. Remembers its last argument, because the
// smoothed gains sit still most of the time and powf is the costly step; the
// same argument gives the same result, so nothing changes but the time.
class DbGain {
public:
    float operator()(float exponent) noexcept {
        if (!(exponent == fExponent)) {
            fExponent = exponent;
            fValue = powf(10.0f, exponent);
        }
        return fValue;
    }

private:
    float fExponent = NAN;
    float fValue = 1.0f;
};

inline float sanitise(float x) noexcept {
    if (std::isnan(x) || std::fabs(x) == INFINITY)
        return 0.0f;
    return x < -16.0f ? -16.0f : (x > 16.0f ? 16.0f : x);
}

inline float clampf(float x, float lo, float hi) noexcept {
    return x < lo ? lo : (x > hi ? hi : x);
}

inline float maxf(float a, float b) noexcept { return a > b ? a : b; }

// Both channels of one filter stage, stepped together. Each lane computes
// exactly what Biquad::process computes for its channel.
#if defined(__SSE2__) || defined(_M_X64)
class SectionPair {
public:
    explicit SectionPair(const Biquad* sections) noexcept { load(sections); }

    void load(const Biquad* s) noexcept {
        fB0 = _mm_set_pd(s[1].b0, s[0].b0);
        fB1 = _mm_set_pd(s[1].b1, s[0].b1);
        fB2 = _mm_set_pd(s[1].b2, s[0].b2);
        fA1 = _mm_set_pd(s[1].a1, s[0].a1);
        fA2 = _mm_set_pd(s[1].a2, s[0].a2);
        fS1 = _mm_set_pd(s[1].s1, s[0].s1);
        fS2 = _mm_set_pd(s[1].s2, s[0].s2);
    }

    void store(Biquad* s) const noexcept {
        _mm_storel_pd(&s[0].s1, fS1);
        _mm_storeh_pd(&s[1].s1, fS1);
        _mm_storel_pd(&s[0].s2, fS2);
        _mm_storeh_pd(&s[1].s2, fS2);
    }

    void process(const float in[2], float out[2]) noexcept {
        const __m128d x = _mm_cvtps_pd(_mm_setr_ps(in[0], in[1], 0.0f, 0.0f));
        const __m128d y = _mm_add_pd(_mm_mul_pd(fB0, x), fS1);
        fS1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(fB1, x), _mm_mul_pd(fA1, y)), fS2);
        fS2 = _mm_sub_pd(_mm_mul_pd(fB2, x), _mm_mul_pd(fA2, y));
        const __m128 yf = _mm_cvtpd_ps(y);
        out[0] = _mm_cvtss_f32(yf);
        out[1] = _mm_cvtss_f32(_mm_shuffle_ps(yf, yf, 1));
    }

private:
    __m128d fB0, fB1, fB2, fA1, fA2, fS1, fS2;
};
#else
class SectionPair {
public:
    explicit SectionPair(Biquad* sections) noexcept : fSections(sections) {}
    void load(Biquad*) noexcept {}
    void store(Biquad*) const noexcept {}
    void process(const float in[2], float out[2]) noexcept {
        out[0] = fSections[0].process(in[0]);
        out[1] = fSections[1].process(in[1]);
    }

private:
    Biquad* fSections;
};
#endif

}  // namespace

void DspEngine::prepare(double sampleRate) noexcept {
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
    const double lp5kCorner = 0.3 * fs < 5000.0 ? 0.3 * fs : 5000.0;
    fLp5kCoef = static_cast<float>(1.0 - std::exp(-(lp5kCorner * 6.28318530718) / fs));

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
        const double A = std::pow(10.0, -static_cast<double>(fMidReduction) / 40.0);
        designPeaking(fLowMidCut[0], w0, A, 1.6);
    }
    {
        const float gain = (def * ((imp * 0.01f) * 1.8f)) * 0.01f;
        const double f = 0.4 * fs < 2200.0 ? 0.4 * fs : 2200.0;
        const double w0 = f * 6.28318530718 / fs;
        const double A = std::pow(10.0, static_cast<double>(gain) / 40.0);
        designPeaking(fPresence[0], w0, A, 1.3);
    }
    copyCoefficients(fHighPass[1], fHighPass[0]);
    copyCoefficients(fLowMidCut[1], fLowMidCut[0]);
    copyCoefficients(fPresence[1], fPresence[0]);
}

void DspEngine::process(const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept {
    if (frames == 0 || channels == 0)
        return;

    const uint32_t outChannels = channels < 2 ? channels : 2;
    const float* const inL = inputs[0];
    const float* const inR = channels >= 2 ? inputs[1] : inputs[0];
    float* const outL = outputs[0];
    float* const outR = outChannels >= 2 ? outputs[1] : nullptr;

    DbGain inputGain, outputGain, punchGain, lowGain, highGain, peakGain;

    // The two channels of each filter stage run as one pair.
    SectionPair highPass(fHighPass), lowMidCut(fLowMidCut), presence(fPresence);

    for (uint32_t i = 0; i < frames; ++i) {
        // 1. Parameter smoothing.
        for (uint32_t k = 0; k < kInputParameterCount; ++k)
            fSmooth[k] += (fTarget[k] - fSmooth[k]) * fSmoothCoef;

        const float p = fSmooth[kImprove] * 0.01f;

        // 2. Sanitise both inputs before any output of this sample is written.
        const float dry[2] = {sanitise(inL[i]), sanitise(inR[i])};

        // 3. Input meter, before the gain.
        fBlockInPeak = maxf(fBlockInPeak, maxf(std::fabs(dry[0]), std::fabs(dry[1])));

        // 4. Input gain.
        const float g = inputGain(0.05f * fSmooth[kInput]);
        const float a[2] = {g * dry[0], g * dry[1]};

        // 5. High-pass, scaled by the processing amount.
        float h[2];
        highPass.process(a, h);

        float x[2], L[2], M[2], H[2];
        for (int c = 0; c < 2; ++c) {
            x[c] = a[c] + (h[c] - a[c]) * p;
            // 6. Band splitting.
            fLp120[c] += (x[c] - fLp120[c]) * fLp120Coef;
            fLp700[c] += (x[c] - fLp700[c]) * fLp700Coef;
            fLp5k[c] += (x[c] - fLp5k[c]) * fLp5kCoef;
            L[c] = fLp120[c];
            M[c] = fLp700[c] - fLp120[c];
            H[c] = x[c] - fLp5k[c];
        }

        // 7. Band energies, linked across the channels.
        fEnergyFull += (0.5f * (x[0] * x[0] + x[1] * x[1]) - fEnergyFull) * fEnergyCoef;
        fEnergyLow += (0.5f * (L[0] * L[0] + L[1] * L[1]) - fEnergyLow) * fEnergyCoef;
        fEnergyMid += (0.5f * (M[0] * M[0] + M[1] * M[1]) - fEnergyMid) * fEnergyCoef;
        fEnergyHigh += (0.5f * (H[0] * H[0] + H[1] * H[1]) - fEnergyHigh) * fEnergyCoef;

        // 8. Excess of each band's share over its threshold.
        const float D = fEnergyFull + 1e-10f;
        const float eLow = clampf((fEnergyLow / D - 0.38f) * 12.0f, 0.0f, 4.0f);
        const float eMid = clampf((fEnergyMid / D - 0.18f) * 18.0f, 0.0f, 3.0f);
        const float eHigh = clampf((fEnergyHigh / D - 0.10f) * 20.0f, 0.0f, 3.0f);

        // 9. Reduction targets, attack and release.
        const float tLow = fSmooth[kLow] * p * eLow * 0.01f;
        const float tMid = fSmooth[kClean] * p * eMid * 0.01f;
        const float tHigh = fSmooth[kClean] * p * eHigh * 0.01f;
        fLowReduction += (tLow - fLowReduction) * (fLowReduction < tLow ? fAttackCoef : fReleaseCoef);
        fMidReduction += (tMid - fMidReduction) * (fMidReduction < tMid ? fAttackCoef : fReleaseCoef);
        fHighReduction += (tHigh - fHighReduction) * (fHighReduction < tHigh ? fAttackCoef : fReleaseCoef);

        // 10. Filter design every 32 samples, counted across blocks. The
        // pairs hand their running state over and take the new coefficients.
        const uint32_t n = fSampleCounter++;
        if ((n & 31u) == 0) {
            highPass.store(fHighPass);
            lowMidCut.store(fLowMidCut);
            presence.store(fPresence);
            updateFilters();
            highPass.load(fHighPass);
            lowMidCut.load(fLowMidCut);
            presence.load(fPresence);
        }

        // 11. Transient detector and punch.
        const float pk = maxf(std::fabs(x[0]), std::fabs(x[1]));
        fEnvFast += (pk - fEnvFast) * fFastCoef;
        fEnvSlow += (pk - fEnvSlow) * fSlowCoef;
        const float r = clampf((fEnvFast - fEnvSlow) / (fEnvSlow + 0.01f), 0.0f, 1.0f);
        const float punch = 2.0f * r * p * fSmooth[kPunch] * 0.01f;
        const float gPunch = punchGain(0.05f * punch);

        // 12. Reduction gains and the character amount.
        const float gLow = lowGain(-0.05f * fLowReduction);
        const float gHigh = highGain(-0.05f * fHighReduction);
        const float q = p * fSmooth[kCharacter] * 0.01f;
        const float gOut = outputGain(0.05f * fSmooth[kOutput]);
        const float gOutPunch = gOut * gPunch;

        // 13. Saturation and low reduction, the two peaking stages, high
        // reduction, output gain and punch.
        const float t0 = tanhf(2.0f * L[0]);
        const float t1 = tanhf(2.0f * L[1]);
        float v[2];
        {
            const float s0 = L[0] + q * (0.5f * t0 - L[0]);
            const float s1 = L[1] + q * (0.5f * t1 - L[1]);
            v[0] = x[0] + (gLow - 1.0f) * L[0] + 0.7f * q * (s0 - L[0]);
            v[1] = x[1] + (gLow - 1.0f) * L[1] + 0.7f * q * (s1 - L[1]);
        }
        float y[2], z[2], w[2];
        lowMidCut.process(v, y);
        presence.process(y, z);
        for (int c = 0; c < 2; ++c) {
            const float u = z[c] + (gHigh - 1.0f) * H[c];
            w[c] = gOutPunch * u;
        }

        // 14. Sample-peak control: instant attack, 150 ms release.
        const float m = maxf(maxf(std::fabs(w[0]), std::fabs(w[1])), 3.16228e-5f);
        float over = 0.0f;
        // Below 0.5 (-6.02 dBFS) the excess is negative by far more than
        // log10f's error, so max(0, ...) is 0 and the logarithm is not needed.
        if (m >= 0.5f)
            over = maxf(0.0f, 20.0f * log10f(m) + 6.0f);
        if (fPeakReduction < over)
            fPeakReduction = over;
        else
            fPeakReduction += (over - fPeakReduction) * fPeakReleaseCoef;
        const float gPeak = peakGain(-0.05f * fPeakReduction);

        // 15. Mix and bypass; the dry side is the sanitised input.
        const float mu = fSmooth[kMix] * 0.01f * (1.0f - fSmooth[kBypass]);
        const float o0 = dry[0] + (w[0] * gPeak - dry[0]) * mu;
        outL[i] = o0;
        fBlockOutPeak = maxf(fBlockOutPeak, std::fabs(o0));
        if (outR != nullptr) {
            const float o1 = dry[1] + (w[1] * gPeak - dry[1]) * mu;
            outR[i] = o1;
            fBlockOutPeak = maxf(fBlockOutPeak, std::fabs(o1));
        }

        // 16. Block meters.
        fBlockPeakReduction = maxf(fBlockPeakReduction, fPeakReduction);
        fBlockLowReduction = maxf(fBlockLowReduction, fLowReduction);
    }

    highPass.store(fHighPass);
    lowMidCut.store(fLowMidCut);
    presence.store(fPresence);
}

}  // namespace DISTRHO
