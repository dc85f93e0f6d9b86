// The per-sample chain as steps over chunks of a block. Each step reads the
// rows that earlier steps wrote and writes its own (ChainScratch), in the
// operations and the order of the sample-by-sample chain, so every output
// and every state comes out bit for bit as if the samples had gone through
// one at a time (the step-by-step reference in tests/plugin/test_engine.cpp
// proves it; its step numbers are given below). Short loops with their state
// in locals let the processor overlap many samples, where one long chain per
// sample made each wait for the one before.
//
// The chain in its order, with the reference's steps, the functions that
// compute each part and the loops of runChain (lettered there) that run them:
//
//   parameter smoothing   1          ParameterSmoothing (A; in J for the next chunk)
//   input sanitising      2          sanitiseAndGainAt (E)
//   input gain            4          dbGainsAt (C), sanitiseAndGainAt (E)
//   high-pass             5          amountsAt (B: p), HighPassBandsAndEnvelopes (F)
//   band detection        6 to 8     HighPassBandsAndEnvelopes (F: the low-passes), bandsAndMeanSquaresAt (G),
//                                    EnergiesAndReductions (H: energies, excess)
//   the three reductions  9, 12, 13  amountsAt (B), EnergiesAndReductions (H: attack and release), then
//                                    low: gainsAndLowBandAt (I); low-mid, as the cut's depth:
//                                    LowMidCutAndPresence (J); high: processedAndExcessAt (J)
//   transient emphasis    11, 13     HighPassBandsAndEnvelopes (F: envelopes), gainsAndLowBandAt (I: punch),
//                                    processedAndExcessAt (J)
//   saturation            12, 13     amountsAt (B: q), gainsAndLowBandAt (I)
//   presence              10, 13     LowMidCutAndPresence (J), designed every 32 samples
//   output gain           12, 13     dbGainsAt (D), processedAndExcessAt (J)
//   peak control          14         processedAndExcessAt (J: excess), PeakControl (J), mixAt (K: gain)
//   mix and bypass        15         amountsAt (B: wet amount), mixAt (K)
//   meters                3, 15, 16  sanitiseAndGainAt (E: input), EnergiesAndReductions (H: low reduction),
//                                    PeakControl (J: peak reduction), mixAt (K: output)
//
// The steps follow in that order of loops. Those that carry state from
// sample to sample (classes) step one sample after another, four lanes wide
// across channels or across detectors. Those without such state (functions
// named ...At) run across samples on the lane type F: four lanes (SSE2) or
// eight (AVX2). This header is compiled once per width; see SimdLanes.hpp on
// linkage.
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

using simd::D2;
using simd::F4;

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

// ---- Values between lanes, for the steps that carry state ----
// The lane types act on each lane alone, alike for four lanes and eight, so
// what moves values from lane to lane, or builds a vector of different
// values, is written here in SSE2 for the four lanes of these steps.
//
// A few places below keep a raw register where a lane type would say the
// same, each with a note: there the lane type makes GCC choose other
// registers and spill slots for the steps' loops, which are kept as they
// compile and were measured.

// Four different values, lane 0 first.
[[gnu::always_inline]] inline F4 lanes(float l0, float l1, float l2, float l3) noexcept {
    return {_mm_setr_ps(l0, l1, l2, l3)};
}

// Every lane from lane kLane of v.
template <int kLane>
[[gnu::always_inline]] inline F4 splat(F4 v) noexcept {
    return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(kLane, kLane, kLane, kLane))};
}

template <int kLane>
[[gnu::always_inline]] inline float lane(F4 v) noexcept {
    return _mm_cvtss_f32(splat<kLane>(v).v);
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
[[gnu::always_inline]] inline F4 lowPairs(F4 a, F4 b) noexcept { return {_mm_movelh_ps(a.v, b.v)}; }

// Lanes 0 and 1 swapped (the upper two lanes: lane 0).
[[gnu::always_inline]] inline F4 swapLowPair(F4 v) noexcept {
    return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(0, 0, 0, 1))};
}

// Four samples of four rows (each pointer at the group's first sample), as
// one vector per sample: lane k from row k.
struct Columns {
    F4 c[4];
};

[[gnu::always_inline]] inline Columns loadColumns(const float* r0, const float* r1, const float* r2,
                                                  const float* r3) noexcept {
    Columns v{{F4::load(r0), F4::load(r1), F4::load(r2), F4::load(r3)}};
    _MM_TRANSPOSE4_PS(v.c[0].v, v.c[1].v, v.c[2].v, v.c[3].v);
    return v;
}

