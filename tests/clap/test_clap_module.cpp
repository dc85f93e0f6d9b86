// The built CLAP module through its exported clap_entry only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ClapTestHost.hpp"
#include "StateBytes.hpp"

using namespace claptest;
using namespace testsupport;

namespace {

// These ids are indices into the parameter table checked in ParameterInformation: 9 is "Bypass", 7
// "Original / efecto", 2 "Graves firmes" and 10 the read-out "Entrada pico".
constexpr clap_id kBypass = 9;
constexpr clap_id kMix = 7;
constexpr clap_id kLow = 2;
constexpr clap_id kInPeak = 10;

class ClapModule : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares one loaded module, and the failure
    // message names the module path from QR_CLAP_MODULE.
    static void SetUpTestSuite() { ASSERT_TRUE(Module::get().load()) << "cannot load " << QR_CLAP_MODULE; }
    const clap_plugin_factory_t* factory() const { return Module::get().factory; }
};

// A deterministic stereo test signal: two detuned sines with a little noise.
struct Signal {
    std::vector<float> left, right;
    // Each sample is amplitude times 0.8 of a sine plus 0.2 of noise, so it stays within plus or
    // minus amplitude; the right channel subtracts the noise so the channels differ.
    Signal(size_t frames, float amplitude = 0.5f) : left(frames), right(frames) {
        uint32_t noise = 1;
        for (size_t i = 0; i < frames; ++i) {
            // A linear congruential step seeded with 1, so every Signal of the same length holds
            // the same samples and outputs can be compared exactly.
            noise = noise * 1664525u + 1013904223u;
            // Keeps the top 24 bits and divides by 2^24, giving a value in [0, 1), then shifts it
            // to [-0.5, 0.5).
            const float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            left[i] = amplitude * (std::sin(0.013f * static_cast<float>(i)) * 0.8f + 0.2f * n);
            right[i] = amplitude * (std::sin(0.021f * static_cast<float>(i) + 1.0f) * 0.8f - 0.2f * n);
        }
    }
};

