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

// ---- Helpers of the steps that carry state (four SSE2 lanes) ----

// Samples j to j + 3 of four rows, as one vector per sample (lane k from row k).
struct Columns {
    __m128 c[4];
};

inline Columns loadColumns(const float* const (&rows)[4], uint32_t j) noexcept {
    Columns v{{_mm_loadu_ps(rows[0] + j), _mm_loadu_ps(rows[1] + j), _mm_loadu_ps(rows[2] + j),
               _mm_loadu_ps(rows[3] + j)}};
    _MM_TRANSPOSE4_PS(v.c[0], v.c[1], v.c[2], v.c[3]);
    return v;
}

inline void storeColumns(float* const (&rows)[4], uint32_t j, Columns v) noexcept {
    _MM_TRANSPOSE4_PS(v.c[0], v.c[1], v.c[2], v.c[3]);
    _mm_storeu_ps(rows[0] + j, v.c[0]);
    _mm_storeu_ps(rows[1] + j, v.c[1]);
    _mm_storeu_ps(rows[2] + j, v.c[2]);
    _mm_storeu_ps(rows[3] + j, v.c[3]);
}

// The same for the two low lanes only (a channel pair).
inline Columns loadPairs(const float* const (&rows)[2], uint32_t j) noexcept {
    const __m128 a = _mm_loadu_ps(rows[0] + j);
    const __m128 b = _mm_loadu_ps(rows[1] + j);
    const __m128 lo = _mm_unpacklo_ps(a, b);  // a0 b0 a1 b1
    const __m128 hi = _mm_unpackhi_ps(a, b);  // a2 b2 a3 b3
    return {{lo, _mm_movehl_ps(lo, lo), hi, _mm_movehl_ps(hi, hi)}};
}

inline void storePairs(float* const (&rows)[2], uint32_t j, const Columns& v) noexcept {
    const __m128 lo = _mm_unpacklo_ps(v.c[0], v.c[1]);  // a0 a1 b0 b1
    const __m128 hi = _mm_unpacklo_ps(v.c[2], v.c[3]);  // a2 a3 b2 b3
    _mm_storeu_ps(rows[0] + j, _mm_movelh_ps(lo, hi));
    _mm_storeu_ps(rows[1] + j, _mm_movehl_ps(hi, lo));
}

// Steps the samples of a group of four in order, stopping at the chunk's
// end, so that the state carried on is the one after its last sample.
// step(k) handles sample k of the group.
template <class Step>
inline void stepGroup(uint32_t left, Step&& step) noexcept {
    step(0);
    if (left > 1)
        step(1);
    if (left > 2)
        step(2);
    if (left > 3)
        step(3);
}

// state += (input - state) * coef, lane by lane.
inline __m128 onePole(__m128 state, __m128 input, __m128 coef) noexcept {
    return _mm_add_ps(state, _mm_mul_ps(_mm_sub_ps(input, state), coef));
}

