// The per-sample chain as steps over chunks of a block. Each step reads the
// rows that earlier steps wrote and writes its own (ChainScratch), in the
// operations and the order of the sample-by-sample chain, so every output
// and every state comes out bit for bit as if the samples had gone through
// one at a time. Short loops with their state in locals let the processor
// overlap many samples, where one long chain per sample made each wait for
// the one before.
//
// Steps that carry state from sample to sample run on four-lane SSE2
// vectors across channels or across detectors. Steps without such state run
// across samples on the lane type F: four lanes (SSE2) or eight (AVX2). This
// header is compiled once per width; see SimdLanes.hpp on linkage.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "DspEngine.hpp"
#include "FloatMath.hpp"
#include "SimdLanes.hpp"

namespace DISTRHO {
namespace chain {
namespace {

constexpr uint32_t kFrames = ChainScratch::kFrames;

// The lane layouts below rely on the parameter order.
static_assert(kInput == 0 && kImprove == 1 && kLow == 2 && kPunch == 3 && kClean == 4 && kDefinition == 5 &&
                  kCharacter == 6 && kMix == 7 && kOutput == 8 && kBypass == 9,
              "parameter order");
static_assert(kFrames % 8 == 0, "rows hold whole vectors of eight lanes");

// Much here is forced inline: GCC's size limits would otherwise leave a
// step's group, or even its per-sample body, out of line, with the step's
// state in memory from call to call, which lengthens every chain it carries.
//
// A lambda is forced inline through QR_INLINE_LAMBDA, which writes its
// parameter list too: [&] QR_INLINE_LAMBDA(int k) noexcept { ... }. C++17
// has no place for an attribute of a lambda's call operator, and GCC and
// Clang take the GNU attribute in different places.
#if defined(__clang__)
#define QR_INLINE_LAMBDA(...) (__VA_ARGS__) __attribute__((always_inline))
#else
#define QR_INLINE_LAMBDA(...) __attribute__((always_inline)) (__VA_ARGS__)
#endif

// ---- Helpers of the steps that carry state (four SSE2 lanes) ----

// Four samples of four rows (each pointer at the group's first sample), as
// one vector per sample: lane k from row k.
struct Columns {
    __m128 c[4];
};

[[gnu::always_inline]] inline Columns loadColumns(const float* r0, const float* r1, const float* r2,
                                                  const float* r3) noexcept {
    Columns v{{_mm_loadu_ps(r0), _mm_loadu_ps(r1), _mm_loadu_ps(r2), _mm_loadu_ps(r3)}};
    _MM_TRANSPOSE4_PS(v.c[0], v.c[1], v.c[2], v.c[3]);
    return v;
}

[[gnu::always_inline]] inline void storeColumns(float* r0, float* r1, float* r2, float* r3, Columns v) noexcept {
    _MM_TRANSPOSE4_PS(v.c[0], v.c[1], v.c[2], v.c[3]);
    _mm_storeu_ps(r0, v.c[0]);
    _mm_storeu_ps(r1, v.c[1]);
    _mm_storeu_ps(r2, v.c[2]);
    _mm_storeu_ps(r3, v.c[3]);
}

// The same for the two low lanes only (a channel pair).
[[gnu::always_inline]] inline Columns loadPairs(const float* r0, const float* r1) noexcept {
    const __m128 a = _mm_loadu_ps(r0);
    const __m128 b = _mm_loadu_ps(r1);
    const __m128 lo = _mm_unpacklo_ps(a, b);  // a0 b0 a1 b1
    const __m128 hi = _mm_unpackhi_ps(a, b);  // a2 b2 a3 b3
    return {{lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi)}};
}

[[gnu::always_inline]] inline void storePairs(float* r0, float* r1, const Columns& v) noexcept {
    const __m128 lo = _mm_unpacklo_ps(v.c[0], v.c[1]);  // a0 a1 b0 b1
    const __m128 hi = _mm_unpacklo_ps(v.c[2], v.c[3]);  // a2 a3 b2 b3
    _mm_storeu_ps(r0, _mm_movelh_ps(lo, hi));
    _mm_storeu_ps(r1, _mm_movehl_ps(hi, lo));
}

// Steps the samples of a group of four in order: all four, or for the
// chunk's last group only those before its end, so that the state carried
// on is the one after the chunk's last sample. step(k) handles sample k of
// the group.
template <bool kWhole, class Step>
[[gnu::always_inline]] inline void stepGroup(uint32_t left, Step&& step) noexcept {
    step(0);
    if (kWhole || left > 1)
        step(1);
    if (kWhole || left > 2)
        step(2);
    if (kWhole || left > 3)
        step(3);
}

// The groups of a chunk's n samples: step(true, j, 4) for each whole group,
// then step(false, j, left) for a last, partial one.
template <class Step>
[[gnu::always_inline]] inline void forGroups(uint32_t n, Step&& step) noexcept {
    uint32_t j = 0;
    for (; j + 4 <= n; j += 4)
        step(std::true_type(), j, 4u);
    if (j < n)
        step(std::false_type(), j, n - j);
}

// Two steps over a chunk's n samples in one loop, the second a group behind
// the first, which writes what it reads: their chains of dependent
// operations then run side by side. side, if it has samples (nSide), runs
// beside them. Only whole groups run in the loop; the tails follow it.
template <class First, class Second, class Side>
[[gnu::always_inline]] inline void overlapped(uint32_t n, First&& first, Second&& second, uint32_t nSide,
                                              Side&& side) noexcept {
    const std::true_type whole;
    const std::false_type part;
    const uint32_t wholeEnd = n / 4 * 4;
    const uint32_t sideWholeEnd = nSide / 4 * 4;
    uint32_t j = 0;
    if (wholeEnd > 0) {
        first(whole, 0u, 4u);
        if (sideWholeEnd > 0)
            side(whole, 0u, 4u);
        for (j = 4; j < wholeEnd; j += 4) {
            first(whole, j, 4u);
            second(whole, j - 4, 4u);
            if (j < sideWholeEnd)
                side(whole, j, 4u);
        }
    }
    if (wholeEnd < n)
        first(part, wholeEnd, n - wholeEnd);
    if (wholeEnd > 0)
        second(whole, wholeEnd - 4, 4u);
    if (wholeEnd < n)
        second(part, wholeEnd, n - wholeEnd);
    for (j = wholeEnd < sideWholeEnd ? wholeEnd : sideWholeEnd; j + 4 <= nSide; j += 4)
        side(whole, j, 4u);
    if (j < nSide)
        side(part, j, nSide - j);
}

// mask ? a : b, lane by lane, for masks of whole lanes. One instruction
// where the build has SSE4.1 (the AVX2 one does); the same bits either way.
[[gnu::always_inline]] inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept {
#if defined(__SSE4_1__)
    return _mm_blendv_ps(b, a, mask);
#else
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
#endif
}

// state += (input - state) * coef, lane by lane.
[[gnu::always_inline]] inline __m128 onePole(__m128 state, __m128 input, __m128 coef) noexcept {
    return _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(input, state), coef));
}