// Runs the whole signal in blocks; returns the output.
Signal render(Instance& instance, const Signal& in, uint32_t block = 256) {
    // Only sized here; every sample is overwritten by process below.
    Signal out(in.left.size(), 0.0f);
    for (size_t pos = 0; pos < in.left.size(); pos += block) {
        // The last block may be shorter: 48000 frames in blocks of 256 end with a block of 128.
        const uint32_t frames = static_cast<uint32_t>(std::min<size_t>(block, in.left.size() - pos));
        EXPECT_EQ(instance.process(&in.left[pos], &in.right[pos], &out.left[pos], &out.right[pos], frames),
                  CLAP_PROCESS_CONTINUE);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Entry, factory, descriptor

TEST_F(ClapModule, EntryAndDescriptorPublishThePluginInformation) {
    const clap_plugin_entry_t* entry = Module::get().entry;
    EXPECT_EQ(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->clap_version.minor, 1u);
    EXPECT_EQ(entry->clap_version.revision, 1u);
    // Only the plug-in factory id is answered; other factory ids and a null id get null.
    EXPECT_EQ(entry->get_factory("clap.plugin-factory.draft"), nullptr);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory"), nullptr);
    EXPECT_EQ(entry->get_factory(nullptr), nullptr);

    ASSERT_EQ(factory()->get_plugin_count(factory()), 1u);
    const clap_plugin_descriptor_t* d = factory()->get_plugin_descriptor(factory(), 0);
    ASSERT_NE(d, nullptr);
    // Index 1 is past the single plug-in, so it has no descriptor.
    EXPECT_EQ(factory()->get_plugin_descriptor(factory(), 1), nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 1u);
    EXPECT_EQ(d->clap_version.revision, 1u);
    EXPECT_STREQ(d->id, "audio.quorbel.rumbelo");
    EXPECT_STREQ(d->name, "Quorbel Rumbelo");
    EXPECT_STREQ(d->vendor, "Quorbel");
    // These fields must be non-null empty strings, not null pointers.
    for (const char* empty : {d->url, d->manual_url, d->support_url, d->version}) {
        ASSERT_NE(empty, nullptr);
        EXPECT_STREQ(empty, "");
    }
    EXPECT_STREQ(d->description,
                 "Quorbel Rumbelo: instrumental bus balance, low-end control, transient emphasis, tonal cleanup "
                 "and sample-peak headroom. 0.1.1 beta.");
    const char* const expected[] = {"audio-effect", "compressor", "equalizer", "stereo"};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(d->features[i], nullptr);
        EXPECT_STREQ(d->features[i], expected[i]);
    }
    // The feature list is null-terminated right after its four entries.
    EXPECT_EQ(d->features[4], nullptr);
}

TEST_F(ClapModule, CreatePluginOnlyForTheExactIdentifier) {
    claphost::Host host{"clap module test"};
    // Near misses, trailing space, truncation, wrong case, an extra character, empty and null,
    // must all be refused.
    for (const char* id : {"audio.quorbel.rumbelo ", "audio.quorbel.rumbel", "AUDIO.QUORBEL.RUMBELO",
                           "audio.quorbel.rumbelo2", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(id != nullptr ? id : "(null)");
        EXPECT_EQ(factory()->create_plugin(factory(), &host.host, id), nullptr);
    }
    const clap_plugin_t* plugin = factory()->create_plugin(factory(), &host.host, "audio.quorbel.rumbelo");
    ASSERT_NE(plugin, nullptr);
    // The plug-in points at the very descriptor the factory hands out, not a copy.
    EXPECT_EQ(plugin->desc, factory()->get_plugin_descriptor(factory(), 0));
    EXPECT_TRUE(plugin->init(plugin));
    plugin->destroy(plugin);
}

TEST_F(ClapModule, RepeatedInitAndDeinitKeepTheModuleUsableUntilTheLastDeinit) {
    const clap_plugin_entry_t* entry = Module::get().entry;
    const clap_plugin_descriptor_t* before = factory()->get_plugin_descriptor(factory(), 0);
    // A second init before the matching deinit only raises the init count, so the module stays
    // initialised after that one deinit.
    ASSERT_TRUE(entry->init(QR_CLAP_MODULE));
    entry->deinit();
    // Still initialised once: the descriptor and instances work as before.
    EXPECT_EQ(factory()->get_plugin_descriptor(factory(), 0), before);
    Instance instance;
    ASSERT_NE(instance.plugin, nullptr);
    EXPECT_STREQ(instance.plugin->desc->name, "Quorbel Rumbelo");
}

TEST_F(ClapModule, OffersOnlyParamsStateAndAudioPorts) {
    Instance instance;
    ASSERT_NE(instance.plugin, nullptr);
    EXPECT_NE(instance.params, nullptr);
    EXPECT_NE(instance.state, nullptr);
    EXPECT_NE(instance.ports, nullptr);
    // The editor's window API is Windows': the Linux build offers no gui.
#ifdef _WIN32
    EXPECT_NE(instance.plugin->get_extension(instance.plugin, "clap.gui"), nullptr);
#else
    EXPECT_EQ(instance.plugin->get_extension(instance.plugin, "clap.gui"), nullptr);
#endif
    // Ids of extensions the plug-in does not offer, plus an empty id, all yield null.
    for (const char* id : {"clap.latency", "clap.note-ports", "clap.tail", "clap.render",
                           "clap.timer-support", "clap.params.draft", "clap.state-context", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(instance.plugin->get_extension(instance.plugin, id), nullptr);
    }
    EXPECT_EQ(instance.plugin->get_extension(instance.plugin, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(ClapModule, ParameterInformation) {
    struct Row {
        const char* name;
        const char* module;
        double min, max, def;
        uint32_t flags;
    };
    const Row rows[] = {
        {"Entrada", "input", -18, 18, 0, 32},
        {"Mejorar", "improve", 0, 100, 45, 32},
        {"Graves firmes", "low", 0, 100, 35, 32},
        {"Pegada", "punch", 0, 100, 25, 32},
        {"Limpieza", "clean", 0, 100, 35, 32},
        {"Definicion", "definition", 0, 100, 0, 32},
        {"Caracter", "character", 0, 100, 15, 32},
        {"Original / efecto", "mix", 0, 100, 100, 32},
        {"Salida", "output", -24, 6, 0, 32},
        {"Bypass", "dpf_bypass", 0, 1, 0, 49},
        {"Entrada pico", "in_peak", -90, 12, -90, 8},
        {"Salida pico", "out_peak", -90, 12, -90, 8},
        {"Control de picos", "peak_gr", 0, 30, 0, 8},
        {"Control graves", "low_gr", 0, 12, 0, 8},
    };
    Instance instance;
    ASSERT_EQ(instance.params->count(instance.plugin), 14u);
    for (uint32_t i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        clap_param_info_t info;
        // Filling with 0xAB makes any field get_info leaves unwritten show up as a mismatch.
        std::memset(&info, 0xAB, sizeof(info));
        ASSERT_TRUE(instance.params->get_info(instance.plugin, i, &info));
        // Parameter ids equal their index, 0 to 13.
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.flags, rows[i].flags);
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_STREQ(info.name, rows[i].name);
        EXPECT_STREQ(info.module, rows[i].module);
        EXPECT_EQ(info.min_value, rows[i].min);
        EXPECT_EQ(info.max_value, rows[i].max);
        EXPECT_EQ(info.default_value, rows[i].def);
        // A new instance holds each parameter at its default.
        EXPECT_EQ(instance.value(i), rows[i].def);
    }
    clap_param_info_t info;
    // Index 14 is one past the last parameter, so both info and value lookups fail.
    EXPECT_FALSE(instance.params->get_info(instance.plugin, 14, &info));
    double v;
    EXPECT_FALSE(instance.params->get_value(instance.plugin, 14, &v));
}

// A CLAP host gives the buffer's size: a text that does not fit whole is
// refused, left empty and never shown cut or written past the buffer (a
// VST3 host's buffer holds every value's text). What is no parameter has no
// text either way.
TEST_F(ClapModule, ValueTextsThatDoNotFitWholeOrOfNoParameterAreRefused) {
    Instance instance;
    char text[256];
    // "-3.50 dB" is 8 characters plus the terminator, so 9 bytes is the smallest size that fits
    // and 8 is refused.
    ASSERT_TRUE(instance.params->value_to_text(instance.plugin, 0, -3.5, text, 9));
    EXPECT_STREQ(text, "-3.50 dB");
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, 0, -3.5, text, 8));
    char small[4] = {'x', 'x', 'x', 'x'};
    // Refused with size 3, the text is left empty (first byte zero) and the byte past the given
    // size is not touched.
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, 0, -3.5, small, 3));
    EXPECT_STREQ(small, "");
    EXPECT_EQ(small[3], 'x');
    // 64 digits, the point and two decimals, then the unit: not cut at 63.
    ASSERT_TRUE(instance.params->value_to_text(instance.plugin, 0, 1e63, text, sizeof(text)));
    const std::string shown = text;
    // 1e63 shows as 64 digits, the point, two decimals and " dB": 64 + 1 + 2 + 3 = 70 characters.
    EXPECT_EQ(shown.size(), 70u);
    EXPECT_EQ(shown.substr(shown.size() - 6), ".00 dB");
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, 0, 1e63, text, 64));

    double value;
    // Id 14 is no parameter, so neither direction of conversion gives a result.
    EXPECT_FALSE(instance.params->text_to_value(instance.plugin, 14, "1", &value));
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, 14, 1.0, text, sizeof(text)));
}

