// The processing class: information, parameter store, programs, activation
// and the block driver with its meters.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "TestSupport.hpp"

using namespace DISTRHO;
using qrtest::Probe;

namespace {

// One value per parameter: the ten inputs first, then the meters, whose resting readings are the
// -90 dB floor for the two peaks and 0 for the two reductions.
constexpr float kDefaults[kParameterCount] = {0, 45, 35, 25, 35, 0, 15, 100, 0, 0, -90, -90, 0, 0};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs are compared exactly because the store keeps a clamped copy of what was written. Meters
// are compared with EXPECT_FLOAT_EQ, which allows a few float steps of difference.
void expectValues(const Probe& p, const float (&expected)[kParameterCount]) {
    for (uint32_t i = 0; i < kInputParameterCount; ++i)
        EXPECT_EQ(p.getParameterValue(i), expected[i]) << "parameter " << i;
    // A silent block's peaks come out of log10f a float step above -90.
    for (uint32_t i = kInputParameterCount; i < kParameterCount; ++i)
        EXPECT_FLOAT_EQ(p.getParameterValue(i), expected[i]) << "parameter " << i;
}

// Runs one block whose every sample is value (both channels).
void runConstant(Probe& p, float value, uint32_t frames) {
    // The same buffer feeds both input channels. The outputs are only scratch, and the caller
    // reads results through the meters or the engine.
    std::vector<float> in(frames, value), outL(frames), outR(frames);
    p.runStereo(in.data(), in.data(), outL.data(), outR.data(), frames);
}

}  // namespace

// Until activate runs, the engine's rate, targets and smoothed values come from fixed defaults
// rather than from the host. Activation then adopts the kit's sample rate.
TEST(QuorbelPlugin, NewObjectHasDefaultsAndEngineAt48k) {
    Probe p;
    expectValues(p, kDefaults);
    EXPECT_EQ(p.fChannels, 2u);
    // The kit still holds its own rate; the engine starts at 48 kHz anyway.
    ASSERT_NE(p.getSampleRate(), 48000.0);
    EXPECT_EQ(p.fEngine.fSampleRate, 48000.0);
    for (uint32_t k = 0; k < kInputParameterCount; ++k) {
        EXPECT_EQ(p.fEngine.fTarget[k], kDefaults[k]);
        EXPECT_EQ(p.fEngine.fSmooth[k], kDefaults[k]);
    }
    p.activate();
    EXPECT_EQ(p.fEngine.fSampleRate, p.getSampleRate());
}

TEST(QuorbelPlugin, Information) {
    Probe p;
    EXPECT_STREQ(p.getName(), "Quorbel Rumbelo");
    EXPECT_STREQ(p.getLabel(), "QuorbelRumbelo");
    EXPECT_STREQ(p.getMaker(), "Quorbel");
    EXPECT_STREQ(p.getHomePage(), "");
    EXPECT_STREQ(p.getDescription(),
                 "Quorbel Rumbelo: instrumental bus balance, low-end control, transient emphasis, tonal cleanup "
                 "and sample-peak headroom. 0.1.1 beta.");
    EXPECT_NE(p.getLicense(), nullptr);
    EXPECT_EQ(p.getVersion(), 0x00000102u);
    EXPECT_EQ(p.getUniqueId(), 0x51726231);
}

// The four rows cover two inputs and two outputs. Every port must carry no hints and belong to the
// stereo group.
TEST(QuorbelPlugin, AudioPortsAreOneStereoGroupWithKitNames) {
    struct Row {
        bool input;
        uint32_t index;
        const char* name;
        const char* symbol;
    };
    const Row rows[] = {
        {true, 0, "Audio Input 1", "audio_in_1"},
        {true, 1, "Audio Input 2", "audio_in_2"},
        {false, 0, "Audio Output 1", "audio_out_1"},
        {false, 1, "Audio Output 2", "audio_out_2"},
    };
    Probe p;
    for (const Row& row : rows) {
        AudioPort port;
        p.initAudioPort(row.input, row.index, port);
        EXPECT_STREQ(port.name, row.name);
        EXPECT_STREQ(port.symbol, row.symbol);
        EXPECT_EQ(port.hints, 0u);
        EXPECT_EQ(port.groupId, kPortGroupStereo);
    }
}