template <int kLane>
[[gnu::always_inline]] inline __m128 splat(__m128 v) noexcept {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

template <int kLane>
[[gnu::always_inline]] inline float lane(__m128 v) noexcept {
    return _mm_cvtss_f32(splat<kLane>(v));
}

// Both channels of one filter stage, stepped together in the two lanes of a
// double vector. Each lane computes exactly what Biquad::process computes for
// its channel: float in, double inside, float out.
class SectionPair {
public:
    explicit SectionPair(const Biquad* s) noexcept {
        loadCoefficients(s);
        fS1 = _mm_set_pd(s[1].s1, s[0].s1);
        fS2 = _mm_set_pd(s[1].s2, s[0].s2);
    }

    [[gnu::always_inline]] void loadCoefficients(const Biquad* s) noexcept {
        fB0 = _mm_set_pd(s[1].b0, s[0].b0);
        fB1 = _mm_set_pd(s[1].b1, s[0].b1);
        fB2 = _mm_set_pd(s[1].b2, s[0].b2);
        fA1 = _mm_set_pd(s[1].a1, s[0].a1);
        fA2 = _mm_set_pd(s[1].a2, s[0].a2);
    }

    void storeState(Biquad* s) const noexcept {
        _mm_storel_pd(&s[0].s1, fS1);
        _mm_storeh_pd(&s[1].s1, fS1);
        _mm_storel_pd(&s[0].s2, fS2);
        _mm_storeh_pd(&s[1].s2, fS2);
    }

    // Lanes 0 and 1 of in are the two channels; the result's upper lanes are 0.
    [[gnu::always_inline]] __m128 process(__m128 in) noexcept {
        const __m128d x = _mm_cvtps_pd(in);
        const __m128d y = _mm_add_pd(_mm_mul_pd(fB0, x), fS1);
        fS1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(fB1, x), _mm_mul_pd(fA1, y)), fS2);
        fS2 = _mm_sub_pd(_mm_mul_pd(fB2, x), _mm_mul_pd(fA2, y));
        return _mm_cvtpd_ps(y);
    }