TEST_F(ClapModule, FlushAppliesPlainValuesAndIgnoresOtherEvents) {
    Instance instance;
    InputEvents in;
    in.add(kLow, 80.0);
    in.add(0, 25.0);                                           // clamped by the plug-in
    in.add(kMix, 10.0, 0, 1);                                  // not the core space
    in.add(kMix, 20.0, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD);  // a modulation
    in.add(kInPeak, 5.0);                                      // an output: ignored
    in.add(kBypass, 0.3);                                      // passed on as it comes
    OutputEvents out;
    instance.params->flush(instance.plugin, &in.list, &out.list);
    EXPECT_EQ(instance.value(kLow), 80.0);
    // The input parameter's maximum is 18, so 25 is stored as 18.
    EXPECT_EQ(instance.value(0), 18.0);
    // The mix stays at its default 100 because both mix events were ignored: one outside the core
    // space, one a modulation.
    EXPECT_EQ(instance.value(kMix), 100.0);
    // The input peak is a read-out, so a host value for it is ignored and it keeps its -90
    // default.
    EXPECT_EQ(instance.value(kInPeak), -90.0);
    // The value 0.3 comes back as the float 0.3f widened to double, so values are held at float
    // precision.
    EXPECT_EQ(instance.value(kBypass), static_cast<double>(0.3f));
    EXPECT_TRUE(out.events.empty());  // no output moved
}

// ---------------------------------------------------------------------------
// Audio ports