// The rows sample inputs and meters with their hint masks and ranges. Only the bypass row carries
// a host designation.
TEST(QuorbelPlugin, ParameterRecords) {
    struct Row {
        uint32_t index;
        uint32_t hints;
        ParameterDesignation designation;
        const char* name;
        const char* symbol;
        const char* unit;
        float min, max, def;
    };
    const Row rows[] = {
        {kInput, 0x01, kParameterDesignationNull, "Entrada", "input", "dB", -18, 18, 0},
        {kMix, 0x01, kParameterDesignationNull, "Original / efecto", "mix", "%", 0, 100, 100},
        {kOutput, 0x01, kParameterDesignationNull, "Salida", "output", "dB", -24, 6, 0},
        {kBypass, 0x03, kParameterDesignationBypass, "Bypass", "bypass", "", 0, 1, 0},
        {kInPeak, 0x10, kParameterDesignationNull, "Entrada pico", "in_peak", "dB", -90, 12, -90},
        {kPeakGr, 0x10, kParameterDesignationNull, "Control de picos", "peak_gr", "dB", 0, 30, 0},
        {kLowGr, 0x10, kParameterDesignationNull, "Control graves", "low_gr", "dB", 0, 12, 0},
    };
    Probe p;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.symbol);
        Parameter rec;
        p.initParameter(row.index, rec);
        EXPECT_EQ(rec.hints, row.hints);
        EXPECT_EQ(rec.designation, row.designation);
        EXPECT_STREQ(rec.name, row.name);
        EXPECT_STREQ(rec.symbol, row.symbol);
        EXPECT_STREQ(rec.unit, row.unit);
        EXPECT_EQ(rec.ranges.min, row.min);
        EXPECT_EQ(rec.ranges.max, row.max);
        EXPECT_EQ(rec.ranges.def, row.def);
        EXPECT_TRUE(rec.shortName.isEmpty());
        EXPECT_EQ(rec.groupId, kPortGroupNone);
    }
    // The saved state finds inputs by symbol: they must be distinct.
    for (uint32_t i = 0; i < kParameterCount; ++i)
        for (uint32_t j = i + 1; j < kParameterCount; ++j)
            EXPECT_STRNE(kParameterTable[i].symbol, kParameterTable[j].symbol);
}

// stored holds the value expected after the write: finite values are clamped to the range, and
// non-finite ones leave the previous value in place.
TEST(QuorbelPlugin, SetParameterValueClampsAndRejectsNonFinite) {
    struct Row {
        uint32_t index;
        float value;
        float stored;  // NaN: the previous value stays
    };
    const Row rows[] = {
        {kInput, 25.0f, 18.0f},
        {kInput, -18.5f, -18.0f},
        {kOutput, -100.0f, -24.0f},
        {kOutput, 6.5f, 6.0f},
        {kMix, 150.0f, 100.0f},
        {kLow, 80.0f, 80.0f},
        {kBypass, 0.3f, 0.3f},  // clamped, not snapped
        {kImprove, FLT_MAX, 100.0f},
        {kImprove, -FLT_MAX, 0.0f},
        {kDefinition, FLT_MIN / 4.0f, FLT_MIN / 4.0f},
        {kImprove, kNaN, kNaN},
        {kImprove, kInf, kNaN},
        {kImprove, -kInf, kNaN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "index " << row.index << " value " << row.value);
        Probe p;
        // Writing 33 first gives a value that differs from the default, so a rejected write can be
        // told apart from a reset. For bypass it clamps to 1. With kInput, 25 then stores 18.
        p.setParameterValue(row.index, 33.0f);  // within every touched range but bypass
        const float before = p.getParameterValue(row.index);
        p.setParameterValue(row.index, row.value);
        EXPECT_EQ(p.getParameterValue(row.index), std::isnan(row.stored) ? before : row.stored);
    }

    Probe p;
    // A negative zero must not survive into the store with its sign bit set.
    p.setParameterValue(kImprove, -0.0f);
    EXPECT_FALSE(std::signbit(p.getParameterValue(kImprove)));
}