private:
    __m128d fB0, fB1, fB2, fA1, fA2, fS1, fS2;
};

// What the chain carries from sample to sample, held in registers by each
// step for the block and written back to the engine at its end. Lanes 0 and
// 1 are the two channels wherever a value exists per channel.
struct ChainState {
    explicit ChainState(const DspEngine& e) noexcept
        : smooth0(_mm_loadu_ps(e.fSmooth)),
          smooth1(_mm_loadu_ps(e.fSmooth + 4)),
          smooth2(_mm_setr_ps(e.fSmooth[8], e.fSmooth[9], 0.0f, 0.0f)),
          bands(_mm_setr_ps(e.fLp120[0], e.fLp120[1], e.fLp700[0], e.fLp700[1])),
          highAndEnvelopes(_mm_setr_ps(e.fLp5k[0], e.fLp5k[1], e.fEnvFast, e.fEnvSlow)),
          energy(_mm_setr_ps(e.fEnergyMid, e.fEnergyLow, e.fEnergyHigh, e.fEnergyFull)),
          reduction(_mm_setr_ps(e.fMidReduction, e.fLowReduction, e.fHighReduction, 0.0f)),
          peakReduction(e.fPeakReduction),
          highPass(e.fHighPass),
          lowMidCut(e.fLowMidCut),
          presence(e.fPresence) {}

    void storeTo(DspEngine& e) const noexcept {
        _mm_storeu_ps(e.fSmooth, smooth0);
        _mm_storeu_ps(e.fSmooth + 4, smooth1);
        e.fSmooth[8] = lane<0>(smooth2);
        e.fSmooth[9] = lane<1>(smooth2);
        e.fLp120[0] = lane<0>(bands);
        e.fLp120[1] = lane<1>(bands);
        e.fLp700[0] = lane<2>(bands);
        e.fLp700[1] = lane<3>(bands);
        e.fLp5k[0] = lane<0>(highAndEnvelopes);
        e.fLp5k[1] = lane<1>(highAndEnvelopes);
        e.fEnvFast = lane<2>(highAndEnvelopes);
        e.fEnvSlow = lane<3>(highAndEnvelopes);
        e.fEnergyMid = lane<0>(energy);
        e.fEnergyLow = lane<1>(energy);
        e.fEnergyHigh = lane<2>(energy);
        e.fEnergyFull = lane<3>(energy);
        e.fMidReduction = lane<0>(reduction);
        e.fLowReduction = lane<1>(reduction);
        e.fHighReduction = lane<2>(reduction);
        e.fPeakReduction = peakReduction;
        highPass.storeState(e.fHighPass);
        lowMidCut.storeState(e.fLowMidCut);
        presence.storeState(e.fPresence);
    }

    __m128 smooth0;           // input, improve, low, punch
    __m128 smooth1;           // clean, definition, character, mix
    __m128 smooth2;           // output, bypass, -, -
    __m128 bands;             // 120 Hz left, right, 700 Hz left, right
    __m128 highAndEnvelopes;  // 5 kHz left, right, fast and slow envelope
    __m128 energy;            // mid, low, high, full band
    __m128 reduction;         // mid, low, high, - (dB)
    float peakReduction;
    SectionPair highPass, lowMidCut, presence;
};

// 10^(0.05 x) in single precision, as the chain's reference computes it.
// Remembers its last argument, because the smoothed gains sit still most of
// the time and powf is the costly step; the same argument gives the same
// result, so nothing changes but the time.
class DbGain {
public:
    [[gnu::always_inline]] float operator()(float exponent) noexcept {
        if (!(exponent == fExponent)) {
            fExponent = exponent;
            fValue = powf(10.0f, exponent);
        }
        return fValue;
    }

    float exponent() const noexcept { return fExponent; }
    float value() const noexcept { return fValue; }

private:
    float fExponent = NAN;
    float fValue = 1.0f;
};

[[gnu::always_inline]] inline float maxf(float a, float b) noexcept { return a > b ? a : b; }

using Smoothed = ChainScratch::Smoothed;

// ---- The steps that carry state, one group of four samples at a time ----
// Each takes its state from ChainState, keeps it in members that the
// compiler holds in registers while a loop runs, and hands it back.