TEST_F(ClapModule, OneMainStereoPortEachSideAsAnInPlacePair) {
    Instance instance;
    for (bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        ASSERT_EQ(instance.ports->count(instance.plugin, input), 1u);
        clap_audio_port_info_t info;
        ASSERT_TRUE(instance.ports->get(instance.plugin, 0, input, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, input ? "Audio Input" : "Audio Output");
        EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
        EXPECT_EQ(info.channel_count, 2u);
        ASSERT_NE(info.port_type, nullptr);
        EXPECT_STREQ(info.port_type, "stereo");
        EXPECT_EQ(info.in_place_pair, 0u);
        EXPECT_FALSE(instance.ports->get(instance.plugin, 1, input, &info));
    }
}

// ---------------------------------------------------------------------------
// Processing

TEST_F(ClapModule, BypassOrMixZeroFromTheStartPassTheInputBitForBit) {
    const Signal in(48000);
    struct Case {
        clap_id id;
        double value;
    };
    // Each case runs on a new instance with the value flushed before activation, so no fade from
    // the processed signal comes first.
    for (const Case& c : {Case{kBypass, 1.0}, Case{kMix, 0.0}}) {
        SCOPED_TRACE(c.id);
        Instance instance;
        instance.flushValue(c.id, c.value);
        instance.activate();
        const Signal out = render(instance, in);
        EXPECT_EQ(out.left, in.left);
        EXPECT_EQ(out.right, in.right);
    }
    // The default chain does change the signal.
    Instance processed;
    processed.activate();
    EXPECT_NE(render(processed, in).left, in.left);
}

TEST_F(ClapModule, BypassEventInABlockFadesTheProcessedSignalOut) {
    const Signal in(48000);
    Instance instance;
    instance.activate();
    Signal out(in.left.size(), 0.0f);
    InputEvents bypassOn;
    // The event time 100 lies inside the first block, but the value takes effect from the block's
    // start.
    bypassOn.add(kBypass, 1.0, 100);  // applied before the block, whatever its time
    const uint32_t block = 256;
    double firstBlockDiff = 0.0, lastBlockDiff = 0.0;
    for (size_t pos = 0; pos < in.left.size(); pos += block) {
        const uint32_t frames = static_cast<uint32_t>(std::min<size_t>(block, in.left.size() - pos));
        ASSERT_EQ(instance.process(&in.left[pos], &in.right[pos], &out.left[pos], &out.right[pos], frames,
                                   pos == 0 ? &bypassOn : nullptr),
                  CLAP_PROCESS_CONTINUE);
        double diff = 0.0;
        for (size_t i = pos; i < pos + frames; ++i)
            diff = std::max(diff, static_cast<double>(std::fabs(out.left[i] - in.left[i])));
        if (pos == 0)
            firstBlockDiff = diff;
        lastBlockDiff = diff;
    }
    EXPECT_EQ(instance.value(kBypass), 1.0);
    // The first block still differs from the input because bypass fades the processed signal out
    // instead of switching at once.
    EXPECT_GT(firstBlockDiff, 1e-3);
    // 48000 frames give 188 blocks, and the last, of 128 frames, is compared here.
    EXPECT_LT(lastBlockDiff, 1e-4);  // about 89 dB down once the 25 ms glide settled
}

TEST_F(ClapModule, ProcessActivatesAnInactiveInstance) {
    const Signal in(512);
    Instance instance;
    // With mix at 0 and no explicit activate, output equal to the input shows the block was
    // processed.
    instance.flushValue(kMix, 0.0);
    Signal out(512, 0.0f);
    EXPECT_EQ(instance.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 512),
              CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(out.left, in.left);
}

TEST_F(ClapModule, ActivateStoresTheRateForTheEngine) {
    // Reactivated at another rate, an instance renders as one made at that rate.
    const Signal in(9600);
    Instance moved;
    moved.activate(44100.0);
    // Renders once at 44100 so the later comparison shows reactivation leaves nothing from that
    // run behind.
    render(moved, in);
    moved.deactivate();
    moved.activate(96000.0);
    Instance fresh;
    fresh.activate(96000.0);
    const Signal a = render(moved, in);
    const Signal b = render(fresh, in);
    // The reactivated instance must match a fresh instance at 96000 sample for sample.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    Instance other;
    other.activate(44100.0);
    // A different rate must give a different output, so the equality above is not trivial.
    EXPECT_NE(render(other, in).left, b.left);
}

TEST_F(ClapModule, BlocksWithoutExactlyTwoChannelsEachSideFailWithoutRun) {
    Instance instance;
    instance.activate();
    constexpr uint32_t kFrames = 64;
    // Input at 0.9 is loud enough that a block actually run would raise the input peak from -90.
    std::vector<float> a(kFrames, 0.9f), b(kFrames, 0.9f), c(kFrames, 0.9f);
    std::vector<float> o1(kFrames), o2(kFrames), o3(kFrames);
    float* ins[3] = {a.data(), b.data(), c.data()};
    float* outs[3] = {o1.data(), o2.data(), o3.data()};
    // A channel array whose second pointer is null, for the "a null channel" case.
    float* withNull[2] = {a.data(), nullptr};

    struct Case {
        const char* what;
        uint32_t inCount, outCount;  // buffers
        uint32_t inChannels, outChannels;
        bool nullInData, nullOutData, nullChannel;
        uint32_t frames;
    };
    // Each case breaks exactly one rule: two channels in and out, exactly one buffer each side,
    // 32-bit data present, no null channel and a non-zero frame count.
    const Case cases[] = {
        {"mono input", 1, 1, 1, 2, false, false, false, kFrames},
        {"three input channels", 1, 1, 3, 2, false, false, false, kFrames},
        {"mono output", 1, 1, 2, 1, false, false, false, kFrames},
        {"three output channels", 1, 1, 2, 3, false, false, false, kFrames},
        {"no input buffer", 0, 1, 2, 2, false, false, false, kFrames},
        {"no output buffer", 1, 0, 2, 2, false, false, false, kFrames},
        {"two input buffers", 2, 1, 2, 2, false, false, false, kFrames},
        {"no 32-bit input data", 1, 1, 2, 2, true, false, false, kFrames},
        {"no 32-bit output data", 1, 1, 2, 2, false, true, false, kFrames},
        {"a null channel", 1, 1, 2, 2, false, false, true, kFrames},
        {"no frames", 1, 1, 2, 2, false, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Filling outputs with 7 before each case shows whether a failed block wrote anything.
        for (auto* o : {&o1, &o2, &o3})
            std::fill(o->begin(), o->end(), 7.0f);
        // Two input buffers exist so the "two input buffers" case can point at both.
        clap_audio_buffer_t inBuffers[2] = {};
        clap_audio_buffer_t outBuffers[1] = {};
        for (auto& buffer : inBuffers) {
            buffer.data32 = k.nullInData ? nullptr : k.nullChannel ? withNull : ins;
            buffer.channel_count = k.inChannels;
        }
        outBuffers[0].data32 = k.nullOutData ? nullptr : outs;
        outBuffers[0].channel_count = k.outChannels;
        InputEvents none;
        OutputEvents out;
        clap_process_t p{};
        // -1 marks the steady time as unknown.
        p.steady_time = -1;
        p.frames_count = k.frames;
        p.audio_inputs = k.inCount > 0 ? inBuffers : nullptr;
        p.audio_outputs = k.outCount > 0 ? outBuffers : nullptr;
        p.audio_inputs_count = k.inCount;
        p.audio_outputs_count = k.outCount;
        p.in_events = &none.list;
        p.out_events = &out.list;
        EXPECT_EQ(instance.plugin->process(instance.plugin, &p), CLAP_PROCESS_ERROR);
        for (auto* o : {&o1, &o2, &o3})
            EXPECT_EQ(*o, std::vector<float>(kFrames, 7.0f));
        EXPECT_TRUE(out.events.empty());
        // The peak read-out staying at its default shows the engine never saw the 0.9 input.
        EXPECT_EQ(instance.value(kInPeak), -90.0);  // run never saw the loud input
    }
}

TEST_F(ClapModule, ParameterEventsOfAFailedBlockStillApply) {
    Instance instance;
    instance.activate();
    InputEvents in;
    in.add(kLow, 70.0);
    clap_process_t p{};
    // Zero frames and no audio buffers make this block fail.
    p.frames_count = 0;
    p.in_events = &in.list;
    EXPECT_EQ(instance.plugin->process(instance.plugin, &p), CLAP_PROCESS_ERROR);
    // The low value arrives even though the block fails.
    EXPECT_EQ(instance.value(kLow), 70.0);
}

// Parameter events taken outside processing, between blocks, allocate
// nothing either.
TEST_F(ClapModule, FlushBetweenBlocksAllocatesNothing) {
    // The counter sees the module's allocations: creating an instance allocates.
    armAllocationCounter();
    {
        Instance probe;
    }
    ASSERT_GT(disarmAllocationCounter(), 0u);

    Instance instance;
    // Activated for blocks of up to 512 frames, the block size used below.
    instance.activate(48000.0, 512);
    const Signal in(48000, 0.9f);
    std::vector<float> outL(512), outR(512);
    InputEvents events;
    events.add(kLow, 80.0, 3);
    events.add(kBypass, 1.0, 10);
    events.add(kMix, 50.0, 20);
    OutputEvents out;
    armAllocationCounter();
    // Only full 512-frame blocks run: 93 of them, the last 384 frames are left out.
    for (size_t pos = 0; pos + 512 <= in.left.size(); pos += 512) {
        out.clear();
        instance.process(&in.left[pos], &in.right[pos], outL.data(), outR.data(), 512, nullptr, &out);
        // The same events are flushed after every block, so each flush carries bypass, low and mix
        // again between blocks.
        instance.params->flush(instance.plugin, &events.list, &out.list);
    }
    EXPECT_EQ(disarmAllocationCounter(), 0u);
    EXPECT_EQ(instance.value(kMix), 50.0);
}

// ---------------------------------------------------------------------------
// Saved state

TEST_F(ClapModule, ASaveIntoAStreamThatRefusesWritesFails) {
    Instance instance;
    MemoryStreams refusing;
    refusing.writeRefuses = true;
    // save must report the failure of a refused write instead of claiming success.
    EXPECT_FALSE(instance.state->save(instance.plugin, &refusing.out));
}

TEST_F(ClapModule, ALoadAsksTheHostToRescanValuesAndTexts) {
    Instance first;
    first.flushValue(kLow, 80.0);
    MemoryStreams streams;
    ASSERT_TRUE(first.state->save(first.plugin, &streams.out));

    Instance second;
    // Reads come back 7 bytes at a time, so a string in the state is split across reads.
    streams.chunk = 7;  // strings straddle the host's reads
    ASSERT_TRUE(second.state->load(second.plugin, &streams.in));
    EXPECT_EQ(second.value(kLow), 80.0);
    // Exactly one rescan, asking for both values and texts.
    EXPECT_EQ(second.host.requests.rescans, 1u);
    EXPECT_EQ(second.host.requests.lastRescanFlags,
              static_cast<uint32_t>(CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT));

    // A host without the params extension is simply not asked.
    Instance third(false);
    // Loads the bytes saved by the first instance again through new streams.
    MemoryStreams again(streams.bytes);
    EXPECT_TRUE(third.state->load(third.plugin, &again.in));
    EXPECT_EQ(third.value(kLow), 80.0);
    EXPECT_EQ(third.host.requests.rescans, 0u);
}

TEST_F(ClapModule, ReaderResults) {
    const std::vector<uint8_t> full = stateOf(
        {"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"});
    // Passing false builds the state without its end, so the stream stops after the low value.
    const std::vector<uint8_t> truncated = stateOf({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80"},
                                                   false);
    const std::vector<uint8_t> secondProgram =
        stateOf({"__dpf_program__", "2", "__dpf_program__", "1", "__dpf_parameters_begin__", "low", "80",
                 "__dpf_parameters_end__"});
    const std::vector<uint8_t> endBeforeBegin = stateOf({"__dpf_parameters_end__", "__dpf_parameters_begin__"});

    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        long failAfter;
        bool result;
        bool rescan;
        double low;      // afterwards
        double improve;  // program 2 sets low 25, improve 50
    };
    // Defaults are low 35 and improve 45, as in the parameter table; values other than these show
    // what a load applied.
    const std::vector<uint8_t> empty;
    const Case cases[] = {
        {"complete", &full, -1, true, true, 80.0, 50.0},
        {"stream ends before the terminator", &truncated, -1, true, false, 80.0, 50.0},
        {"empty stream", &empty, -1, false, false, 35.0, 45.0},
        {"read error at once", &full, 0, false, false, 35.0, 45.0},
        {"read error after the program", &full, 20, false, false, 25.0, 50.0},
        {"a second program entry", &secondProgram, -1, false, false, 25.0, 50.0},
        {"parameters end before begin", &endBeforeBegin, -1, false, false, 35.0, 45.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance instance;
        MemoryStreams streams;
        streams.bytes = *c.bytes;
        // Reads come in chunks of 10 bytes, and failAfterBytes -1 means reads never fail.
        streams.chunk = 10;
        streams.failAfterBytes = c.failAfter;
        EXPECT_EQ(instance.state->load(instance.plugin, &streams.in), c.result);
        EXPECT_EQ(instance.host.requests.rescans, c.rescan ? 1 : 0);
        EXPECT_EQ(instance.value(kLow), c.low);
        EXPECT_EQ(instance.value(1), c.improve);
    }
}

}  // namespace