[[gnu::always_inline]] inline void storeColumns(float* r0, float* r1, float* r2, float* r3, Columns v) noexcept {
    _MM_TRANSPOSE4_PS(v.c[0].v, v.c[1].v, v.c[2].v, v.c[3].v);
    v.c[0].store(r0);
    v.c[1].store(r1);
    v.c[2].store(r2);
    v.c[3].store(r3);
}

// The same for the two low lanes only (a channel pair).
[[gnu::always_inline]] inline Columns loadPairs(const float* r0, const float* r1) noexcept {
    const F4 a = F4::load(r0);
    const F4 b = F4::load(r1);
    const __m128 lo = _mm_unpacklo_ps(a.v, b.v);  // a0 b0 a1 b1
    const __m128 hi = _mm_unpackhi_ps(a.v, b.v);  // a2 b2 a3 b3
    return {{{lo}, {_mm_movehl_ps(lo, lo)}, {hi}, {_mm_movehl_ps(hi, hi)}}};
}

[[gnu::always_inline]] inline void storePairs(float* r0, float* r1, const Columns& v) noexcept {
    const __m128 lo = _mm_unpacklo_ps(v.c[0].v, v.c[1].v);  // a0 a1 b0 b1
    const __m128 hi = _mm_unpacklo_ps(v.c[2].v, v.c[3].v);  // a2 a3 b2 b3
    F4{_mm_movelh_ps(lo, hi)}.store(r0);
    F4{_mm_movehl_ps(hi, lo)}.store(r1);
}

// ---- Other helpers of the steps that carry state ----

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
// where the build has SSE4.1 (the AVX2 one does), which no lane operation
// names; the same bits either way.
[[gnu::always_inline]] inline F4 select(F4 mask, F4 a, F4 b) noexcept {
#if defined(__SSE4_1__)
    return {_mm_blendv_ps(b.v, a.v, mask.v)};
#else
    return (mask & a) | andNot(mask, b);
#endif
}

// state += (input - state) * coef, lane by lane.
[[gnu::always_inline]] inline F4 onePole(F4 state, F4 input, F4 coef) noexcept {
    return state + (input - state) * coef;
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
    [[gnu::always_inline]] F4 process(F4 in) noexcept {
        const D2 x = simd::lowHalf(in);
        const D2 y = D2{fB0} * x + D2{fS1};
        fS1 = ((D2{fB1} * x - D2{fA1} * y) + D2{fS2}).v;
        fS2 = (D2{fB2} * x - D2{fA2} * y).v;
        // Back to float in the low lanes only: join would convert a second
        // pair for the upper ones.
        return {_mm_cvtpd_ps(y.v)};
    }

private:
    // Raw registers, not D2 (see "Values between lanes" above), so their
    // loads and stores are raw too.
    __m128d fB0, fB1, fB2, fA1, fA2, fS1, fS2;
};

// What the chain carries from sample to sample, held in registers by each
// step for the block and written back to the engine at its end. Lanes 0 and
// 1 are the two channels wherever a value exists per channel. The steps copy
// their part in and out by the register (.v), not the struct (see "Values
// between lanes" above).
struct ChainState {
    explicit ChainState(const DspEngine& e) noexcept
        : smooth0(F4::load(e.fSmooth)),
          smooth1(F4::load(e.fSmooth + 4)),
          smooth2(lanes(e.fSmooth[8], e.fSmooth[9], 0.0f, 0.0f)),
          bands(lanes(e.fLp120[0], e.fLp120[1], e.fLp700[0], e.fLp700[1])),
          highAndEnvelopes(lanes(e.fLp5k[0], e.fLp5k[1], e.fEnvFast, e.fEnvSlow)),
          energy(lanes(e.fEnergyMid, e.fEnergyLow, e.fEnergyHigh, e.fEnergyFull)),
          reduction(lanes(e.fMidReduction, e.fLowReduction, e.fHighReduction, 0.0f)),
          peakReduction(e.fPeakReduction),
          highPass(e.fHighPass),
          lowMidCut(e.fLowMidCut),
          presence(e.fPresence) {}