template <int kLane>
inline __m128 splat(__m128 v) noexcept {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

template <int kLane>
inline float lane(__m128 v) noexcept {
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

    void loadCoefficients(const Biquad* s) noexcept {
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

inline float maxf(float a, float b) noexcept { return a > b ? a : b; }

// ---- The steps, in the order of the chain ----

// 1. Parameter smoothing, all ten, into the smooth rows.
inline void smoothParameters(ChainScratch& s, ChainState& st, const DspEngine& e, uint32_t n) noexcept {
    const __m128 target0 = _mm_loadu_ps(e.fTarget);
    const __m128 target1 = _mm_loadu_ps(e.fTarget + 4);
    const __m128 target2 = _mm_setr_ps(e.fTarget[8], e.fTarget[9], 0.0f, 0.0f);
    const __m128 coef = _mm_set1_ps(e.fSmoothCoef);
    float* const rows0[4] = {s.smooth[0], s.smooth[1], s.smooth[2], s.smooth[3]};
    float* const rows1[4] = {s.smooth[4], s.smooth[5], s.smooth[6], s.smooth[7]};
    float* const rows2[2] = {s.smooth[8], s.smooth[9]};
    __m128 a = st.smooth0, b = st.smooth1, c = st.smooth2;
    for (uint32_t j = 0; j < n; j += 4) {
        Columns ga{}, gb{}, gc{};
        stepGroup(n - j, [&](int k) noexcept {
            ga.c[k] = a = onePole(a, target0, coef);
            gb.c[k] = b = onePole(b, target1, coef);
            gc.c[k] = c = onePole(c, target2, coef);
        });
        storeColumns(rows0, j, ga);
        storeColumns(rows1, j, gb);
        storePairs(rows2, j, gc);
    }
    st.smooth0 = a;
    st.smooth1 = b;
    st.smooth2 = c;
}

// The amounts that later steps take from the smoothed parameters.
template <class F>
inline void deriveAmounts(ChainScratch& s, uint32_t nv) noexcept {
    for (uint32_t j = 0; j < nv; j += F::kWidth) {
        const F p = F::load(s.smooth[kImprove] + j) * F::fill(0.01f);
        p.store(s.improve + j);
        (F::load(s.smooth[kLow] + j) * p).store(s.lowAmount + j);
        (F::load(s.smooth[kClean] + j) * p).store(s.cleanAmount + j);
        ((p * F::load(s.smooth[kCharacter] + j)) * F::fill(0.01f)).store(s.character + j);
        const F mix = F::load(s.smooth[kMix] + j) * F::fill(0.01f);
        (mix * (F::fill(1.0f) - F::load(s.smooth[kBypass] + j))).store(s.wet + j);
    }
}

inline void dbGains(const float* db, float* gain, uint32_t n, DbGain& cache) noexcept {
    for (uint32_t j = 0; j < n; ++j)
        gain[j] = cache(0.05f * db[j]);
}

// 2 to 4. Sanitising (not finite becomes 0, the rest is clamped to +-16),
// the input meter before the gain, and the input gain.
template <class F>
inline void readInputs(ChainScratch& s, const float* const (&in)[2], uint32_t n, uint32_t nv, F& inPeak) noexcept {
    constexpr uint32_t W = F::kWidth;
    const F absMask = floats(F::Int::fill(0x7fffffff));
    for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t j = 0; j < nv; j += W) {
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
            const F finite = less(raw & absMask, F::fill(INFINITY));
            const F dry = min(max(raw, F::fill(-16.0f)), F::fill(16.0f)) & finite;
            dry.store(s.dry[c] + j);
            inPeak = max(inPeak, dry & absMask);
            (F::load(s.inputGain + j) * dry).store(s.gained[c] + j);
        }
    }
}

// 5, 6 and the envelopes of 11: the high-pass scaled by the processing
// amount, the band splitters and the transient detector.
inline void highPassAndDetectors(ChainScratch& s, ChainState& st, const DspEngine& e, uint32_t n) noexcept {
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 bandCoef = _mm_setr_ps(e.fLp120Coef, e.fLp120Coef, e.fLp700Coef, e.fLp700Coef);
    const __m128 highEnvCoef = _mm_setr_ps(e.fLp5kCoef, e.fLp5kCoef, e.fFastCoef, e.fSlowCoef);
    const float* const inRows[4] = {s.gained[0], s.gained[1], s.improve, s.improve};
    float* const xRows[2] = {s.x[0], s.x[1]};
    float* const bandRows[4] = {s.low[0], s.low[1], s.lp700[0], s.lp700[1]};
    float* const highEnvRows[4] = {s.lp5k[0], s.lp5k[1], s.envFast, s.envSlow};
    SectionPair highPass = st.highPass;
    __m128 bands = st.bands, highEnv = st.highAndEnvelopes;
    for (uint32_t j = 0; j < n; j += 4) {
        // Lanes 0 and 1: the two gained inputs; lanes 2 and 3: p.
        const Columns in = loadColumns(inRows, j);
        Columns x{}, band{}, he{};
        stepGroup(n - j, [&](int k) noexcept {
            const __m128 h = highPass.process(in.c[k]);
            const __m128 xk = _mm_add_ps(in.c[k], _mm_mul_ps(_mm_sub_ps(h, in.c[k]), splat<2>(in.c[k])));
            bands = onePole(bands, _mm_movelh_ps(xk, xk), bandCoef);
            const __m128 ax = _mm_and_ps(xk, absMask);
            // Both low lanes hold max(|x0|, |x1|): max of magnitudes is symmetric.
            const __m128 pk = _mm_max_ps(ax, _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(0, 0, 0, 1)));
            highEnv = onePole(highEnv, _mm_movelh_ps(xk, pk), highEnvCoef);
            x.c[k] = xk;
            band.c[k] = bands;
            he.c[k] = highEnv;
        });
        storePairs(xRows, j, x);
        storeColumns(bandRows, j, band);
        storeColumns(highEnvRows, j, he);
    }
    st.highPass = highPass;
    st.bands = bands;
    st.highAndEnvelopes = highEnv;
}

// 6 and 7, the parts without state: the mid and high bands, and the mean
// squares of both channels that the band energies move toward.
template <class F>
inline void bandsAndMeanSquares(ChainScratch& s, uint32_t nv) noexcept {
    const auto meanSquare = [](F a, F b) noexcept { return F::fill(0.5f) * (a * a + b * b); };
    for (uint32_t j = 0; j < nv; j += F::kWidth) {
        F mid[2], high[2], low[2], x[2];
        for (int c = 0; c < 2; ++c) {
            low[c] = F::load(s.low[c] + j);
            x[c] = F::load(s.x[c] + j);
            mid[c] = F::load(s.lp700[c] + j) - low[c];
            high[c] = x[c] - F::load(s.lp5k[c] + j);
            mid[c].store(s.mid[c] + j);
            high[c].store(s.high[c] + j);
        }
        meanSquare(mid[0], mid[1]).store(s.meanSquare[0] + j);
        meanSquare(low[0], low[1]).store(s.meanSquare[1] + j);
        meanSquare(high[0], high[1]).store(s.meanSquare[2] + j);
        meanSquare(x[0], x[1]).store(s.meanSquare[3] + j);
    }
}

