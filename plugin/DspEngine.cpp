#include "DspEngine.hpp"

#include <cmath>
#include <initializer_list>
#include <type_traits>

#include "FloatMath.hpp"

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

// x < lo ? lo : (x > hi ? hi : x), NaN and signed zeros included, without
// a branch: the transient ratio flips sides of its limits all the time.
inline float clampf(float x, float lo, float hi) noexcept {
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(lo), _mm_min_ss(_mm_set_ss(hi), _mm_set_ss(x))));
}

inline float maxf(float a, float b) noexcept { return a > b ? a : b; }

// Both channels of one filter stage, stepped together in the two lanes of a
// double vector. Each lane computes exactly what Biquad::process computes for
// its channel: float in, double inside, float out.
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

    // Lanes 0 and 1 of in are the two channels; the result's upper lanes are 0.
    __m128 process(__m128 in) noexcept {
        const __m128d x = _mm_cvtps_pd(in);
        const __m128d y = _mm_add_pd(_mm_mul_pd(fB0, x), fS1);
        fS1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(fB1, x), _mm_mul_pd(fA1, y)), fS2);
        fS2 = _mm_sub_pd(_mm_mul_pd(fB2, x), _mm_mul_pd(fA2, y));
        return _mm_cvtpd_ps(y);
    }

private:
    __m128d fB0, fB1, fB2, fA1, fA2, fS1, fS2;
};

inline float lane0(__m128 v) noexcept { return _mm_cvtss_f32(v); }