// Meters are outputs, so writes to them are dropped. Indices past the table read back as 0.
TEST(QuorbelPlugin, OutOfRangeIndicesAndOutputsAreIgnored) {
    Probe p;
    runConstant(p, 0.5f, 64);
    float before[kParameterCount];
    for (uint32_t i = 0; i < kParameterCount; ++i)
        before[i] = p.getParameterValue(i);
    // A block of audio has moved the meters off their floor first, so an accepted write or a reset
    // would show up as a change.
    ASSERT_NE(before[kInPeak], -90.0f);

    // 14 is one past the last parameter, and UINT32_MAX checks that the index is not wrapped or
    // truncated.
    for (uint32_t index : {uint32_t(kInPeak), uint32_t(kOutPeak), uint32_t(kPeakGr), uint32_t(kLowGr), 14u, UINT32_MAX})
        p.setParameterValue(index, 5.0f);
    expectValues(p, before);
    EXPECT_EQ(p.getParameterValue(14), 0.0f);
    EXPECT_EQ(p.getParameterValue(UINT32_MAX), 0.0f);
}

// Checks the names first, then two fixed programs, then that loading a program touches inputs
// only, and finally that bad indices change nothing.
TEST(QuorbelPlugin, ProgramsSetTheTenInputsOnly) {
    const char* const names[kPresetCount] = {
        "01 - Instrumental equilibrada", "02 - Graves y 808", "03 - Bateria con pegada",
        "04 - Beat ya procesado",        "05 - Referencia original",
    };
    Probe namer;
    for (uint32_t prog = 0; prog < kPresetCount; ++prog) {
        String name;
        namer.initProgramName(prog, name);
        EXPECT_STREQ(name, names[prog]);
    }

    // Program 0 is the defaults; program 4 passes the input through.
    for (uint32_t k = 0; k < kInputParameterCount; ++k)
        EXPECT_EQ(kPresetValues[0][k], kDefaults[k]);
    // Program 4's values, with only the mix at 100 and bypass at 1 differing from zero.
    const float reference[kInputParameterCount] = {0, 0, 0, 0, 0, 0, 0, 100, 0, 1};
    for (uint32_t k = 0; k < kInputParameterCount; ++k)
        EXPECT_EQ(kPresetValues[4][k], reference[k]);

    for (uint32_t prog = 0; prog < kPresetCount; ++prog) {
        SCOPED_TRACE(names[prog]);
        Probe p;
        // Running audio, then writing every input at its maximum, makes both the meters and the
        // inputs differ from what the program will load.
        runConstant(p, 0.9f, 128);  // meters away from their defaults
        for (uint32_t k = 0; k < kInputParameterCount; ++k)
            p.setParameterValue(k, kParameterTable[k].max);
        float expected[kParameterCount];
        for (uint32_t i = 0; i < kParameterCount; ++i)
            expected[i] = i < kInputParameterCount ? kPresetValues[prog][i] : p.getParameterValue(i);
        p.loadProgram(prog);
        expectValues(p, expected);
    }

    // 5 is the first index past the five programs. After these calls, the custom kLow value and
    // all defaults must remain.
    for (uint32_t bad : {5u, 6u, UINT32_MAX}) {
        Probe p;
        p.setParameterValue(kLow, 80.0f);
        float expected[kParameterCount];
        std::memcpy(expected, kDefaults, sizeof(expected));
        expected[kLow] = 80.0f;
        p.loadProgram(bad);
        expectValues(p, expected);
    }
}