// 1. Parameter smoothing, all ten, into the rows of one Smoothed set.
class Smoothing {
public:
    Smoothing(const ChainState& st, const DspEngine& e, Smoothed& out) noexcept
        : fTarget0(_mm_loadu_ps(e.fTarget)),
          fTarget1(_mm_loadu_ps(e.fTarget + 4)),
          fTarget2(_mm_setr_ps(e.fTarget[8], e.fTarget[9], 0.0f, 0.0f)),
          fCoef(_mm_set1_ps(e.fSmoothCoef)),
          fOut(out),
          fA(st.smooth0),
          fB(st.smooth1),
          fC(st.smooth2) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        Columns a{}, b{}, c{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            a.c[k] = fA = onePole(fA, fTarget0, fCoef);
            b.c[k] = fB = onePole(fB, fTarget1, fCoef);
            c.c[k] = fC = onePole(fC, fTarget2, fCoef);
        });
        float (&v)[kInputParameterCount][kFrames] = fOut.value;
        storeColumns(v[0] + j, v[1] + j, v[2] + j, v[3] + j, a);
        storeColumns(v[4] + j, v[5] + j, v[6] + j, v[7] + j, b);
        storePairs(v[8] + j, v[9] + j, c);
    }

    void save(ChainState& st) const noexcept {
        st.smooth0 = fA;
        st.smooth1 = fB;
        st.smooth2 = fC;
    }

private:
    const __m128 fTarget0, fTarget1, fTarget2, fCoef;
    Smoothed& fOut;
    __m128 fA, fB, fC;
};

// 5, 6 and the envelopes of 11: the high-pass scaled by the processing
// amount, the band splitters and the transient detector.
class HighPassAndDetectors {
public:
    HighPassAndDetectors(ChainScratch& s, const ChainState& st, const DspEngine& e) noexcept
        : fBandCoef(_mm_setr_ps(e.fLp120Coef, e.fLp120Coef, e.fLp700Coef, e.fLp700Coef)),
          fHighEnvCoef(_mm_setr_ps(e.fLp5kCoef, e.fLp5kCoef, e.fFastCoef, e.fSlowCoef)),
          fS(s),
          fHighPass(st.highPass),
          fBands(st.bands),
          fHighEnv(st.highAndEnvelopes) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        // Lanes 0 and 1: the two gained inputs; lanes 2 and 3: p.
        const Columns in = loadColumns(fS.gained[0] + j, fS.gained[1] + j, fS.improve + j, fS.improve + j);
        Columns x{}, band{}, he{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            const __m128 h = fHighPass.process(in.c[k]);
            const __m128 xk = _mm_add_ps(in.c[k], _mm_mul_ps(_mm_sub_ps(h, in.c[k]), splat<2>(in.c[k])));
            fBands = onePole(fBands, _mm_movelh_ps(xk, xk), fBandCoef);
            const __m128 ax = _mm_and_ps(xk, absMask);
            // Both low lanes hold max(|x0|, |x1|): max of magnitudes is symmetric.
            const __m128 pk = _mm_max_ps(ax, _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 0, 1)));
            fHighEnv = onePole(fHighEnv, _mm_movelh_ps(xk, pk), fHighEnvCoef);
            x.c[k] = xk;
            band.c[k] = fBands;
            he.c[k] = fHighEnv;
        });
        storePairs(fS.x[0] + j, fS.x[1] + j, x);
        storeColumns(fS.low[0] + j, fS.low[1] + j, fS.lp700[0] + j, fS.lp700[1] + j, band);
        storeColumns(fS.lp5k[0] + j, fS.lp5k[1] + j, fS.envFast + j, fS.envSlow + j, he);
    }

    void save(ChainState& st) const noexcept {
        st.highPass = fHighPass;
        st.bands = fBands;
        st.highAndEnvelopes = fHighEnv;
    }

private:
    const __m128 fBandCoef, fHighEnvCoef;
    ChainScratch& fS;
    SectionPair fHighPass;
    __m128 fBands, fHighEnv;
};