    void storeTo(DspEngine& e) const noexcept {
        smooth0.store(e.fSmooth);
        smooth1.store(e.fSmooth + 4);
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

    F4 smooth0;           // input, improve, low, punch
    F4 smooth1;           // clean, definition, character, mix
    F4 smooth2;           // output, bypass, -, -
    F4 bands;             // 120 Hz left, right, 700 Hz left, right
    F4 highAndEnvelopes;  // 5 kHz left, right, fast and slow envelope
    F4 energy;            // mid, low, high, full band
    F4 reduction;         // mid, low, high, - (dB)
    float peakReduction;
    SectionPair highPass, lowMidCut, presence;
};

// ---- Helpers of the steps without state ----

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

template <class F>
[[gnu::always_inline]] inline float laneMax(F v) noexcept {
    float l[F::kWidth];
    v.store(l);
    float m = l[0];
    for (uint32_t k = 1; k < F::kWidth; ++k)
        m = maxf(m, l[k]);
    return m;
}

using Smoothed = ChainScratch::Smoothed;

// ---- The steps, in the order of runChain's loops ----
// A step that carries state takes it from ChainState, keeps it in members
// that the compiler holds in registers while its loop runs, steps one group
// of four samples at a time, and hands the state back. A step without state
// computes one vector of F at sample j.

// Parameter smoothing (1), all ten, into the rows of one Smoothed set.
class ParameterSmoothing {
public:
    ParameterSmoothing(const ChainState& st, const DspEngine& e, Smoothed& out) noexcept
        : fTarget0(F4::load(e.fTarget)),
          fTarget1(F4::load(e.fTarget + 4)),
          fTarget2(lanes(e.fTarget[8], e.fTarget[9], 0.0f, 0.0f)),
          fCoef(F4::fill(e.fSmoothCoef)),
          fOut(out),
          fA{st.smooth0.v},
          fB{st.smooth1.v},
          fC{st.smooth2.v} {}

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
        st.smooth0.v = fA.v;
        st.smooth1.v = fB.v;
        st.smooth2.v = fC.v;
    }

private:
    const F4 fTarget0, fTarget1, fTarget2, fCoef;
    Smoothed& fOut;
    F4 fA, fB, fC;
};

// The amounts that later steps take from the smoothed parameters.
template <class F>
[[gnu::always_inline]] inline void amountsAt(ChainScratch& s, const Smoothed& sm, uint32_t j) noexcept {
    // The processing amount p, which scales the high-pass and what follows it.
    const F p = F::load(sm.value[kImprove] + j) * F::fill(0.01f);
    p.store(s.improve + j);
    // The reductions' amounts: low, and clean for the low-mid and high ones.
    (F::load(sm.value[kLow] + j) * p).store(s.lowAmount + j);
    (F::load(sm.value[kClean] + j) * p).store(s.cleanAmount + j);
    // The saturation's character amount q.
    ((p * F::load(sm.value[kCharacter] + j)) * F::fill(0.01f)).store(s.character + j);
    // Mix and bypass: the wet amount.
    const F mix = F::load(sm.value[kMix] + j) * F::fill(0.01f);
    (mix * (F::fill(1.0f) - F::load(sm.value[kBypass] + j))).store(s.wet + j);
}

// Input gain (4) and output gain (12) from their smoothed dB; a vector of
// unchanged exponents needs no powf.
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