// Program values go through the class's own setParameterValue.
TEST(QuorbelPlugin, LoadProgramUsesTheVirtualSetter) {
    // The subclass counts the calls and then forwards them, so the stored values still change.
    struct Counting : Probe {
        int calls = 0;
        void setParameterValue(uint32 index, float value) override {
            ++calls;
            QuorbelPlugin::setParameterValue(index, value);
        }
    };
    Counting p;
    p.loadProgram(2);
    // One call per input parameter, and none for the meters.
    EXPECT_EQ(p.calls, 10);
    EXPECT_EQ(p.getParameterValue(kPunch), 55.0f);
}

TEST(QuorbelPlugin, ActivateSnapsToParametersAndClearsHistory) {
    Probe p;
    p.activate();
    const qrtest::Stereo beat = qrtest::makeBeat(9600);
    qrtest::runBlocks(p, beat, 256);
    // These checks confirm the filter history is non-zero before the second activation, so the
    // zero checks after it prove that activation cleared it.
    ASSERT_NE(p.fEngine.fEnergyFull, 0.0f);
    ASSERT_NE(p.fEngine.fSampleCounter, 0u);

    // The store clamps this write to 18, and the engine's target must pick up the clamped value.
    p.setParameterValue(kInput, 25.0f);  // stored clamped to 18
    p.setParameterValue(kImprove, 80.0f);
    p.setParameterValue(kBypass, 1.0f);
    p.activate();

    const DspEngine& e = p.fEngine;
    EXPECT_EQ(e.fSampleRate, p.getSampleRate());
    for (uint32_t k = 0; k < kInputParameterCount; ++k) {
        EXPECT_EQ(e.fTarget[k], p.getParameterValue(k));
        EXPECT_EQ(e.fSmooth[k], e.fTarget[k]);
    }
    EXPECT_EQ(e.fTarget[kInput], 18.0f);
    EXPECT_EQ(e.fSampleCounter, 0u);
    for (float v : {e.fEnergyFull, e.fEnergyLow, e.fEnergyMid, e.fEnergyHigh, e.fEnvFast, e.fEnvSlow,
                    e.fLowReduction, e.fMidReduction, e.fHighReduction, e.fPeakReduction, e.fLp120[0], e.fLp120[1],
                    e.fLp700[0], e.fLp700[1], e.fLp5k[0], e.fLp5k[1]})
        EXPECT_EQ(v, 0.0f);
    // The biquad state words are doubles, unlike the float envelopes above.
    for (const Biquad* stage : {e.fHighPass, e.fLowMidCut, e.fPresence})
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(stage[c].s1, 0.0);
            EXPECT_EQ(stage[c].s2, 0.0);
        }
    // Activation leaves the meters of the last block alone.
    EXPECT_GT(p.getParameterValue(kInPeak), -90.0f);
}

// sampleRateChanged snaps smoothing to the engine's current targets. Those still hold 45 from the
// last block, because the write of 90 reaches the engine only at the next block.
TEST(QuorbelPlugin, SampleRateChangeSnapsToLastTargetsNotNewestValues) {
    Probe p;
    p.activate();
    runConstant(p, 0.1f, 64);
    p.setParameterValue(kImprove, 90.0f);
    p.sampleRateChanged(96000.0);
    EXPECT_EQ(p.fEngine.fSampleRate, 96000.0);
    EXPECT_EQ(p.fEngine.fSmooth[kImprove], 45.0f);
    EXPECT_EQ(p.fEngine.fTarget[kImprove], 45.0f);

    // The next block loads 90 as the target, and smoothing moves only part of the way from 45
    // within 64 frames.
    runConstant(p, 0.1f, 64);
    EXPECT_EQ(p.fEngine.fTarget[kImprove], 90.0f);
    EXPECT_GT(p.fEngine.fSmooth[kImprove], 45.0f);
    EXPECT_LT(p.fEngine.fSmooth[kImprove], 90.0f);
}