// 7 to 9 and the low reduction's meter: the band energies, their excess over
// the thresholds, the reduction targets and the reductions' attack and
// release. Lanes: mid, low, high, full band; the fourth reduction lane is
// unused and stays 0.
class EnergiesAndReductions {
public:
    EnergiesAndReductions(ChainScratch& s, const ChainState& st, const DspEngine& e, float lowPeak) noexcept
        : fEnergyCoef(_mm_set1_ps(e.fEnergyCoef)),
          fAttackCoef(_mm_set1_ps(e.fAttackCoef)),
          fReleaseCoef(_mm_set1_ps(e.fReleaseCoef)),
          fS(s),
          fEnergy(st.energy),
          fReduction(st.reduction),
          fPeak(_mm_set1_ps(lowPeak)) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        const __m128 threshold = _mm_setr_ps(0.18f, 0.38f, 0.10f, 0.0f);
        const __m128 excessScale = _mm_setr_ps(18.0f, 12.0f, 20.0f, 0.0f);
        const __m128 excessTop = _mm_setr_ps(3.0f, 4.0f, 3.0f, 0.0f);
        const float (&ms)[4][kFrames] = fS.meanSquare;
        const Columns square = loadColumns(ms[0] + j, ms[1] + j, ms[2] + j, ms[3] + j);
        const Columns amount = loadColumns(fS.cleanAmount + j, fS.lowAmount + j, fS.cleanAmount + j, fS.zeros + j);
        Columns out{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            fEnergy = onePole(fEnergy, square.c[k], fEnergyCoef);
            const __m128 D = _mm_add_ps(splat<3>(fEnergy), _mm_set1_ps(1e-10f));
            __m128 excess = _mm_mul_ps(_mm_sub_ps(_mm_div_ps(fEnergy, D), threshold), excessScale);
            excess = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(excessTop, excess));
            const __m128 t = _mm_mul_ps(_mm_mul_ps(amount.c[k], excess), _mm_set1_ps(0.01f));
            const __m128 rising = _mm_cmplt_ps(fReduction, t);
            fReduction = onePole(fReduction, t, select(rising, fAttackCoef, fReleaseCoef));
            fPeak = _mm_max_ps(fPeak, fReduction);
            out.c[k] = fReduction;
        });
        float (&r)[3][kFrames] = fS.reduction;
        storeColumns(r[0] + j, r[1] + j, r[2] + j, fS.unused + j, out);
    }

    // The low reduction's largest value so far.
    float save(ChainState& st) const noexcept {
        st.energy = fEnergy;
        st.reduction = fReduction;
        return lane<1>(fPeak);
    }

private:
    const __m128 fEnergyCoef, fAttackCoef, fReleaseCoef;
    ChainScratch& fS;
    __m128 fEnergy, fReduction, fPeak;
};

// 10 and 13.3 to 13.4: the low-mid cut and the presence stage, with the
// filter design every 32 samples counted across blocks. A design sees its
// sample's mid reduction and smoothed amounts and acts from that sample on.
class PeakingStages {
public:
    PeakingStages(ChainScratch& s, const ChainState& st, DspEngine& e, const Smoothed& sm, uint32_t counter) noexcept
        : fEngine(e),
          fS(s),
          fSmoothed(sm),
          fCounter(counter),
          fLowMidCut(st.lowMidCut),
          fPresence(st.presence) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        const Columns v = loadPairs(fS.v[0] + j, fS.v[1] + j);
        Columns z{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            const uint32_t i = j + static_cast<uint32_t>(k);
            if (((fCounter + i) & 31u) == 0)
                design(i);
            z.c[k] = fPresence.process(fLowMidCut.process(v.c[k]));
        });
        storePairs(fS.z[0] + j, fS.z[1] + j, z);
    }

    void save(ChainState& st) const noexcept {
        st.lowMidCut = fLowMidCut;
        st.presence = fPresence;
    }

private:
    [[gnu::noinline]] void design(uint32_t i) noexcept {
        fEngine.fSmooth[kImprove] = fSmoothed.value[kImprove][i];
        fEngine.fSmooth[kDefinition] = fSmoothed.value[kDefinition][i];
        fEngine.fMidReduction = fS.reduction[0][i];
        fEngine.updateFilters();
        fLowMidCut.loadCoefficients(fEngine.fLowMidCut);
        fPresence.loadCoefficients(fEngine.fPresence);
    }

    DspEngine& fEngine;
    ChainScratch& fS;
    const Smoothed& fSmoothed;
    const uint32_t fCounter;
    SectionPair fLowMidCut, fPresence;
};

// 14, the part with state: instant attack, 150 ms release, and the block's
// largest reduction.
class PeakControl {
public:
    PeakControl(ChainScratch& s, const ChainState& st, const DspEngine& e, float blockPeak) noexcept
        : fS(s), fRelease(e.fPeakReleaseCoef), fReduction(st.peakReduction), fPeak(blockPeak) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            const float over = fS.over[j + k];
            fReduction = fReduction < over ? over : fReduction + (over - fReduction) * fRelease;
            fS.peakReduction[j + k] = fReduction;
            fPeak = maxf(fPeak, fReduction);
        });
    }

    float save(ChainState& st) const noexcept {
        st.peakReduction = fReduction;
        return fPeak;
    }

private:
    ChainScratch& fS;
    const float fRelease;
    float fReduction, fPeak;
};

// ---- The steps without state, one vector of F at sample j ----