// Input sanitising (2: not finite becomes 0, the rest is clamped to +-16),
// the input meter before the gain (3), and the input gain applied (4).
template <class F>
[[gnu::always_inline]] inline void sanitiseAndGainAt(ChainScratch& s, const float* const (&in)[2], uint32_t j,
                                                     uint32_t n, F& inPeak) noexcept {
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

// The high-pass scaled by the processing amount (5), the band low-passes at
// 120 Hz, 700 Hz and 5 kHz or lower (6), and the transient detector's fast
// and slow envelopes (11).
class HighPassBandsAndEnvelopes {
public:
    HighPassBandsAndEnvelopes(ChainScratch& s, const ChainState& st, const DspEngine& e) noexcept
        : fBandCoef(lanes(e.fLp120Coef, e.fLp120Coef, e.fLp700Coef, e.fLp700Coef)),
          fHighEnvCoef(lanes(e.fLp5kCoef, e.fLp5kCoef, e.fFastCoef, e.fSlowCoef)),
          fS(s),
          fHighPass(st.highPass),
          fBands{st.bands.v},
          fHighEnv{st.highAndEnvelopes.v} {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        // Built in place: I4::fill is not forced inline, and through it GCC
        // chooses other registers here (see "Values between lanes" above).
        const F4 absMask = floats(simd::I4{_mm_set1_epi32(0x7fffffff)});
        // Lanes 0 and 1: the two gained inputs; lanes 2 and 3: p.
        const Columns in = loadColumns(fS.gained[0] + j, fS.gained[1] + j, fS.improve + j, fS.improve + j);
        Columns x{}, band{}, he{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            const F4 h = fHighPass.process(in.c[k]);
            const F4 xk = in.c[k] + (h - in.c[k]) * splat<2>(in.c[k]);
            fBands = onePole(fBands, lowPairs(xk, xk), fBandCoef);
            const F4 ax = xk & absMask;
            // Both low lanes hold max(|x0|, |x1|): max of magnitudes is symmetric.
            const F4 pk = max(ax, swapLowPair(ax));
            fHighEnv = onePole(fHighEnv, lowPairs(xk, pk), fHighEnvCoef);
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
        st.bands.v = fBands.v;
        st.highAndEnvelopes.v = fHighEnv.v;
    }

private:
    const F4 fBandCoef, fHighEnvCoef;
    ChainScratch& fS;
    SectionPair fHighPass;
    F4 fBands, fHighEnv;
};

// Band detection, the parts without state (6, 7): the mid and high bands,
// and the mean squares of both channels that the band energies move toward.
template <class F>
[[gnu::always_inline]] inline void bandsAndMeanSquaresAt(ChainScratch& s, uint32_t j) noexcept {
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

// The band energies (7), their excess over the thresholds (8), the three
// reductions' targets with their attack and release (9), and the low
// reduction's meter (16). Lanes: mid, low, high, full band; the fourth
// reduction lane is unused and stays 0.
class EnergiesAndReductions {
public:
    EnergiesAndReductions(ChainScratch& s, const ChainState& st, const DspEngine& e, float lowPeak) noexcept
        : fEnergyCoef(F4::fill(e.fEnergyCoef)),
          fAttackCoef(F4::fill(e.fAttackCoef)),
          fReleaseCoef(F4::fill(e.fReleaseCoef)),
          fS(s),
          fEnergy{st.energy.v},
          fReduction{st.reduction.v},
          fPeak(F4::fill(lowPeak)) {}

    template <bool kWhole>
    [[gnu::always_inline]] void group(uint32_t j, uint32_t left) noexcept {
        const F4 threshold = lanes(0.18f, 0.38f, 0.10f, 0.0f);
        const F4 excessScale = lanes(18.0f, 12.0f, 20.0f, 0.0f);
        const F4 excessTop = lanes(3.0f, 4.0f, 3.0f, 0.0f);
        const float (&ms)[4][kFrames] = fS.meanSquare;
        const Columns square = loadColumns(ms[0] + j, ms[1] + j, ms[2] + j, ms[3] + j);
        const Columns amount = loadColumns(fS.cleanAmount + j, fS.lowAmount + j, fS.cleanAmount + j, fS.zeros + j);
        Columns out{};
        stepGroup<kWhole>(left, [&] QR_INLINE_LAMBDA(int k) noexcept {
            fEnergy = onePole(fEnergy, square.c[k], fEnergyCoef);
            const F4 D = splat<3>(fEnergy) + F4::fill(1e-10f);
            F4 excess = (fEnergy / D - threshold) * excessScale;
            excess = max(F4::fill(0.0f), min(excessTop, excess));
            const F4 t = (amount.c[k] * excess) * F4::fill(0.01f);
            const F4 rising = less(fReduction, t);
            fReduction = onePole(fReduction, t, select(rising, fAttackCoef, fReleaseCoef));
            fPeak = max(fPeak, fReduction);
            out.c[k] = fReduction;
        });
        float (&r)[3][kFrames] = fS.reduction;
        storeColumns(r[0] + j, r[1] + j, r[2] + j, fS.unused + j, out);
    }

    // The low reduction's largest value so far.
    float save(ChainState& st) const noexcept {
        st.energy.v = fEnergy.v;
        st.reduction.v = fReduction.v;
        return lane<1>(fPeak);
    }

private:
    const F4 fEnergyCoef, fAttackCoef, fReleaseCoef;
    ChainScratch& fS;
    F4 fEnergy, fReduction, fPeak;
};

// The transient ratio and the punch gain (11), the low and high reductions'
// gains (12), and the low band's saturation and low reduction (13), up to
// the input of the low-mid cut.
template <class F>
[[gnu::always_inline]] inline void gainsAndLowBandAt(ChainScratch& s, const Smoothed& sm, uint32_t j) noexcept {
    const F slow = F::load(s.envSlow + j);
    const F r = max(F::fill(0.0f), min(F::fill(1.0f), (F::load(s.envFast + j) - slow) / (slow + F::fill(0.01f))));
    const F p = F::load(s.improve + j);
    const F punch = ((F::fill(2.0f) * r) * p * F::load(sm.value[kPunch] + j)) * F::fill(0.01f);
    // The reductions are at most 4 dB and the punch 2 dB, well inside the
    // range of the 10^x.
    const F gLow = fmath::exp10InRange(F::load(s.reduction[1] + j) * F::fill(-0.05f));
    fmath::exp10InRange(F::load(s.reduction[2] + j) * F::fill(-0.05f)).store(s.highGain + j);
    // The output gain times the punch gain, which act together.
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

// The low-mid cut and the presence stage (13), with the filter design every
// 32 samples counted across blocks (10). A design sees its sample's mid
// reduction and smoothed amounts and acts from that sample on.
class LowMidCutAndPresence {
public:
    LowMidCutAndPresence(ChainScratch& s, const ChainState& st, DspEngine& e, const Smoothed& sm,
                         uint32_t counter) noexcept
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

// The processed sample (13): the high reduction, then the output gain and
// punch; and the peak control's measure (14), the dB by which the louder
// channel exceeds -6 dBFS. Run in four lanes at either width, group by group
// just before the peak control (loop J).
template <class F>
[[gnu::always_inline]] inline void processedAndExcessAt(ChainScratch& s, uint32_t j, uint32_t n) noexcept {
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

// The peak control, the part with state (14): instant attack, 150 ms
// release, and the block's largest reduction for its meter (16).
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

// The peak control's gain (14), mix and bypass (15), the outputs and the
// output meter.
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

// The whole block, chunk by chunk. The letters are the loops of the map at
// the top of this file.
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

    // A: the first chunk's smoothing; every later chunk's runs in loop J of
    // the chunk before it.
    {
        ParameterSmoothing smoothing(st, e, s.smoothed[0]);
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

        for (uint32_t j = 0; j < nv; j += W)  // B
            amountsAt<F>(s, sm, j);
        for (uint32_t j = 0; j < nv; j += W)  // C
            dbGainsAt<F>(sm.value[kInput], s.inputGain, j, n, inputGain);
        for (uint32_t j = 0; j < nv; j += W)  // D
            dbGainsAt<F>(sm.value[kOutput], s.outputGain, j, n, outputGain);
        for (uint32_t j = 0; j < nv; j += W)  // E
            sanitiseAndGainAt<F>(s, in, j, n, inPeak);

        {  // F
            HighPassBandsAndEnvelopes highPassAndBands(s, st, e);
            forGroups(n, [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                highPassAndBands.group<decltype(whole)::value>(j, left);
            });
            highPassAndBands.save(st);
        }
        for (uint32_t j = 0; j < nv; j += W)  // G
            bandsAndMeanSquaresAt<F>(s, j);
        {  // H
            EnergiesAndReductions reductions(s, st, e, blockLowReduction);
            forGroups(n, [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                reductions.group<decltype(whole)::value>(j, left);
            });
            blockLowReduction = reductions.save(st);
        }

        for (uint32_t j = 0; j < nv; j += W)  // I
            gainsAndLowBandAt<F>(s, sm, j);

        // J: the low-mid cut and presence; a group behind them the processed
        // sample, its excess and the peak control; and beside them the next
        // chunk's smoothing.
        {
            LowMidCutAndPresence stages(s, st, e, sm, counter);
            PeakControl peak(s, st, e, blockPeakReduction);
            ParameterSmoothing smoothing(st, e, s.smoothed[(chunk + 1) % 2]);
            overlapped(
                n,
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    stages.group<decltype(whole)::value>(j, left);
                },
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    // Four lanes whatever F: the group that the peak control
                    // steps through next, measured just before it, so that
                    // this work overlaps the stages' chains. Groups start at
                    // every multiple of four, where eight lanes would measure
                    // each sample twice and run past the rows' end. A lane
                    // gives the same bits at either width.
                    processedAndExcessAt<F4>(s, j, n);
                    peak.group<decltype(whole)::value>(j, left);
                },
                nNext,
                [&] QR_INLINE_LAMBDA(auto whole, uint32_t j, uint32_t left) noexcept {
                    smoothing.group<decltype(whole)::value>(j, left);
                });
            stages.save(st);
            blockPeakReduction = peak.save(st);
            smoothing.save(st);
        }

        for (uint32_t j = 0; j < nv; j += W)  // K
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