// The meter takes the larger absolute sample of both channels before input gain, in dB. It is
// capped at 12 (a peak of 4 gives 12.04 dB, shown as 12) and floored at -90, which covers 1e-6
// (-120 dB), silence and NaN.
TEST(QuorbelPlugin, InputPeakMeter) {
    struct Row {
        float peak;
        float inputGain;
        float expectedDb;
    };
    const Row rows[] = {
        {1.0f, 0.0f, 0.0f},
        {1.0f, 18.0f, 0.0f},  // taken before the input gain
        {-1.0f, -18.0f, 0.0f},
        {0.5f, 0.0f, 20.0f * std::log10(0.5f)},
        {4.0f, 0.0f, 12.0f},
        {1000.0f, 0.0f, 12.0f},
        {kNaN, 0.0f, -90.0f},
        {1e-6f, 0.0f, -90.0f},
        {0.0f, 0.0f, -90.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "peak " << row.peak << " gain " << row.inputGain);
        Probe p;
        p.setParameterValue(kInput, row.inputGain);
        p.activate();
        std::vector<float> l(96, 0.0f), r(96, 0.0f), ol(96), orr(96);
        l[40] = row.peak;
        // The right channel peaks a quarter as high, so the left sample decides the reading.
        r[10] = row.peak * 0.25f;
        p.runStereo(l.data(), r.data(), ol.data(), orr.data(), 96);
        EXPECT_NEAR(p.getParameterValue(kInPeak), row.expectedDb, 1e-5f);
        // For unity peaks, log10 of 1 must give exactly 0, not a value merely near it.
        if (row.expectedDb == 0.0f) {
            EXPECT_EQ(p.getParameterValue(kInPeak), 0.0f);
        }
    }
}