// The amounts that later steps take from the smoothed parameters.
template <class F>
[[gnu::always_inline]] inline void amountsAt(ChainScratch& s, const Smoothed& sm, uint32_t j) noexcept {
    const F p = F::load(sm.value[kImprove] + j) * F::fill(0.01f);
    p.store(s.improve + j);
    (F::load(sm.value[kLow] + j) * p).store(s.lowAmount + j);
    (F::load(sm.value[kClean] + j) * p).store(s.cleanAmount + j);
    ((p * F::load(sm.value[kCharacter] + j)) * F::fill(0.01f)).store(s.character + j);
    const F mix = F::load(sm.value[kMix] + j) * F::fill(0.01f);
    (mix * (F::fill(1.0f) - F::load(sm.value[kBypass] + j))).store(s.wet + j);
}

// Input and output gain; a vector of unchanged exponents needs no powf.
template <class F>
[[gnu::always_inline]] inline void dbGainsAt(const float* db, float* gain, uint32_t j, uint32_t n,
                                             DbGain& cache) noexcept {
    const F exponent = F::fill(0.05f) * F::load(db + j);
    if (allLanes(equal(exponent, F::fill(cache.exponent())))) {
        F::fill(cache.value()).store(gain + j);
        return;
    }
    float e[F::kWidth];
    exponent.store(e);
    for (uint32_t k = 0; k < F::kWidth && j + k < n; ++k)
        gain[j + k] = cache(e[k]);
}

// 2 to 4. Sanitising (not finite becomes 0, the rest is clamped to +-16),
// the input meter before the gain, and the input gain.
template <class F>
[[gnu::always_inline]] inline void inputsAt(ChainScratch& s, const float* const (&in)[2], uint32_t j, uint32_t n,
                                            F& inPeak) noexcept {
    constexpr uint32_t W = F::kWidth;
    const F absMask = floats(F::Int::fill(0x7fffffff));
    for (uint32_t c = 0; c < 2; ++c) {
        F raw;
        if (j + W <= n) {
            raw = F::load(in[c] + j);
        } else {
            // Past the block's end there is nothing to read: zeros, which
            // leave the meter as it is.
            float tail[W] = {};
            for (uint32_t k = 0; j + k < n; ++k)
                tail[k] = in[c][j + k];
            raw = F::load(tail);
        }
        // Sanitised on the bits, which the dry path carries: under
        // denormals-are-zero a float min or max reads a subnormal as 0, and a
        // compiler may turn a float compare and select into one. Magnitudes
        // of floats order as their bit patterns do.
        const auto magnitude = bits(raw & absMask);
        const F finite = floats(greater(bits(F::fill(INFINITY)), magnitude));
        const F over = floats(greater(magnitude, bits(F::fill(16.0f))));
        const F limit = andNot(absMask, raw) | F::fill(16.0f);
        const F dry = (andNot(over, raw) | (over & limit)) & finite;
        dry.store(s.dry[c] + j);
        // A subnormal counts as 0 here, as on the wet path: the meter shows
        // -90 dB for either.
        inPeak = max(inPeak, dry & absMask);
        (F::load(s.inputGain + j) * dry).store(s.gained[c] + j);
    }
}

// 6 and 7, the parts without state: the mid and high bands, and the mean
// squares of both channels that the band energies move toward.
template <class F>
[[gnu::always_inline]] inline void bandsAt(ChainScratch& s, uint32_t j) noexcept {
    const auto meanSquare = [] QR_INLINE_LAMBDA(F a, F b) noexcept {
        return F::fill(0.5f) * (a * a + b * b);
    };
    F mid[2], high[2], low[2], x[2];
    for (int c = 0; c < 2; ++c) {
        low[c] = F::load(s.low[c] + j);
        x[c] = F::load(s.x[c] + j);
        mid[c] = F::load(s.lp700[c] + j) - low[c];
        high[c] = x[c] - F::load(s.lp5k[c] + j);
        high[c].store(s.high[c] + j);
    }
    meanSquare(mid[0], mid[1]).store(s.meanSquare[0] + j);
    meanSquare(low[0], low[1]).store(s.meanSquare[1] + j);
    meanSquare(high[0], high[1]).store(s.meanSquare[2] + j);
    meanSquare(x[0], x[1]).store(s.meanSquare[3] + j);
}

