// The engine: set-up for a rate, the filter design and its skip rule, and
// properties of the per-sample chain.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <algorithm>
#include <limits>
#include <utility>

#include "FloatMath.hpp"
#include "PluginInstance.hpp"
#include "ScopedDenormals.hpp"
#include "TestSupport.hpp"

using namespace DISTRHO;
using qrtest::Probe;
using qrtest::Stereo;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Exact equality: a redesign from identical inputs must reproduce every coefficient.
bool sameCoefficients(const Biquad& a, const Biquad& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Compares the coefficients of all three stages on both channels, not the filter state.
bool sameDesign(const DspEngine& a, const DspEngine& b) {
    for (int c = 0; c < 2; ++c)
        if (!sameCoefficients(a.fHighPass[c], b.fHighPass[c]) || !sameCoefficients(a.fLowMidCut[c], b.fLowMidCut[c]) ||
            !sameCoefficients(a.fPresence[c], b.fPresence[c]))
            return false;
    return true;
}

// z1 is z^-1 on the unit circle at the given frequency, so num/den is the section's transfer
// function there; at fs / 4, z1 = -j.
double magnitudeDb(const Biquad& s, double freq, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq / fs);
    const std::complex<double> num = s.b0 + s.b1 * z1 + s.b2 * z1 * z1;
    const std::complex<double> den = 1.0 + s.a1 * z1 + s.a2 * z1 * z1;
    return 20.0 * std::log10(std::abs(num / den));
}

// A bit comparison: unlike ==, it tells -0 from 0 and matches a NaN with itself.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Coefficient of a one-pole smoother with time constant seconds: at 48 kHz and 0.025 s, 1 -
// exp(-1/1200) ≈ 0.000833.
float onePoleCoef(double fs, double seconds) { return static_cast<float>(1.0 - std::exp(-1.0 / (fs * seconds))); }

// Coefficient of a one-pole low-pass at hz: 120 Hz at 48 kHz gives 1 - exp(-0.0157) ≈ 0.0156.
float cornerCoef(double fs, double hz) { return static_cast<float>(1.0 - std::exp(-2.0 * M_PI * hz / fs)); }

void processStereo(DspEngine& e, const float* l, const float* r, float* ol, float* orr, uint32_t frames) {
    const float* ins[2] = {l, r};
    float* outs[2] = {ol, orr};
    e.process(ins, outs, frames, 2);
}

}  // namespace