template <int kLane>
inline __m128 splat(__m128 v) noexcept {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

template <int kLane>
inline float lane(__m128 v) noexcept {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
}

inline __m128 absPs(__m128 v) noexcept { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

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

    // The lane layouts below rely on the parameter order.
    static_assert(kInput == 0 && kImprove == 1 && kLow == 2 && kPunch == 3 && kClean == 4 && kDefinition == 5 &&
                      kCharacter == 6 && kMix == 7 && kOutput == 8 && kBypass == 9,
                  "parameter order");

    const uint32_t outChannels = channels < 2 ? channels : 2;
    const float* const inL = inputs[0];
    const float* const inR = channels >= 2 ? inputs[1] : inputs[0];
    float* const outL = outputs[0];
    float* const outR = outChannels >= 2 ? outputs[1] : nullptr;

    DbGain inputGain, outputGain;

    // The two channels of each filter stage run as one pair.
    SectionPair highPass(fHighPass), lowMidCut(fLowMidCut), presence(fPresence);

    // Everything the chain carries from sample to sample lives in registers
    // for the block and goes back to the members at its end (and, for what
    // the filter design reads, before each design). Lanes 0 and 1 are the
    // two channels wherever a value exists per channel.
    __m128 smooth0 = _mm_loadu_ps(fSmooth);      // input, improve, low, punch
    __m128 smooth1 = _mm_loadu_ps(fSmooth + 4);  // clean, definition, character, mix
    __m128 smooth2 = _mm_setr_ps(fSmooth[8], fSmooth[9], 0.0f, 0.0f);  // output, bypass
    const __m128 target0 = _mm_loadu_ps(fTarget);
    const __m128 target1 = _mm_loadu_ps(fTarget + 4);
    const __m128 target2 = _mm_setr_ps(fTarget[8], fTarget[9], 0.0f, 0.0f);
    const __m128 smoothCoef = _mm_set1_ps(fSmoothCoef);

    // The one-pole band splitters: {120 Hz left, right, 700 Hz left, right}
    // and {5 kHz left, right, 0, 0}.
    __m128 lp = _mm_setr_ps(fLp120[0], fLp120[1], fLp700[0], fLp700[1]);
    __m128 lp5k = _mm_setr_ps(fLp5k[0], fLp5k[1], 0.0f, 0.0f);
    const __m128 lpCoef = _mm_setr_ps(fLp120Coef, fLp120Coef, fLp700Coef, fLp700Coef);
    const __m128 lp5kCoef = _mm_set1_ps(fLp5kCoef);

    // Band energies, excess measures and reductions share one lane order:
    // {mid, low, high, full}. The fourth reduction lane is unused and stays 0.
    __m128 energy = _mm_setr_ps(fEnergyMid, fEnergyLow, fEnergyHigh, fEnergyFull);
    __m128 reduction = _mm_setr_ps(fMidReduction, fLowReduction, fHighReduction, 0.0f);
    const __m128 energyCoef = _mm_set1_ps(fEnergyCoef);
    const __m128 threshold = _mm_setr_ps(0.18f, 0.38f, 0.10f, 0.0f);
    const __m128 excessScale = _mm_setr_ps(18.0f, 12.0f, 20.0f, 0.0f);
    const __m128 excessTop = _mm_setr_ps(3.0f, 4.0f, 3.0f, 0.0f);
    const __m128 attackCoef = _mm_set1_ps(fAttackCoef);
    const __m128 releaseCoef = _mm_set1_ps(fReleaseCoef);

    // Transient detector {fast, slow}.
    __m128 envelope = _mm_setr_ps(fEnvFast, fEnvSlow, 0.0f, 0.0f);
    const __m128 envelopeCoef = _mm_setr_ps(fFastCoef, fSlowCoef, 0.0f, 0.0f);

    // The low, high and punch gains of a sample come from one 10^x of
    // {-0.05 low reduction, -0.05 high reduction, 0.05 punch, 0}.
    const __m128 gainScale = _mm_setr_ps(-0.05f, -0.05f, 0.05f, 0.0f);
    float peakReduction = fPeakReduction;
    const float peakReleaseCoef = fPeakReleaseCoef;

    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 infinity = _mm_set1_ps(INFINITY);
    const __m128 lowClamp = _mm_set1_ps(-16.0f);
    const __m128 highClamp = _mm_set1_ps(16.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();

    __m128 inPeak = _mm_set_ss(fBlockInPeak);
    __m128 outPeak = _mm_set_ss(fBlockOutPeak);
    __m128 reductionPeak = _mm_set1_ps(fBlockLowReduction);  // lane 1 is the low reduction's
    float blockPeakReduction = fBlockPeakReduction;
    uint32_t counter = fSampleCounter;

    // The peak gain ends a sample and nothing later in the chain depends on
    // it but that sample's mix. So samples wait, up to four, for one 10^x of
    // their four peak reductions, and are then finished (mix, output, output
    // meter) in order. Their inputs were all read before, so in-place
    // buffers still work.
    __m128 pendingDry[4], pendingW[4];
    alignas(16) float pendingPeak[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float pendingMu[4];
    uint32_t pendingCount = 0;

    const auto finishPending = [&](uint32_t nextIndex) noexcept {
        alignas(16) float peakGain[4];
        _mm_store_ps(peakGain, fmath::exp10Ps(_mm_mul_ps(_mm_load_ps(pendingPeak), _mm_set1_ps(-0.05f))));
        const uint32_t first = nextIndex - pendingCount;
        for (uint32_t j = 0; j < pendingCount; ++j) {
            // 15. Mix and bypass; the dry side is the sanitised input.
            const __m128 o = _mm_add_ps(
                pendingDry[j],
                _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(pendingW[j], _mm_set1_ps(peakGain[j])), pendingDry[j]),
                           _mm_set1_ps(pendingMu[j])));
            _mm_store_ss(outL + first + j, o);
            if (outR != nullptr)
                _mm_store_ss(outR + first + j, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            outPeak = _mm_max_ps(outPeak, _mm_and_ps(o, absMask));
        }
        pendingCount = 0;
    };

    // When one smoothing step leaves all ten values as they are, every later
    // step does too: the block's smoothed values, and what depends on them
    // alone, are then computed once instead of per sample.
    const auto smoothStep = [&](__m128 value, __m128 target) noexcept {
        return _mm_add_ps(value, _mm_mul_ps(_mm_sub_ps(target, value), smoothCoef));
    };
    const auto unchanged = [](__m128 a, __m128 b) noexcept {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xffff;
    };
    const bool steady = unchanged(smoothStep(smooth0, target0), smooth0) &&
                        unchanged(smoothStep(smooth1, target1), smooth1) &&
                        unchanged(smoothStep(smooth2, target2), smooth2);
    const float steadyP = lane<kImprove>(smooth0) * 0.01f;
    const float steadyInputGain = steady ? powf(10.0f, 0.05f * lane0(smooth0)) : 1.0f;
    const float steadyOutputGain = steady ? powf(10.0f, 0.05f * lane0(smooth2)) : 1.0f;
    const float steadyQ = steadyP * lane<kCharacter - 4>(smooth1) * 0.01f;
    const float steadyMu = lane<kMix - 4>(smooth1) * 0.01f * (1.0f - lane<kBypass - 8>(smooth2));

    const auto sample = [&](auto steadyTag, uint32_t i) noexcept {
        constexpr bool kSteady = decltype(steadyTag)::value;

        // 1. Parameter smoothing.
        if (!kSteady) {
            smooth0 = smoothStep(smooth0, target0);
            smooth1 = smoothStep(smooth1, target1);
            smooth2 = smoothStep(smooth2, target2);
        }

        const float p = kSteady ? steadyP : lane<kImprove>(smooth0) * 0.01f;
        const __m128 pv = _mm_set1_ps(p);

        // 2. Sanitise both inputs before any output of this sample is written:
        // not finite becomes 0, the rest is clamped to +-16.
        const __m128 in = _mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i));
        const __m128 finite = _mm_cmplt_ps(_mm_and_ps(in, absMask), infinity);
        const __m128 dry = _mm_and_ps(_mm_min_ps(_mm_max_ps(in, lowClamp), highClamp), finite);

        // 3. Input meter, before the gain.
        inPeak = _mm_max_ps(inPeak, _mm_and_ps(dry, absMask));

        // 4. Input gain.
        const float gIn = kSteady ? steadyInputGain : inputGain(0.05f * lane0(smooth0));
        const __m128 a = _mm_mul_ps(_mm_set1_ps(gIn), dry);

        // 5. High-pass, scaled by the processing amount.
        const __m128 h = highPass.process(a);
        const __m128 x = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(h, a), pv));

        // 6. Band splitting.
        lp = _mm_add_ps(lp, _mm_mul_ps(_mm_sub_ps(_mm_movelh_ps(x, x), lp), lpCoef));
        lp5k = _mm_add_ps(lp5k, _mm_mul_ps(_mm_sub_ps(x, lp5k), lp5kCoef));
        const __m128 L = lp;
        const __m128 M = _mm_sub_ps(_mm_movehl_ps(lp, lp), lp);
        const __m128 H = _mm_sub_ps(x, lp5k);

        // 7. Band energies, linked across the channels.
        const __m128 ml = _mm_unpacklo_ps(M, L);      // M0 L0 M1 L1
        const __m128 hx = _mm_unpacklo_ps(H, x);      // H0 x0 H1 x1
        const __m128 left = _mm_movelh_ps(ml, hx);    // M0 L0 H0 x0
        const __m128 right = _mm_movehl_ps(hx, ml);   // M1 L1 H1 x1
        const __m128 meanSquare =
            _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(_mm_mul_ps(left, left), _mm_mul_ps(right, right)));
        energy = _mm_add_ps(energy, _mm_mul_ps(_mm_sub_ps(meanSquare, energy), energyCoef));

        // 8. Excess of each band's share over its threshold.
        const __m128 D = _mm_add_ps(splat<3>(energy), _mm_set1_ps(1e-10f));
        __m128 excess = _mm_mul_ps(_mm_sub_ps(_mm_div_ps(energy, D), threshold), excessScale);
        excess = _mm_max_ps(zero, _mm_min_ps(excessTop, excess));  // as clampf, per lane

        // 9. Reduction targets, attack and release. The amounts are
        // {clean, low, clean, (unused)}.
        const __m128 cleanLow = _mm_shuffle_ps(smooth1, smooth0, _MM_SHUFFLE(kLow, kLow, 0, 0));
        const __m128 amount = _mm_shuffle_ps(cleanLow, cleanLow, _MM_SHUFFLE(0, 0, 2, 0));
        const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(amount, pv), excess), _mm_set1_ps(0.01f));
        const __m128 rising = _mm_cmplt_ps(reduction, t);
        const __m128 arCoef = _mm_or_ps(_mm_and_ps(rising, attackCoef), _mm_andnot_ps(rising, releaseCoef));
        reduction = _mm_add_ps(reduction, _mm_mul_ps(_mm_sub_ps(t, reduction), arCoef));

        // 10. Filter design every 32 samples, counted across blocks. The
        // pairs hand their running state over and take the new coefficients.
        const uint32_t n = counter++;
        if ((n & 31u) == 0) {
            _mm_storeu_ps(fSmooth, smooth0);
            _mm_storeu_ps(fSmooth + 4, smooth1);
            fMidReduction = lane0(reduction);
            highPass.store(fHighPass);
            lowMidCut.store(fLowMidCut);
            presence.store(fPresence);
            updateFilters();
            highPass.load(fHighPass);
            lowMidCut.load(fLowMidCut);
            presence.load(fPresence);
        }

        // 11. Transient detector and punch.
        const __m128 ax = _mm_and_ps(x, absMask);
        // Both low lanes hold max(|x0|, |x1|): max of magnitudes is symmetric.
        const __m128 pk = _mm_max_ps(ax, _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 0, 1)));
        envelope = _mm_add_ps(envelope, _mm_mul_ps(_mm_sub_ps(pk, envelope), envelopeCoef));
        const float envFast = lane0(envelope);
        const float envSlow = lane<1>(envelope);
        const float r = clampf((envFast - envSlow) / (envSlow + 0.01f), 0.0f, 1.0f);
        const float punch = 2.0f * r * p * lane<kPunch>(smooth0) * 0.01f;

        // 12. Reduction gains and the punch gain. The reductions are at most
        // 4 dB and the punch 2 dB, well inside the range of the 10^x.
        const __m128 gains =
            fmath::exp10PsInRange(_mm_mul_ps(_mm_shuffle_ps(reduction, _mm_set_ss(punch), _MM_SHUFFLE(1, 0, 2, 1)), gainScale));
        const __m128 gLow = splat<0>(gains);
        const __m128 gHigh = splat<1>(gains);
        const float q = kSteady ? steadyQ : p * lane<kCharacter - 4>(smooth1) * 0.01f;
        const float gOut = kSteady ? steadyOutputGain : outputGain(0.05f * lane0(smooth2));
        const __m128 gOutPunch = _mm_mul_ps(_mm_set1_ps(gOut), splat<2>(gains));

        // 13. Saturation and low reduction, the two peaking stages, high
        // reduction, output gain and punch.
        const __m128 qv = _mm_set1_ps(q);
        const __m128 sat = fmath::tanh2Ps(_mm_mul_ps(_mm_set1_ps(2.0f), L));
        const __m128 s = _mm_add_ps(L, _mm_mul_ps(qv, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.5f), sat), L)));
        const __m128 v = _mm_add_ps(_mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(gLow, one), L)),
                                    _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.7f), qv), _mm_sub_ps(s, L)));
        const __m128 z = presence.process(lowMidCut.process(v));
        const __m128 u = _mm_add_ps(z, _mm_mul_ps(_mm_sub_ps(gHigh, one), H));
        const __m128 w = _mm_mul_ps(gOutPunch, u);

        // 14. Sample-peak control: instant attack, 150 ms release.
        const __m128 aw = _mm_and_ps(w, absMask);
        const float m =
            maxf(lane0(_mm_max_ss(aw, _mm_shuffle_ps(aw, aw, _MM_SHUFFLE(1, 1, 1, 1)))), 3.16228e-5f);
        float over = 0.0f;
        // Below 0.5 (-6.02 dBFS) the excess is negative by far more than
        // log10f's error, so max(0, ...) is 0 and the logarithm is not needed.
        if (m >= 0.5f)
            over = maxf(0.0f, 20.0f * log10f(m) + 6.0f);
        {
            const __m128 current = _mm_set_ss(peakReduction);
            const __m128 target = _mm_set_ss(over);
            const __m128 released =
                _mm_add_ss(current, _mm_mul_ss(_mm_sub_ss(target, current), _mm_set_ss(peakReleaseCoef)));
            const __m128 attack = _mm_cmplt_ss(current, target);
            peakReduction = lane0(_mm_or_ps(_mm_and_ps(attack, target), _mm_andnot_ps(attack, released)));
        }

        // 15 waits for the peak gain; its wet amount is this sample's.
        pendingDry[pendingCount] = dry;
        pendingW[pendingCount] = w;
        pendingPeak[pendingCount] = peakReduction;
        pendingMu[pendingCount] =
            kSteady ? steadyMu : lane<kMix - 4>(smooth1) * 0.01f * (1.0f - lane<kBypass - 8>(smooth2));
        if (++pendingCount == 4)
            finishPending(i + 1);

        // 16. Block meters.
        blockPeakReduction = maxf(blockPeakReduction, peakReduction);
        reductionPeak = _mm_max_ps(reductionPeak, reduction);
    };
    if (steady) {
        for (uint32_t i = 0; i < frames; ++i)
            sample(std::true_type(), i);
    } else {
        for (uint32_t i = 0; i < frames; ++i)
            sample(std::false_type(), i);
    }
    finishPending(frames);

    _mm_storeu_ps(fSmooth, smooth0);
    _mm_storeu_ps(fSmooth + 4, smooth1);
    fSmooth[8] = lane0(smooth2);
    fSmooth[9] = lane<1>(smooth2);
    fLp120[0] = lane0(lp);
    fLp120[1] = lane<1>(lp);
    fLp700[0] = lane<2>(lp);
    fLp700[1] = lane<3>(lp);
    fLp5k[0] = lane0(lp5k);
    fLp5k[1] = lane<1>(lp5k);
    fEnergyMid = lane0(energy);
    fEnergyLow = lane<1>(energy);
    fEnergyHigh = lane<2>(energy);
    fEnergyFull = lane<3>(energy);
    fMidReduction = lane0(reduction);
    fLowReduction = lane<1>(reduction);
    fHighReduction = lane<2>(reduction);
    fPeakReduction = peakReduction;
    fEnvFast = lane0(envelope);
    fEnvSlow = lane<1>(envelope);
    fBlockInPeak = maxf(lane0(inPeak), lane<1>(inPeak));
    fBlockOutPeak = outR != nullptr ? maxf(lane0(outPeak), lane<1>(outPeak)) : lane0(outPeak);
    fBlockPeakReduction = blockPeakReduction;
    fBlockLowReduction = lane<1>(reductionPeak);
    fSampleCounter = counter;

    highPass.store(fHighPass);
    lowMidCut.store(fLowMidCut);
    presence.store(fPresence);
}

}  // namespace DISTRHO