// 11 to 13.2, the parts without state: the transient ratio and punch, the
// low, high and punch gains, and the low band's saturation and reduction, up
// to the input of the low-mid cut.
template <class F>
[[gnu::always_inline]] inline void gainsAt(ChainScratch& s, const Smoothed& sm, uint32_t j) noexcept {
    const F slow = F::load(s.envSlow + j);
    const F r = max(F::fill(0.0f), min(F::fill(1.0f), (F::load(s.envFast + j) - slow) / (slow + F::fill(0.01f))));
    const F p = F::load(s.improve + j);
    const F punch = ((F::fill(2.0f) * r) * p * F::load(sm.value[kPunch] + j)) * F::fill(0.01f);
    // The reductions are at most 4 dB and the punch 2 dB, well inside the
    // range of the 10^x.
    const F gLow = fmath::exp10InRange(F::load(s.reduction[1] + j) * F::fill(-0.05f));
    fmath::exp10InRange(F::load(s.reduction[2] + j) * F::fill(-0.05f)).store(s.highGain + j);
    (F::load(s.outputGain + j) * fmath::exp10InRange(punch * F::fill(0.05f))).store(s.outPunchGain + j);
    const F q = F::load(s.character + j);
    for (int c = 0; c < 2; ++c) {
        const F L = F::load(s.low[c] + j);
        const F sat = fmath::tanh(F::fill(2.0f) * L);
        const F sc = L + q * (F::fill(0.5f) * sat - L);
        const F v = (F::load(s.x[c] + j) + (gLow - F::fill(1.0f)) * L) + (F::fill(0.7f) * q) * (sc - L);
        v.store(s.v[c] + j);
    }
}

// 13.5, 13.6 and the measure of 14: high reduction, output gain and punch,
// and the dB by which the louder channel exceeds -6 dBFS.
template <class F>
[[gnu::always_inline]] inline void levelsAt(ChainScratch& s, uint32_t j, uint32_t n) noexcept {
    const F absMask = floats(F::Int::fill(0x7fffffff));
    const F gHigh = F::load(s.highGain + j);
    const F gOutPunch = F::load(s.outPunchGain + j);
    F aw[2];
    for (int c = 0; c < 2; ++c) {
        const F u = F::load(s.z[c] + j) + (gHigh - F::fill(1.0f)) * F::load(s.high[c] + j);
        const F w = gOutPunch * u;
        w.store(s.w[c] + j);
        aw[c] = w & absMask;
    }
    const F m = max(max(aw[0], aw[1]), F::fill(3.16228e-5f));
    F::fill(0.0f).store(s.over + j);
    // Below 0.5 (-6.02 dBFS) the excess is negative by far more than
    // log10f's error, so max(0, ...) is 0 and the logarithm is not needed.
    if (allLanes(less(m, F::fill(0.5f))))
        return;
    float mv[F::kWidth];
    m.store(mv);
    for (uint32_t k = 0; k < F::kWidth && j + k < n; ++k)
        if (mv[k] >= 0.5f)
            s.over[j + k] = maxf(0.0f, 20.0f * log10f(mv[k]) + 6.0f);
}

// 14's peak gain and 15: mix and bypass, the outputs and the output meter.
template <class F>
[[gnu::always_inline]] inline void mixAt(ChainScratch& s, float* const (&out)[2], uint32_t outChannels, uint32_t j,
                                         uint32_t n, F& outPeak) noexcept {
    constexpr uint32_t W = F::kWidth;
    const F absMask = floats(F::Int::fill(0x7fffffff));
    const F gPeak = fmath::exp10(F::load(s.peakReduction + j) * F::fill(-0.05f));
    const F mu = F::load(s.wet + j);
    // With no wet part (bypass or mix 0 at rest) the output is the dry
    // sample, copied: the arithmetic would lose a subnormal to
    // denormals-are-zero, and the sign of a zero. The mixed value is hidden
    // from the optimiser, which would otherwise turn the choice into one of
    // the term added to dry (-0 or the wet part) and so add after all.
    const F dryOnly = equal(mu, F::fill(0.0f));
    for (uint32_t c = 0; c < outChannels; ++c) {
        const F dry = F::load(s.dry[c] + j);
        F mixed = dry + (F::load(s.w[c] + j) * gPeak - dry) * mu;
        __asm__("" : "+x"(mixed.v));
        F o = (dryOnly & dry) | andNot(dryOnly, mixed);
        if (j + W <= n) {
            o.store(out[c] + j);
        } else {
            // The block ends inside this vector: write its samples only, and
            // let zeros stand for the rest in the meter.
            float tail[W];
            o.store(tail);
            for (uint32_t k = 0; k < W; ++k) {
                if (j + k < n)
                    out[c][j + k] = tail[k];
                else
                    tail[k] = 0.0f;
            }
            o = F::load(tail);
        }
        outPeak = max(outPeak, o & absMask);
    }
}