TEST(DspEngine, PrepareAcceptsOnlyRatesFrom8kTo384k) {
    struct Row {
        double rate;
        double used;
    };
    // Out-of-range, zero, negative, NaN and infinite rates all fall back to 48 kHz; the two limits
    // themselves are kept.
    const Row rows[] = {
        {44100.0, 44100.0}, {8000.0, 8000.0},     {384000.0, 384000.0}, {96000.0, 96000.0},
        {7999.9, 48000.0},  {384000.5, 48000.0},  {0.0, 48000.0},       {-44100.0, 48000.0},
        {kNaN, 48000.0},    {kInf, 48000.0},      {-kInf, 48000.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        DspEngine e;
        e.prepare(row.rate);
        const double fs = row.used;
        EXPECT_EQ(e.fSampleRate, fs);
        // Exact equality: the engine must form these coefficients with the same double expression
        // and one cast to float.
        EXPECT_EQ(e.fSmoothCoef, onePoleCoef(fs, 0.025));
        EXPECT_EQ(e.fEnergyCoef, onePoleCoef(fs, 0.12));
        EXPECT_EQ(e.fFastCoef, onePoleCoef(fs, 0.003));
        EXPECT_EQ(e.fSlowCoef, onePoleCoef(fs, 0.07));
        EXPECT_EQ(e.fAttackCoef, onePoleCoef(fs, 0.015));
        EXPECT_EQ(e.fReleaseCoef, onePoleCoef(fs, 0.25));
        EXPECT_EQ(e.fPeakReleaseCoef, onePoleCoef(fs, 0.15));
        EXPECT_NEAR(e.fLp120Coef, cornerCoef(fs, 120.0), 1e-7);
        EXPECT_NEAR(e.fLp700Coef, cornerCoef(fs, 700.0), 1e-7);
    }
}

TEST(DspEngine, HighBandCornerIsAtMost03TimesTheRate) {
    struct Row {
        double rate;
        double corner;
    };
    // The corner is min(5000, 0.3 × rate): 8000 gives 2400, 16000 gives 4800, 44100 would give
    // 13230 and so stays at 5000.
    for (const Row& row : {Row{8000.0, 2400.0}, Row{16000.0, 4800.0}, Row{44100.0, 5000.0}, Row{48000.0, 5000.0},
                           Row{192000.0, 5000.0}}) {
        DspEngine e;
        e.prepare(row.rate);
        EXPECT_NEAR(e.fLp5kCoef, cornerCoef(row.rate, row.corner), 1e-7) << row.rate;
    }
}

TEST(DspEngine, PrepareAlwaysRedesignsForTheNewRate) {
    DspEngine e;
    // A cache that the skip rule would accept as current.
    e.fLastMidReduction = 0.0f;
    e.fLastDefinitionAmount = 0.0f;
    e.fTarget[kDefinition] = 0.0f;
    // Despite the cache, prepare must design for 44.1 kHz, so the result matches a freshly
    // prepared engine.
    e.prepare(44100.0);

    DspEngine fresh;
    fresh.prepare(44100.0);
    EXPECT_TRUE(sameDesign(e, fresh));
    DspEngine at48;
    // A never-prepared engine holds different coefficients, so the equality above cannot hold
    // trivially.
    EXPECT_FALSE(sameDesign(e, at48));
    // -3.0103 dB is 20 log10(1/√2), the half-power point of the high-pass.
    EXPECT_NEAR(magnitudeDb(e.fHighPass[0], 18.0, 44100.0), -3.0103, 1e-3);
}

TEST(DspEngine, PrepareSnapsSmoothingAndClearsHistory) {
    Probe p;
    p.activate();
    // Processing first leaves state and counters non-zero, so the checks below show that prepare
    // clears them.
    qrtest::runBlocks(p, qrtest::makeBeat(4800), 480);
    DspEngine& e = p.fEngine;
    e.fTarget[kImprove] = 70.0f;
    e.prepare(48000.0);
    // The smoothed value jumps straight to the target instead of gliding from its old value.
    EXPECT_EQ(e.fSmooth[kImprove], 70.0f);
    EXPECT_EQ(e.fTarget[kImprove], 70.0f);
    EXPECT_EQ(e.fSampleCounter, 0u);
    EXPECT_EQ(e.fBlockInPeak, 0.0f);
    EXPECT_EQ(e.fBlockPeakReduction, 0.0f);
    EXPECT_EQ(e.fLastMidReduction, 0.0f);
    EXPECT_EQ(e.fLastDefinitionAmount, 0.0f);  // definition 0
    EXPECT_EQ(e.fHighPass[1].s1, 0.0);
    EXPECT_EQ(e.fPresence[0].s2, 0.0);
    EXPECT_EQ(e.fEnvSlow, 0.0f);
}

TEST(DspEngine, SkipRuleThresholds) {
    struct Row {
        const char* what;
        float midReduction;
        float definition;  // smoothed definition, with improve at 100
        bool redesigns;
    };
    const Row rows[] = {
        {"nothing moved", 0.0f, 0.0f, false},
        {"mid by 0.0009 dB", 0.0009f, 0.0f, false},
        {"mid by 0.001 dB", 0.001f, 0.0f, true},
        {"mid by -0.001 dB", -0.001f, 0.0f, true},
        {"amount by 0.00009", 0.0f, 0.009f, false},
        {"amount by 0.0001", 0.0f, 0.01f, true},
        {"mid not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DspEngine e;
        e.fTarget[kImprove] = 100.0f;
        e.fTarget[kDefinition] = 0.0f;
        e.prepare(48000.0);
        // A copy of the engine right after set-up, to tell whether updateFilters changed anything.
        const DspEngine before = e;
        e.fMidReduction = row.midReduction;
        // The amount compared by the skip rule is improve/100 × definition/100, so 0.009 with
        // improve 100 moves it by 0.00009.
        e.fSmooth[kDefinition] = row.definition;
        e.updateFilters();
        EXPECT_EQ(!sameDesign(e, before) || std::isnan(e.fLastMidReduction), row.redesigns);
        // The cached mid value is compared by bits, since a NaN cache would never equal itself
        // under ==.
        EXPECT_EQ(std::memcmp(&e.fLastMidReduction, &before.fLastMidReduction, sizeof(float)) != 0 ||
                      e.fLastDefinitionAmount != before.fLastDefinitionAmount,
                  row.redesigns);
    }
}

TEST(DspEngine, FilterResponses) {
    struct Row {
        const char* what;
        float midReduction, improve, definition;
        int stage;  // 0 high-pass, 1 low-mid cut, 2 presence
        double freq, db;
    };
    const Row rows[] = {
        {"high-pass -3 dB at 18 Hz", 0.0f, 45.0f, 0.0f, 0, 18.0, -3.0103},
        {"high-pass passes 1 kHz", 0.0f, 45.0f, 0.0f, 0, 1000.0, 0.0},
        {"cut of 3 dB at 310 Hz", 3.0f, 45.0f, 0.0f, 1, 310.0, -3.0},
        {"cut of 1.5 dB at 310 Hz", 1.5f, 45.0f, 0.0f, 1, 310.0, -1.5},
        {"presence 1.8 dB at full settings", 0.0f, 100.0f, 100.0f, 2, 2200.0, 1.8},
        {"presence 0.45 dB", 0.0f, 50.0f, 50.0f, 2, 2200.0, 0.45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DspEngine e;
        e.fSmooth[kImprove] = row.improve;
        e.fSmooth[kDefinition] = row.definition;
        e.fMidReduction = row.midReduction;
        e.updateFilters();
        // Channel-0 element of each stage; the second check compares it with channel 1.
        const Biquad* stages[3] = {e.fHighPass, e.fLowMidCut, e.fPresence};
        EXPECT_NEAR(magnitudeDb(stages[row.stage][0], row.freq, 48000.0), row.db, 2e-3);
        EXPECT_TRUE(sameCoefficients(stages[row.stage][0], stages[row.stage][1]));
    }
}

// With no cut and no presence the peaking sections are exactly flat, so the
// chain adds no filter colour at all.
TEST(DspEngine, NeutralPeakingSectionsAreExactlyFlat) {
    for (float improve : {0.0f, 45.0f, 100.0f}) {
        DspEngine e;
        e.fSmooth[kImprove] = improve;
        // Improve 45 is paired with definition 0 and the others with 100, so the presence amount
        // is zero only for improve 0 and for 45.
        e.fSmooth[kDefinition] = improve == 45.0f ? 0.0f : 100.0f;
        // The cache differs by 5 dB from a mid reduction of 0, far past the skip threshold, so
        // updateFilters must design.
        e.fLastMidReduction = 5.0f;  // force a design
        e.updateFilters();
        const Biquad& cut = e.fLowMidCut[0];
        // With b0 = 1, b1 = a1 and b2 = a2 numerator and denominator are identical, so the
        // response is exactly 1.
        EXPECT_EQ(cut.b0, 1.0);
        EXPECT_EQ(cut.b1, cut.a1);
        EXPECT_EQ(cut.b2, cut.a2);
        if (improve == 0.0f || e.fSmooth[kDefinition] == 0.0f) {
            const Biquad& pres = e.fPresence[0];
            EXPECT_EQ(pres.b0, 1.0);
            EXPECT_EQ(pres.b1, pres.a1);
            EXPECT_EQ(pres.b2, pres.a2);
        }
    }
}

TEST(Biquad, IdentityPassesInputExactly) {
    Biquad s;
    for (float x : {0.0f, -0.0f, 1.0f, -0.3f, 16.0f, FLT_MIN / 8.0f, 1e-30f, FLT_MAX, 0.1234567f}) {
        // The default section passes each value unchanged and its state stays zero.
        EXPECT_EQ(s.process(x), x) << x;
    }
    EXPECT_EQ(s.s1, 0.0);
    EXPECT_EQ(s.s2, 0.0);
}

TEST(Biquad, SectionStepIsTransposedDirectFormII) {
    Biquad s;
    s.b0 = 0.5;
    s.b1 = 0.25;
    s.b2 = -0.125;
    s.a1 = -0.5;
    s.a2 = 0.25;
    // Hand-computed impulse response.
    const float expected[] = {0.5f, 0.5f, 0.0f, -0.125f, -0.0625f};
    for (int n = 0; n < 5; ++n)
        EXPECT_FLOAT_EQ(s.process(n == 0 ? 1.0f : 0.0f), expected[n]) << n;
}

// Bypass or mix at 0 since the last set-up: the output is the sanitised input
// itself, bit for bit (subnormals and the sign of zero included), while the
// chain keeps running behind it. Run as the modules run it, through the
// kit's run with flush-to-zero and denormals-are-zero on, with four float
// lanes and, where the processor has AVX2, with eight.
TEST(Chain, BypassAndZeroMixGiveTheSanitisedInput) {
    struct Row {
        const char* what;
        uint32_t index;
        float value;
    };
    // The largest subnormal, one step below FLT_MIN.
    const float largestSubnormal = std::nextafter(FLT_MIN, 0.0f);
    const float specials[] = {1e-39f,  -1e-39f,   FLT_TRUE_MIN, -FLT_TRUE_MIN, largestSubnormal, -largestSubnormal,
                              0.0f,    -0.0f,     FLT_MIN,      -FLT_MIN,      1e-30f,           -0.25f,
                              NAN,     INFINITY,  -INFINITY,    40.0f,         -1e30f,           16.0f,
                              -16.0f,  FLT_MAX};
    const size_t count = sizeof(specials) / sizeof(specials[0]);
    Stereo in = qrtest::makeBeat(9600, 2.0f);
    for (size_t k = 0; k < count; ++k) {
        // Runs of them, filling whole vectors, and single ones amid the beat.
        in.l[1000 + k] = specials[k];
        in.r[1005 + k] = specials[count - 1 - k];
        in.l[3000 + 37 * k] = specials[k];
        in.r[5000 + 53 * k] = specials[k];
    }
    // The engine inside the kit's object, reached as the probe reaches it.
    DspEngine QuorbelPlugin::*const engine = &Probe::fEngine;
    for (const Row& row : {Row{"bypass", kBypass, 1.0f}, Row{"mix 0", kMix, 0.0f}}) {
        for (const bool wide : {false, true}) {
            // The eight-lane run needs processor support and is skipped without it.
            if (wide && !DspEngine::wideLanesAvailable())
                continue;
            SCOPED_TRACE(::testing::Message() << row.what << (wide ? ", eight lanes" : ", four lanes"));
            PluginInstance instance;
            (static_cast<QuorbelPlugin*>(instance.getPlugin())->*engine).fWideLanes = wide;
            instance.setParameterValue(row.index, row.value);
            // +12 dB of input gain on the processed path; the dry output must still carry the
            // unscaled input.
            instance.setParameterValue(kInput, 12.0f);
            instance.activateWith(48000.0, 512);
            Stereo out(in.size());
            // Blocks of 333 do not divide the 512-frame size given at activation or the 9600-frame
            // signal.
            for (size_t pos = 0; pos < in.size(); pos += 333) {
                const uint32_t n = static_cast<uint32_t>(std::min<size_t>(333, in.size() - pos));
                const float* ins[2] = {&in.l[pos], &in.r[pos]};
                float* outs[2] = {&out.l[pos], &out.r[pos]};
                instance.run(ins, outs, n);
            }
            for (size_t i = 0; i < in.size(); ++i) {
                const float el = qrtest::sanitised(in.l[i]), er = qrtest::sanitised(in.r[i]);
                ASSERT_TRUE(sameBits(out.l[i], el)) << "left " << i << ": " << out.l[i] << " for " << el;
                ASSERT_TRUE(sameBits(out.r[i], er)) << "right " << i << ": " << out.r[i] << " for " << er;
            }
            // The peak control reduced gain, so the processing chain ran behind the dry output.
            EXPECT_GT(instance.getParameterValue(kPeakGr), 0.0f);  // the chain still ran
            // Output equals input, so the two meters must agree exactly.
            EXPECT_EQ(instance.getParameterValue(kInPeak), instance.getParameterValue(kOutPeak));
        }
    }
}

TEST(Chain, ZeroProcessingAmountLeavesOnlyGainsPeakControlAndMix) {
    Probe p;
    p.setParameterValue(kImprove, 0.0f);
    p.setParameterValue(kInput, 6.0f);
    p.setParameterValue(kOutput, -9.0f);
    p.activate();
    const Stereo in = qrtest::makeBeat(4800, 0.5f);
    const Stereo out = qrtest::runBlocks(p, in, 256);
    // With improve at 0 no processing step acts, and the peak control stays idle.
    ASSERT_EQ(p.getParameterValue(kPeakGr), 0.0f);  // stays under -6 dBFS
    const float gIn = powf(10.0f, 0.05f * 6.0f), gOut = powf(10.0f, 0.05f * -9.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        const float dry = in.l[i];
        // The chain's last step with mix 1, bypass 0 and no peak reduction: dry + (w - dry) with w
        // = gOut·gIn·dry, in this operation order so the match is exact.
        ASSERT_EQ(out.l[i], dry + (gOut * (gIn * dry) - dry)) << i;
    }
    EXPECT_EQ(p.getParameterValue(kLowGr), 0.0f);
}

TEST(Chain, SquareWaveStaysUnderMinus6dBAndReleases) {
    Probe p;
    p.activate();
    Stereo in(48000);
    for (size_t i = 0; i < in.size(); ++i)
        in.l[i] = in.r[i] = (i / 240) % 2 ? 1.0f : -1.0f;
    float maxOut = 0.0f;
    for (size_t pos = 0; pos < in.size(); pos += 480) {
        std::vector<float> ol(480), orr(480);
        p.runStereo(&in.l[pos], &in.r[pos], ol.data(), orr.data(), 480);
        for (size_t i = 0; i < 480; ++i)
            maxOut = std::max(maxOut, std::max(std::fabs(ol[i]), std::fabs(orr[i])));
        if (pos == 0) {
            EXPECT_GT(p.getParameterValue(kPeakGr), 0.0f);  // acts from the first block
        }
    }
    // 0.50119 is 10^(-6/20), the -6 dBFS ceiling.
    EXPECT_LE(maxOut, 0.50119f);
    EXPECT_GT(maxOut, 0.45f);

    // 150 ms of silence: the reduction falls to about 1/e of where it was.
    const float start = p.fEngine.fPeakReduction;
    ASSERT_GT(start, 1.0f);
    // 150 ms equals the peak-release time constant, so over that many silent samples the reduction
    // decays toward 0 by a factor of about e^-1.
    const uint32_t n = static_cast<uint32_t>(p.fEngine.fSampleRate * 0.15);
    std::vector<float> zeros(n, 0.0f), ol(n), orr(n);
    p.runStereo(zeros.data(), zeros.data(), ol.data(), orr.data(), n);
    EXPECT_NEAR(p.fEngine.fPeakReduction / start, std::exp(-1.0f), 0.01f);
}

// A sample that is not finite is processed as 0, one beyond ±16 as ±16: the
// whole output is the same as for the repaired input, bypass fade included.
TEST(Chain, BadInputSamplesBehaveAsRepaired) {
    struct Row {
        float bad;
        float repaired;
    };
    const Row rows[] = {{NAN, 0.0f}, {INFINITY, 0.0f}, {-INFINITY, 0.0f},
                        {17.0f, 16.0f}, {-1e30f, -16.0f}, {FLT_MAX, 16.0f}};
    for (float bypass : {0.0f, 1.0f}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "bad " << row.bad << " bypass " << bypass);
            Stereo bad = qrtest::makeBeat(6000);
            Stereo good = bad;
            // Bad samples at 500, 1201, 1902, ... on the left and three samples later on the
            // right.
            for (size_t i = 500; i < 6000; i += 701) {
                bad.l[i] = row.bad;
                good.l[i] = row.repaired;
                bad.r[i + 3] = row.bad;
                good.r[i + 3] = row.repaired;
            }
            Probe a, b;
            for (Probe* p : {&a, &b}) {
                p->activate();
                // Set after activation, so bypass is not snapped and its smoothing moves during
                // the first block.
                p->setParameterValue(kBypass, bypass);  // fades in the first block
            }
            const Stereo outBad = qrtest::runBlocks(a, bad, 512);
            const Stereo outGood = qrtest::runBlocks(b, good, 512);
            // Bitwise equality of the whole output, not just closeness.
            EXPECT_EQ(std::memcmp(outBad.l.data(), outGood.l.data(), bad.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(outBad.r.data(), outGood.r.data(), bad.size() * sizeof(float)), 0);
            EXPECT_EQ(a.getParameterValue(kPeakGr), b.getParameterValue(kPeakGr));
            for (float v : outBad.l)
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST(Chain, InPlaceEqualsSeparateBuffers) {
    const Stereo in = qrtest::makeBeat(4096, 1.2f);
    Probe a, b;
    a.activate();
    b.activate();
    const Stereo separate = qrtest::runBlocks(a, in, 256);
    Stereo buf = in;
    for (size_t pos = 0; pos < buf.size(); pos += 256)
        b.runStereo(&buf.l[pos], &buf.r[pos], &buf.l[pos], &buf.r[pos], 256);
    EXPECT_EQ(separate.l, buf.l);
    EXPECT_EQ(separate.r, buf.r);
}

// The filter update runs on samples 0, 32, 64, ... counted from the set-up
// across blocks. A reference engine fed one sample per call shows which
// sample's values the last design was made from.
TEST(Chain, FilterUpdatePacingRunsAcrossBlocks) {
    auto makeEngine = [] {
        DspEngine e;
        e.fTarget[kImprove] = 0.0f;
        e.fTarget[kDefinition] = 0.0f;
        e.prepare(48000.0);
        // Set after prepare, so smoothing ramps and each design sees new values.
        e.fTarget[kImprove] = 100.0f;  // ramps, so every update redesigns
        e.fTarget[kDefinition] = 100.0f;
        return e;
    };
    const Stereo in = qrtest::makeBeat(96);

    DspEngine ref = makeEngine();
    // One more entry than samples: entry n is the value after n samples.
    float amountAfter[97];  // fLastDefinitionAmount after n samples
    float refOutL[96], refOutR[96];
    amountAfter[0] = ref.fLastDefinitionAmount;
    for (uint32_t i = 0; i < 96; ++i) {
        processStereo(ref, &in.l[i], &in.r[i], &refOutL[i], &refOutR[i], 1);
        amountAfter[i + 1] = ref.fLastDefinitionAmount;
    }
    // The counter is 32 when the 33rd sample is processed, and 32 & 31 is 0, so that sample
    // designs.
    ASSERT_NE(amountAfter[32], amountAfter[33]);  // sample 32 designs
    ASSERT_NE(amountAfter[64], amountAfter[65]);  // sample 64 designs
    // No design between samples 33 and 64.
    ASSERT_EQ(amountAfter[33], amountAfter[64]);

    DspEngine blocks = makeEngine();
    float outL[96], outR[96];
    // The first block covers samples 0 to 47, designing at 0 and 32.
    processStereo(blocks, &in.l[0], &in.r[0], &outL[0], &outR[0], 48);
    EXPECT_EQ(blocks.fLastDefinitionAmount, amountAfter[33]);  // last design: sample 32
    processStereo(blocks, &in.l[48], &in.r[48], &outL[48], &outR[48], 48);
    // The second block starts at 48, so its 17th sample is overall sample 64 and designs.
    EXPECT_EQ(blocks.fLastDefinitionAmount, amountAfter[65]);  // second block's sample 16
    EXPECT_EQ(blocks.fSampleCounter, 96u);
    EXPECT_EQ(std::memcmp(outL, refOutL, sizeof(outL)), 0);
    EXPECT_EQ(std::memcmp(outR, refOutR, sizeof(outR)), 0);
}

TEST(Chain, EmptyBlocksChangeNothing) {
    DspEngine e;
    const Stereo in = qrtest::makeBeat(100);
    float ol[100], orr[100];
    // Warms the engine up so the unchanged state checked below is not all zero.
    processStereo(e, in.l.data(), in.r.data(), ol, orr, 100);
    const DspEngine before = e;
    float sentinel = 5.0f;
    float* outs[2] = {&sentinel, &sentinel};
    const float* ins[2] = {in.l.data(), in.r.data()};
    // Zero frames and then zero channels must each return before touching state or outputs.
    e.process(ins, outs, 0, 2);
    e.process(ins, outs, 64, 0);
    EXPECT_EQ(sentinel, 5.0f);
    EXPECT_EQ(e.fSampleCounter, before.fSampleCounter);
    EXPECT_EQ(std::memcmp(e.fSmooth, before.fSmooth, sizeof(e.fSmooth)), 0);
    EXPECT_EQ(e.fEnergyFull, before.fEnergyFull);
    EXPECT_EQ(e.fBlockInPeak, before.fBlockInPeak);
    EXPECT_EQ(e.fHighPass[0].s1, before.fHighPass[0].s1);
}

TEST(Chain, SmoothingGlidesWithA25msTimeConstant) {
    Probe p;
    p.setParameterValue(kMix, 0.0f);
    p.activate();
    p.setParameterValue(kMix, 100.0f);
    // One smoothing time constant in samples: 1200 at 48 kHz.
    const uint32_t n = static_cast<uint32_t>(p.fEngine.fSampleRate * 0.025);
    std::vector<float> z(n, 0.0f), ol(n), orr(n);
    p.runStereo(z.data(), z.data(), ol.data(), orr.data(), n);
    // After one time constant a step reaches 1 - e^-1 ≈ 63.2 % of the way.
    EXPECT_NEAR(p.fEngine.fSmooth[kMix], 100.0f * (1.0f - std::exp(-1.0f)), 0.05f);
}

namespace {

// The chain written out step by step, one sample at a time, in plain scalar
// float: what the vectorised engine must compute bit for bit. It keeps its
// state in a DspEngine of its own and uses the engine's scalar pieces that
// other tests check (updateFilters, Biquad::process) and the same
// single-precision 10^x, tanh and log10f.
void referenceProcess(DspEngine& e, const float** inputs, float** outputs, uint32_t frames, uint32_t channels) {
    // Matches the engine's empty-block behaviour: no state moves.
    if (frames == 0 || channels == 0)
        return;
    const auto onePole = [](float& state, float input, float coef) { state += (input - state) * coef; };
    const auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t k = 0; k < kInputParameterCount; ++k)  // 1
            onePole(e.fSmooth[k], e.fTarget[k], e.fSmoothCoef);
        // p scales every processing step from 0 to 1 with improve.
        const float Sin = e.fSmooth[kInput], p = e.fSmooth[kImprove] * 0.01f, Slow = e.fSmooth[kLow];
        const float Spunch = e.fSmooth[kPunch], Sclean = e.fSmooth[kClean], Schar = e.fSmooth[kCharacter];
        const float Smix = e.fSmooth[kMix], Sout = e.fSmooth[kOutput], Sbyp = e.fSmooth[kBypass];

        float dry[2];
        for (uint32_t c = 0; c < 2; ++c) {  // 2
            // With one channel both sides read channel 0.
            const float raw = inputs[c == 1 && channels >= 2 ? 1 : 0][i];
            // The input's own bits, as on the dry path, whatever the
            // floating-point mode: a copy or its sign with 16.
            dry[c] = !std::isfinite(raw) ? 0.0f : (std::fabs(raw) > 16.0f ? std::copysign(16.0f, raw) : raw);
        }
        // The input meter takes the sanitised samples before input gain.
        e.fBlockInPeak = std::max(e.fBlockInPeak, std::max(std::fabs(dry[0]), std::fabs(dry[1])));  // 3
        const float g = powf(10.0f, 0.05f * Sin);                                                   // 4
        float x[2], L[2], M[2], H[2];
        for (uint32_t c = 0; c < 2; ++c) {
            const float a = g * dry[c];
            const float h = e.fHighPass[c].process(a);  // 5
            // p blends dry and high-passed: 0 leaves a, 1 gives h.
            x[c] = a + (h - a) * p;
            onePole(e.fLp120[c], x[c], e.fLp120Coef);  // 6
            onePole(e.fLp700[c], x[c], e.fLp700Coef);
            onePole(e.fLp5k[c], x[c], e.fLp5kCoef);
            // Band split: L below 120 Hz, M between 120 and 700 Hz, H above the high-band corner.
            L[c] = e.fLp120[c];
            M[c] = e.fLp700[c] - e.fLp120[c];
            H[c] = x[c] - e.fLp5k[c];
        }
        // Stereo mean of the squares, smoothed over 0.12 s.
        onePole(e.fEnergyFull, 0.5f * (x[0] * x[0] + x[1] * x[1]), e.fEnergyCoef);  // 7
        onePole(e.fEnergyLow, 0.5f * (L[0] * L[0] + L[1] * L[1]), e.fEnergyCoef);
        onePole(e.fEnergyMid, 0.5f * (M[0] * M[0] + M[1] * M[1]), e.fEnergyCoef);
        onePole(e.fEnergyHigh, 0.5f * (H[0] * H[0] + H[1] * H[1]), e.fEnergyCoef);
        // The 1e-10 keeps the band ratios finite on silence.
        const float D = e.fEnergyFull + 1e-10f;  // 8
        // The low share above 0.38 is scaled by 12 and clamped to 0..4: a ratio of 0.5 gives 1.44.
        const float eLow = clamp((e.fEnergyLow / D - 0.38f) * 12.0f, 0.0f, 4.0f);
        const float eMid = clamp((e.fEnergyMid / D - 0.18f) * 18.0f, 0.0f, 3.0f);
        const float eHigh = clamp((e.fEnergyHigh / D - 0.10f) * 20.0f, 0.0f, 3.0f);
        const auto attackRelease = [&](float& reduction, float target) {  // 9
            // Attack while the reduction rises toward its target, release while it falls.
            onePole(reduction, target, reduction < target ? e.fAttackCoef : e.fReleaseCoef);
        };
        attackRelease(e.fLowReduction, Slow * p * eLow * 0.01f);
        attackRelease(e.fMidReduction, Sclean * p * eMid * 0.01f);
        attackRelease(e.fHighReduction, Sclean * p * eHigh * 0.01f);
        // Post-increment: the value before increment is tested, so sample 0 after set-up designs
        // and then every 32nd sample.
        if ((e.fSampleCounter++ & 31u) == 0)  // 10
            e.updateFilters();
        const float pk = std::max(std::fabs(x[0]), std::fabs(x[1]));  // 11
        onePole(e.fEnvFast, pk, e.fFastCoef);
        onePole(e.fEnvSlow, pk, e.fSlowCoef);
        // Transient ratio: how far the fast envelope sits above the slow one, clamped to 0..1.
        const float r = clamp((e.fEnvFast - e.fEnvSlow) / (e.fEnvSlow + 0.01f), 0.0f, 1.0f);
        // Up to 2 dB of punch: r = 1, p = 1 and punch 100 give 10^(0.1).
        const float gPunch = fmath::exp10f1(0.05f * (2.0f * r * p * Spunch * 0.01f));
        const float gLow = fmath::exp10f1(-0.05f * e.fLowReduction);  // 12
        const float gHigh = fmath::exp10f1(-0.05f * e.fHighReduction);
        const float q = p * Schar * 0.01f;
        const float gOut = powf(10.0f, 0.05f * Sout);
        float w[2];
        for (uint32_t c = 0; c < 2; ++c) {  // 13
            const float s = L[c] + q * (0.5f * fmath::tanhf1(2.0f * L[c]) - L[c]);
            const float v = x[c] + (gLow - 1.0f) * L[c] + 0.7f * q * (s - L[c]);
            // Low-mid cut first, presence second; the engine must use the same order to match bit
            // for bit.
            const float z = e.fPresence[c].process(e.fLowMidCut[c].process(v));
            const float u = z + (gHigh - 1.0f) * H[c];
            w[c] = gOut * gPunch * u;
        }
        // The floor 3.16228e-5 is about -90 dBFS, which keeps log10f finite on silence.
        const float m = std::max(std::max(std::fabs(w[0]), std::fabs(w[1])), 3.16228e-5f);  // 14
        // Decibels above -6 dBFS: a peak of 1.0 gives 6.
        const float over = std::max(0.0f, 20.0f * log10f(m) + 6.0f);
        // Instant attack; release follows the peak-release smoother.
        if (e.fPeakReduction < over)
            e.fPeakReduction = over;
        else
            onePole(e.fPeakReduction, over, e.fPeakReleaseCoef);
        const float gPeak = fmath::exp10f1(-0.05f * e.fPeakReduction);
        const float mu = Smix * 0.01f * (1.0f - Sbyp);  // 15
        // Mono writes channel 0 only.
        for (uint32_t c = 0; c < std::min(channels, 2u); ++c) {
            // With mu 0 the dry bits are taken as they are: dry + 0 would turn -0 into +0.
            const float o = mu == 0.0f ? dry[c] : dry[c] + (w[c] * gPeak - dry[c]) * mu;
            outputs[c][i] = o;
            e.fBlockOutPeak = std::max(e.fBlockOutPeak, std::fabs(o));
        }
        // Per-block maxima for meters; the caller resets them before each block.
        e.fBlockPeakReduction = std::max(e.fBlockPeakReduction, e.fPeakReduction);  // 16
        e.fBlockLowReduction = std::max(e.fBlockLowReduction, e.fLowReduction);
    }
}

// Every float and double the chain carries, compared bit for bit.
::testing::AssertionResult sameEngineState(const DspEngine& a, const DspEngine& b) {
    for (uint32_t k = 0; k < kInputParameterCount; ++k)
        if (!sameBits(a.fSmooth[k], b.fSmooth[k]))
            return ::testing::AssertionFailure() << "fSmooth[" << k << "] " << a.fSmooth[k] << " vs " << b.fSmooth[k];
    // Every smoothed, filtered, envelope, reduction, meter and cache float, compared by bits.
    const std::pair<const char*, std::pair<float, float>> scalars[] = {
        {"fLp120[0]", {a.fLp120[0], b.fLp120[0]}}, {"fLp120[1]", {a.fLp120[1], b.fLp120[1]}},
        {"fLp700[0]", {a.fLp700[0], b.fLp700[0]}}, {"fLp700[1]", {a.fLp700[1], b.fLp700[1]}},
        {"fLp5k[0]", {a.fLp5k[0], b.fLp5k[0]}},    {"fLp5k[1]", {a.fLp5k[1], b.fLp5k[1]}},
        {"fEnergyFull", {a.fEnergyFull, b.fEnergyFull}}, {"fEnergyLow", {a.fEnergyLow, b.fEnergyLow}},
        {"fEnergyMid", {a.fEnergyMid, b.fEnergyMid}},    {"fEnergyHigh", {a.fEnergyHigh, b.fEnergyHigh}},
        {"fEnvFast", {a.fEnvFast, b.fEnvFast}},          {"fEnvSlow", {a.fEnvSlow, b.fEnvSlow}},
        {"fLowReduction", {a.fLowReduction, b.fLowReduction}}, {"fMidReduction", {a.fMidReduction, b.fMidReduction}},
        {"fHighReduction", {a.fHighReduction, b.fHighReduction}},
        {"fPeakReduction", {a.fPeakReduction, b.fPeakReduction}},
        {"fBlockInPeak", {a.fBlockInPeak, b.fBlockInPeak}}, {"fBlockOutPeak", {a.fBlockOutPeak, b.fBlockOutPeak}},
        {"fBlockPeakReduction", {a.fBlockPeakReduction, b.fBlockPeakReduction}},
        {"fBlockLowReduction", {a.fBlockLowReduction, b.fBlockLowReduction}},
        {"fLastMidReduction", {a.fLastMidReduction, b.fLastMidReduction}},
        {"fLastDefinitionAmount", {a.fLastDefinitionAmount, b.fLastDefinitionAmount}},
    };
    for (const auto& s : scalars)
        if (!sameBits(s.second.first, s.second.second))
            return ::testing::AssertionFailure() << s.first << " " << s.second.first << " vs " << s.second.second;
    if (a.fSampleCounter != b.fSampleCounter)
        return ::testing::AssertionFailure() << "fSampleCounter";
    if (!sameDesign(a, b))
        return ::testing::AssertionFailure() << "filter coefficients";
    const std::pair<const Biquad*, const Biquad*> stages[] = {
        {a.fHighPass, b.fHighPass}, {a.fLowMidCut, b.fLowMidCut}, {a.fPresence, b.fPresence}};
    // Filter state is double and compared with ==.
    for (const auto& stage : stages)
        for (int c = 0; c < 2; ++c)
            if (stage.first[c].s1 != stage.second[c].s1 || stage.first[c].s2 != stage.second[c].s2)
                return ::testing::AssertionFailure() << "filter state, channel " << c;
    return ::testing::AssertionSuccess();
}

}  // namespace

// The staged chain against the step-by-step reference: same outputs and
// same state, bit for bit, over settings that exercise every step (hot
// signals for the peak control, bypass and mix fades, the reductions'
// attack and release, mono, block lengths from 1 to 4096, rate changes,
// targets standing still, moving between blocks, and changing at every
// position relative to the 32-sample filter design), with four float lanes
// and, where the processor has AVX2, with eight; in the default
// floating-point mode and under the kit's flush-to-zero and
// denormals-are-zero, as the modules run it.
TEST(Chain, MatchesTheStepByStepReference) {
    using Targets = std::vector<std::pair<uint32_t, float>>;
    struct Case {
        const char* name;
        uint32_t channels;
        std::vector<uint32_t> blocks;  // lengths, repeated until the signal ends
        float level;                   // of the test beat
        Targets start;                 // targets at set-up
        Targets later;                 // targets from the second block on
        // With flipEvery 3, blocks 3, 9, 15 ... switch to later and 6, 12 ... back to start; with
        // 1 every block switches.
        uint32_t flipEvery = 0;        // if not 0, start and later swap every so many blocks
        std::vector<std::pair<uint32_t, double>> rates = {};  // set-up at a rate before a block
    };
    const Targets full = {{kImprove, 100}, {kLow, 100}, {kPunch, 100}, {kClean, 100}, {kDefinition, 100},
                          {kCharacter, 100}};
    const Targets moved = {{kImprove, 90}, {kDefinition, 70}, {kLow, 80}, {kClean, 90},
                           {kPunch, 60},   {kOutput, 6},      {kInput, -6}};
    const Case cases[] = {
        {"defaults", 2, {512}, 0.8f, {}, {}},
        {"full settings, hot", 2, {37, 64, 5}, 3.0f,
         {{kImprove, 100}, {kLow, 100}, {kPunch, 100}, {kClean, 100}, {kDefinition, 100}, {kCharacter, 100},
          {kInput, 12}},
         {}},
        {"moving targets", 2, {48, 1, 200}, 0.8f, {{kImprove, 0}, {kDefinition, 0}}, moved},
        {"bypass fading in", 2, {64}, 1.5f, {}, {{kBypass, 1}}},
        {"bypass fading out", 2, {33}, 1.5f, {{kBypass, 1}}, {{kBypass, 0}}},
        {"mix fade", 2, {100}, 1.2f, {{kMix, 20}}, {{kMix, 75}, {kCharacter, 100}}},
        {"mono", 1, {31, 97}, 2.0f, {{kImprove, 100}, {kLow, 100}, {kClean, 100}}, {{kOutput, 6}}},
        {"extreme gains", 2, {128}, 16.0f, {{kInput, 18}, {kOutput, 6}, {kImprove, 100}, {kPunch, 100}}, {}},
        {"block lengths 1 to 4096", 2, {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 255, 256,
                                        1000, 4096},
         1.2f, {{kImprove, 0}}, moved, 3},
        // 33 is prime to 32: block starts, and so the target changes, fall on
        // every position between two designs, designs included.
        {"targets change at every design position", 2, {33}, 1.0f, full, moved, 1},
        {"targets change on the design points", 2, {32}, 1.0f, full, moved, 1},
        {"rate changes", 2, {100, 256}, 1.0f, {}, moved, 0, {{7, 96000.0}, {30, 8000.0}, {45, 192000.0}}},
    };
    // Half a second at 48 kHz, 24000 frames.
    const size_t frames = 48000 / 2;
    for (const Case& tc : cases) {
        // Both lane widths, each with and without flush-to-zero.
        for (const auto& [wide, guarded] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            if (wide && !DspEngine::wideLanesAvailable())
                continue;
            SCOPED_TRACE(::testing::Message() << tc.name << (wide ? ", eight lanes" : ", four lanes")
                                              << (guarded ? ", flush-to-zero on" : ""));
            Stereo in = qrtest::makeBeat(frames, tc.level);
            // A few bad samples for the sanitiser.
            in.l[1000] = std::numeric_limits<float>::quiet_NaN();
            in.r[2000] = std::numeric_limits<float>::infinity();
            in.l[3000] = -40.0f;
            // Signed zeros and subnormals, in the first block too, where a
            // bypass or mix set at the start is at rest.
            for (uint32_t i : {5u, 9u, 4000u}) {
                in.l[i] = -0.0f;
                in.r[i] = 1e-39f;
                in.l[i + 1] = -FLT_TRUE_MIN;
                in.r[i + 1] = -0.0f;
            }

            DspEngine vec, ref;
            vec.fWideLanes = wide;
            // Both engines always receive identical targets.
            const auto setTargets = [&](const Targets& targets) {
                for (const auto& t : targets)
                    vec.fTarget[t.first] = ref.fTarget[t.first] = t.second;
            };
            // Targets set before prepare are snapped by it.
            setTargets(tc.start);
            vec.prepare(44100.0);
            ref.prepare(44100.0);

            Stereo outVec(frames), outRef(frames);
            size_t pos = 0;
            for (uint32_t b = 0; pos < frames; ++b) {
                if (tc.flipEvery != 0 && b > 0 && b % tc.flipEvery == 0)
                    setTargets((b / tc.flipEvery) % 2 == 1 ? tc.later : tc.start);
                else if (tc.flipEvery == 0 && b == 1)
                    setTargets(tc.later);
                // A set-up at a new rate before the given block, on both engines.
                for (const auto& rate : tc.rates) {
                    if (rate.first == b) {
                        vec.prepare(rate.second);
                        ref.prepare(rate.second);
                    }
                }
                // Block lengths cycle through the list; the last block is clipped to what remains.
                const uint32_t n =
                    static_cast<uint32_t>(std::min<size_t>(tc.blocks[b % tc.blocks.size()], frames - pos));
                const float* ins[2] = {&in.l[pos], &in.r[pos]};
                float* outsVec[2] = {&outVec.l[pos], &outVec.r[pos]};
                float* outsRef[2] = {&outRef.l[pos], &outRef.r[pos]};
                // Meters are reset identically before every block, so block maxima compare per
                // block.
                vec.fBlockInPeak = vec.fBlockOutPeak = vec.fBlockPeakReduction = vec.fBlockLowReduction = 0.0f;
                ref.fBlockInPeak = ref.fBlockOutPeak = ref.fBlockPeakReduction = ref.fBlockLowReduction = 0.0f;
                const auto processBoth = [&] {
                    vec.process(ins, outsVec, n, tc.channels);
                    referenceProcess(ref, ins, outsRef, n, tc.channels);
                };
                if (guarded) {
                    // Flush-to-zero and denormals-are-zero hold only for this scope.
                    const ScopedDenormals noDenormals;
                    processBoth();
                } else {
                    processBoth();
                }
                // State is compared after every block, so the first divergence is located.
                ASSERT_TRUE(sameEngineState(vec, ref)) << "after the block at sample " << pos;
                pos += n;
            }
            EXPECT_EQ(std::memcmp(outVec.l.data(), outRef.l.data(), frames * sizeof(float)), 0);
            // A mono reference writes no right output, so only the left is compared.
            if (tc.channels >= 2) {
                EXPECT_EQ(std::memcmp(outVec.r.data(), outRef.r.data(), frames * sizeof(float)), 0);
            }
        }
    }
}