// 7 to 9: the band energies, their excess over the thresholds, the
// reduction targets and the reductions' attack and release. Lanes: mid, low,
// high, full band; the fourth reduction lane is unused and stays 0.
inline void energiesAndReductions(ChainScratch& s, ChainState& st, const DspEngine& e, uint32_t n) noexcept {
    const __m128 energyCoef = _mm_set1_ps(e.fEnergyCoef);
    const __m128 threshold = _mm_setr_ps(0.18f, 0.38f, 0.10f, 0.0f);
    const __m128 excessScale = _mm_setr_ps(18.0f, 12.0f, 20.0f, 0.0f);
    const __m128 excessTop = _mm_setr_ps(3.0f, 4.0f, 3.0f, 0.0f);
    const __m128 attackCoef = _mm_set1_ps(e.fAttackCoef);
    const __m128 releaseCoef = _mm_set1_ps(e.fReleaseCoef);
    const float* const squareRows[4] = {s.meanSquare[0], s.meanSquare[1], s.meanSquare[2], s.meanSquare[3]};
    const float* const amountRows[4] = {s.cleanAmount, s.lowAmount, s.cleanAmount, s.zeros};
    float* const reductionRows[4] = {s.reduction[0], s.reduction[1], s.reduction[2], s.unused};
    __m128 energy = st.energy, reduction = st.reduction;
    for (uint32_t j = 0; j < n; j += 4) {
        const Columns square = loadColumns(squareRows, j);
        const Columns amount = loadColumns(amountRows, j);
        Columns out{};
        stepGroup(n - j, [&](int k) noexcept {
            energy = onePole(energy, square.c[k], energyCoef);
            const __m128 D = _mm_add_ps(splat<3>(energy), _mm_set1_ps(1e-10f));
            __m128 excess = _mm_mul_ps(_mm_sub_ps(_mm_div_ps(energy, D), threshold), excessScale);
            excess = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(excessTop, excess));
            const __m128 t = _mm_mul_ps(_mm_mul_ps(amount.c[k], excess), _mm_set1_ps(0.01f));
            const __m128 rising = _mm_cmplt_ps(reduction, t);
            const __m128 arCoef = _mm_or_ps(_mm_and_ps(rising, attackCoef), _mm_andnot_ps(rising, releaseCoef));
            reduction = onePole(reduction, t, arCoef);
            out.c[k] = reduction;
        });
        storeColumns(reductionRows, j, out);
    }
    st.energy = energy;
    st.reduction = reduction;
}