// Each meter reports only the block just run. After silence, the peaks drop to the floor, while
// the reductions show where their release has reached.
TEST(QuorbelPlugin, MetersCoverOnlyTheLastBlock) {
    Probe p;
    p.activate();
    runConstant(p, 0.0f, 256);
    EXPECT_FLOAT_EQ(p.getParameterValue(kInPeak), -90.0f);
    EXPECT_FLOAT_EQ(p.getParameterValue(kOutPeak), -90.0f);
    EXPECT_EQ(p.getParameterValue(kPeakGr), 0.0f);
    EXPECT_EQ(p.getParameterValue(kLowGr), 0.0f);

    // A loud low-heavy passage, then silence.
    const qrtest::Stereo beat = qrtest::makeBeat(48000, 1.5f);
    qrtest::runBlocks(p, beat, 512);
    const float loudPeakGr = p.getParameterValue(kPeakGr);
    const float loudLowGr = p.getParameterValue(kLowGr);
    const float loudOutPeak = p.getParameterValue(kOutPeak);
    EXPECT_GT(p.getParameterValue(kInPeak), -90.0f);
    EXPECT_GT(loudPeakGr, 0.0f);
    EXPECT_GT(loudLowGr, 0.0f);

    runConstant(p, 0.0f, 512);
    EXPECT_FLOAT_EQ(p.getParameterValue(kInPeak), -90.0f);
    // Peak of the output after silence, which holds only the filters' ringing. It must sit more
    // than 20 dB below the loud block's output peak.
    EXPECT_LT(p.getParameterValue(kOutPeak), loudOutPeak - 20.0f);  // only the filters' tails
    // The reductions show their release within this block, not the old maximum.
    EXPECT_GT(p.getParameterValue(kPeakGr), 0.0f);
    EXPECT_LT(p.getParameterValue(kPeakGr), loudPeakGr);
    EXPECT_GT(p.getParameterValue(kLowGr), 0.0f);
    EXPECT_LT(p.getParameterValue(kLowGr), loudLowGr + 1e-6f);
    // The reported reduction is the engine's per-block maximum, with no extra smoothing.
    EXPECT_EQ(p.getParameterValue(kPeakGr), p.fEngine.fBlockPeakReduction);

    // A block of no frames still refreshes the targets and resets the meters.
    p.setParameterValue(kMix, 40.0f);
    // Null buffers are allowed with zero frames. The call still copies parameter values to the
    // engine targets and puts every meter back to its resting value.
    p.runStereo(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(p.fEngine.fTarget[kMix], 40.0f);
    // Same as the defaults except the mix, which is index 7, now at 40.
    const float empty[kParameterCount] = {0, 45, 35, 25, 35, 0, 15, 40, 0, 0, -90, -90, 0, 0};
    expectValues(p, empty);
}

// The input of ±20 is past the ±16 clamp and receives 18 dB of gain, so the peak control must work
// beyond 30 dB. The meter reports this even though the parameter's declared range ends at 30.
TEST(QuorbelPlugin, PeakReductionIsReportedUnclamped) {
    Probe p;
    p.setParameterValue(kInput, 18.0f);
    p.setParameterValue(kOutput, 6.0f);
    p.activate();
    std::vector<float> l(4800), r(4800), ol(4800), orr(4800);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = (i / 120) % 2 ? 20.0f : -20.0f;  // beyond the ±16 clamp
    p.runStereo(l.data(), r.data(), ol.data(), orr.data(), 4800);
    EXPECT_GT(p.getParameterValue(kPeakGr), 30.0f);
    // The raw peak of 20 is about 26 dB, which the input meter caps at 12.
    EXPECT_EQ(p.getParameterValue(kInPeak), 12.0f);
    for (size_t i = 0; i < ol.size(); ++i)
        ASSERT_LE(std::fabs(ol[i]), 0.50119f) << "sample " << i;
}

// ioChanged sets the processed channel count, capped at two. One channel processes the left side
// exactly as a stereo run would when fed the same signal on both sides. Zero channels process
// nothing.
TEST(QuorbelPlugin, ChannelCountFromIoChanged) {
    const qrtest::Stereo beat = qrtest::makeBeat(2048);

    // Stereo reference fed the left input on both sides.
    Probe ref;
    ref.activate();
    qrtest::Stereo both(beat.size());
    both.l = beat.l;
    both.r = beat.l;
    const qrtest::Stereo refOut = qrtest::runBlocks(ref, both, 256);

    Probe mono;
    mono.ioChanged(1, 2);
    EXPECT_EQ(mono.fChannels, 1u);
    mono.activate();
    // 123 is a sentinel that shows the right output is never written in mono.
    std::vector<float> outL(beat.size()), outR(beat.size(), 123.0f);
    for (size_t pos = 0; pos < beat.size(); pos += 256) {
        const float* ins[2] = {&beat.l[pos], nullptr};  // the right input is never read
        float* outs[2] = {&outL[pos], &outR[pos]};
        // Runs in the same 256-frame blocks as the reference, so smoothing and meters advance
        // identically.
        mono.run(ins, outs, 256);
    }
    EXPECT_EQ(outL, refOut.l);
    for (float v : outR)
        ASSERT_EQ(v, 123.0f);
    EXPECT_EQ(mono.getParameterValue(kOutPeak), ref.getParameterValue(kOutPeak));

    // With no channels, the outputs keep their fill and the sample counter does not advance.
    Probe none;
    none.ioChanged(0, 2);
    none.activate();
    std::vector<float> ol(64, 7.0f), orr(64, 7.0f);
    none.runStereo(beat.l.data(), beat.r.data(), ol.data(), orr.data(), 64);
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(ol[i], 7.0f);
        ASSERT_EQ(orr[i], 7.0f);
    }
    EXPECT_EQ(none.fEngine.fSampleCounter, 0u);

    Probe many;
    many.ioChanged(8, 8);
    EXPECT_EQ(many.fChannels, 2u);
}

// createPlugin returns a new object, which unique_ptr owns and deletes. The cast checks that its
// dynamic type is the processing class.
TEST(QuorbelPlugin, CreatePluginMakesTheProcessingClass) {
    std::unique_ptr<Plugin> plugin(createPlugin());
    ASSERT_NE(dynamic_cast<QuorbelPlugin*>(plugin.get()), nullptr);
}