template <class F>
[[gnu::always_inline]] inline float laneMax(F v) noexcept {
    float l[F::kWidth];
    v.store(l);
    float m = l[0];
    for (uint32_t k = 1; k < F::kWidth; ++k)
        m = maxf(m, l[k]);
    return m;
}

// The whole block, chunk by chunk.
template <class F>
void runChain(DspEngine& e, const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept {
    constexpr uint32_t W = F::kWidth;
    ChainScratch& s = e.fScratch;
    const uint32_t outChannels = channels < 2 ? channels : 2;
    const float* const in0 = inputs[0];
    const float* const in1 = channels >= 2 ? inputs[1] : inputs[0];
    float* const out0 = outputs[0];
    float* const out1 = outChannels >= 2 ? outputs[1] : nullptr;
    const auto chunkLength = [frames](uint32_t pos) noexcept {
        return pos >= frames ? 0u : (frames - pos < kFrames ? frames - pos : kFrames);
    };

    ChainState st(e);
    DbGain inputGain, outputGain;
    F inPeak = F::fill(0.0f), outPeak = F::fill(0.0f);
    float blockPeakReduction = e.fBlockPeakReduction;
    float blockLowReduction = e.fBlockLowReduction;
    uint32_t counter = e.fSampleCounter;

    // The first chunk's smoothing; every later chunk's runs in the last loop
    // of the chunk before it.
    {
        Smoothing smoothing(st, e, s.smoothed[0]);
        forGroups(chunkLength(0), [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
            smoothing.group<decltype(whole)::value>(j, left);
        });
        smoothing.save(st);
    }

    for (uint32_t pos = 0, chunk = 0; pos < frames; ++chunk) {
        const uint32_t n = chunkLength(pos);
        const uint32_t nv = (n + W - 1) / W * W;
        const uint32_t nNext = chunkLength(pos + n);
        const Smoothed& sm = s.smoothed[chunk % 2];
        const float* const in[2] = {in0 + pos, in1 + pos};
        float* const out[2] = {out0 + pos, out1 != nullptr ? out1 + pos : nullptr};

        for (uint32_t j = 0; j < nv; j += W)
            amountsAt<F>(s, sm, j);
        for (uint32_t j = 0; j < nv; j += W)
            dbGainsAt<F>(sm.value[kInput], s.inputGain, j, n, inputGain);
        for (uint32_t j = 0; j < nv; j += W)
            dbGainsAt<F>(sm.value[kOutput], s.outputGain, j, n, outputGain);
        for (uint32_t j = 0; j < nv; j += W)
            inputsAt<F>(s, in, j, n, inPeak);

        {
            HighPassAndDetectors detectors(s, st, e);
            forGroups(n, [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                detectors.group<decltype(whole)::value>(j, left);
            });
            detectors.save(st);
        }
        for (uint32_t j = 0; j < nv; j += W)
            bandsAt<F>(s, j);
        {
            EnergiesAndReductions reductions(s, st, e, blockLowReduction);
            forGroups(n, [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                reductions.group<decltype(whole)::value>(j, left);
            });
            blockLowReduction = reductions.save(st);
        }

        for (uint32_t j = 0; j < nv; j += W)
            gainsAt<F>(s, sm, j);

        // The peaking stages, a group behind them the levels and the peak
        // control, and beside them the next chunk's smoothing.
        {
            PeakingStages peaking(s, st, e, sm, counter);
            PeakControl peak(s, st, e, blockPeakReduction);
            Smoothing smoothing(st, e, s.smoothed[(chunk + 1) % 2]);
            overlapped(
                n,
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    peaking.group<decltype(whole)::value>(j, left);
                },
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    levelsAt<simd::F4>(s, j, n);
                    peak.group<decltype(whole)::value>(j, left);
                },
                nNext,
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    smoothing.group<decltype(whole)::value>(j, left);
                });
            peaking.save(st);
            blockPeakReduction = peak.save(st);
            smoothing.save(st);
        }

        for (uint32_t j = 0; j < nv; j += W)
            mixAt<F>(s, out, outChannels, j, n, outPeak);

        counter += n;
        pos += n;
    }

    st.storeTo(e);
    e.fBlockInPeak = maxf(e.fBlockInPeak, laneMax(inPeak));
    e.fBlockOutPeak = maxf(e.fBlockOutPeak, laneMax(outPeak));
    e.fBlockPeakReduction = blockPeakReduction;
    e.fBlockLowReduction = blockLowReduction;
    e.fSampleCounter = counter;
}

}  // namespace
}  // namespace chain
}  // namespace DISTRHO

#undef QR_INLINE_LAMBDA