// 11 to 13.2, the parts without state: the transient ratio and punch, the
// low, high and punch gains, the character amount and the low band's
// saturation and reduction, up to the input of the low-mid cut.
template <class F>
inline void gainsAndSaturation(ChainScratch& s, uint32_t nv) noexcept {
    for (uint32_t j = 0; j < nv; j += F::kWidth) {
        const F slow = F::load(s.envSlow + j);
        const F r = max(F::fill(0.0f), min(F::fill(1.0f), (F::load(s.envFast + j) - slow) / (slow + F::fill(0.01f))));
        const F p = F::load(s.improve + j);
        const F punch = ((F::fill(2.0f) * r) * p * F::load(s.smooth[kPunch] + j)) * F::fill(0.01f);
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
}

// 10 and 13.3 to 13.4: the low-mid cut and the presence stage, with the
// filter design every 32 samples counted across blocks. A design sees its
// sample's mid reduction and smoothed amounts and acts from that sample on.
inline void peakingStages(ChainScratch& s, ChainState& st, DspEngine& e, uint32_t n, uint32_t counter) noexcept {
    const float* const vRows[2] = {s.v[0], s.v[1]};
    float* const zRows[2] = {s.z[0], s.z[1]};
    SectionPair lowMidCut = st.lowMidCut, presence = st.presence;
    for (uint32_t j = 0; j < n; j += 4) {
        const Columns v = loadPairs(vRows, j);
        Columns z{};
        stepGroup(n - j, [&](int k) noexcept {
            if (((counter + j + static_cast<uint32_t>(k)) & 31u) == 0) {
                e.fSmooth[kImprove] = s.smooth[kImprove][j + k];
                e.fSmooth[kDefinition] = s.smooth[kDefinition][j + k];
                e.fMidReduction = s.reduction[0][j + k];
                e.updateFilters();
                lowMidCut.loadCoefficients(e.fLowMidCut);
                presence.loadCoefficients(e.fPresence);
            }
            z.c[k] = presence.process(lowMidCut.process(v.c[k]));
        });
        storePairs(zRows, j, z);
    }
    st.lowMidCut = lowMidCut;
    st.presence = presence;
}

// 13.5, 13.6 and the measure of 14: high reduction, output gain and punch,
// and the dB by which the louder channel exceeds -6 dBFS.
template <class F>
inline void levels(ChainScratch& s, uint32_t n, uint32_t nv) noexcept {
    const F absMask = floats(F::Int::fill(0x7fffffff));
    for (uint32_t j = 0; j < nv; j += F::kWidth) {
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
        // Below 0.5 (-6.02 dBFS) the excess is negative by far more than
        // log10f's error, so max(0, ...) is 0 and the logarithm is not needed.
        F::fill(0.0f).store(s.over + j);
        if (allLanes(less(m, F::fill(0.5f))))
            continue;
        float mv[F::kWidth];
        m.store(mv);
        for (uint32_t k = 0; k < F::kWidth && j + k < n; ++k)
            if (mv[k] >= 0.5f)
                s.over[j + k] = maxf(0.0f, 20.0f * log10f(mv[k]) + 6.0f);
    }
}

// 14, the part with state: instant attack, 150 ms release, and the block's
// largest reduction.
inline void peakControl(ChainScratch& s, ChainState& st, const DspEngine& e, uint32_t n,
                        float& blockPeak) noexcept {
    const float release = e.fPeakReleaseCoef;
    float pr = st.peakReduction;
    for (uint32_t j = 0; j < n; ++j) {
        const float over = s.over[j];
        pr = pr < over ? over : pr + (over - pr) * release;
        s.peakReduction[j] = pr;
        blockPeak = maxf(blockPeak, pr);
    }
    st.peakReduction = pr;
}

// 14's peak gain and 15: mix and bypass, the outputs and the output meter.
template <class F>
inline void mixAndWrite(ChainScratch& s, float* const (&out)[2], uint32_t outChannels, uint32_t n, uint32_t nv,
                        F& outPeak) noexcept {
    constexpr uint32_t W = F::kWidth;
    const F absMask = floats(F::Int::fill(0x7fffffff));
    for (uint32_t j = 0; j < nv; j += W) {
        const F gPeak = fmath::exp10(F::load(s.peakReduction + j) * F::fill(-0.05f));
        const F mu = F::load(s.wet + j);
        for (uint32_t c = 0; c < outChannels; ++c) {
            const F dry = F::load(s.dry[c] + j);
            F o = dry + (F::load(s.w[c] + j) * gPeak - dry) * mu;
            if (j + W <= n) {
                o.store(out[c] + j);
            } else {
                // The block ends inside this vector: write its samples only,
                // and let zeros stand for the rest in the meter.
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
}

// The largest of a row's first n values, from start.
inline float rowMax(const float* row, uint32_t n, float start) noexcept {
    float m = start;
    for (uint32_t j = 0; j < n; ++j)
        m = maxf(m, row[j]);
    return m;
}

template <class F>
inline float laneMax(F v) noexcept {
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

    ChainState st(e);
    DbGain inputGain, outputGain;
    F inPeak = F::fill(0.0f), outPeak = F::fill(0.0f);
    float blockPeakReduction = e.fBlockPeakReduction;
    float blockLowReduction = e.fBlockLowReduction;
    uint32_t counter = e.fSampleCounter;

    for (uint32_t pos = 0; pos < frames;) {
        const uint32_t n = frames - pos < kFrames ? frames - pos : kFrames;
        const uint32_t nv = (n + W - 1) / W * W;
        const float* const in[2] = {in0 + pos, in1 + pos};
        float* const out[2] = {out0 + pos, out1 != nullptr ? out1 + pos : nullptr};

        smoothParameters(s, st, e, n);
        deriveAmounts<F>(s, nv);
        dbGains(s.smooth[kInput], s.inputGain, n, inputGain);
        dbGains(s.smooth[kOutput], s.outputGain, n, outputGain);
        readInputs<F>(s, in, n, nv, inPeak);
        highPassAndDetectors(s, st, e, n);
        bandsAndMeanSquares<F>(s, nv);
        energiesAndReductions(s, st, e, n);
        blockLowReduction = rowMax(s.reduction[1], n, blockLowReduction);
        gainsAndSaturation<F>(s, nv);
        peakingStages(s, st, e, n, counter);
        levels<F>(s, n, nv);
        peakControl(s, st, e, n, blockPeakReduction);
        mixAndWrite<F>(s, out, outChannels, n, nv, outPeak);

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
