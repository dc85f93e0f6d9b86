// Both modules through their real entries, driven as a careless or hostile
// host would: lifecycle calls in random orders, legal and not; blocks of 0,
// 1, the maximum and more frames; missing and extra buses and channels;
// in-place and aliased buffers; non-finite, huge and denormal samples;
// parameter events and changes with bad ids, values and times. Every call
// must come back with one of its defined results, every block that runs
// must leave finite output, processing must not allocate, and the state
// saved afterwards must be well-formed. A fixed seed makes every run alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "AllocationCounter.hpp"
#include "ModuleDrivers.hpp"

using namespace robust;
using namespace vst3;

namespace {

// Each CLAP and each VST3 sequence gets a fresh instance and this many random calls. Every
// sequence has a fixed seed, so a finding that names a sequence and an op replays the same way on
// every run.
constexpr int kSequences = 400;
constexpr int kOpsPerSequence = 40;
// Every channel buffer holds this many frames and block lengths are clamped to it. A block of 4100
// frames runs whole, while 2 * 4096 + 3 = 8195 is cut to 4200.
constexpr uint32_t kBufferFrames = 4200;

// xorshift32: the same numbers with every compiler and library.
struct Random {
    uint32_t state;
    // Under the shifts a zero state would stay zero, so the seed is scaled and offset before use;
    // seed 0, used by the first CLAP sequence, starts from the added constant.
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must be above zero. Every pick and chance goes through here, so the order of calls decides
    // which number each choice gets; adding or moving a draw shifts every later choice in the
    // sequence.
    uint32_t below(uint32_t n) { return next() % n; }
    // Holds for percent of the values 0 to 99; chance(65), for example, holds when below(100)
    // gives 0 to 64.
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <typename T, size_t N>
    T pick(const T (&options)[N]) {
        // N comes from the array's type, so every entry can be picked and the index stays in
        // range.
        return options[below(static_cast<uint32_t>(N))];
    }
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kInfD = std::numeric_limits<double>::infinity();
const double kNaND = std::numeric_limits<double>::quiet_NaN();

// Six channel buffers, sized once, filled with a signal or hostile samples.
struct BufferPool {
    // The six buffers are shared among all the bus channels through at, which wraps the index, so
    // distinct channel slots can land on the same buffer.
    std::vector<float> channels[6];
    BufferPool() {
        for (auto& c : channels)
            c.assign(kBufferFrames, 0.0f);
    }
    // Offset 8 maps to buffer 2, so Layout's offsets overlap. Bus 0's outputs start at buffer 2,
    // the buffer of bus 0's third input. Bus 1's outputs start at 5, then wrap to 0 and 1, the
    // buffers of bus 0's inputs.
    float* at(uint32_t i) { return channels[i % 6].data(); }

    void fill(Random& r) {
        // Non-finite, overflowing, subnormal and signed-zero samples.
        static const float hostile[] = {kNaN, kInf, -kInf, 1e30f, -3e38f, 1e-40f, -1e-45f, 16.0001f, -0.0f, 0.0f};
        for (auto& c : channels) {
            // Each channel draws one of four kinds. Kind 0 is a clean tone and kind 1 is all
            // hostile samples. Kind 2 is the tone with about 3 in 100 samples hostile, and kind 3
            // is the same with the tone scaled by 1e6.
            const uint32_t kind = r.below(4);
            for (uint32_t i = 0; i < kBufferFrames; ++i) {
                // A jitter of 0 to 6 is drawn for every sample, even in kind 1, where the tone
                // goes unused.
                const float tone = 0.5f * std::sin(0.01f * static_cast<float>(i + r.below(7)));
                if (kind == 0)
                    c[i] = tone;
                else if (kind == 1)
                    c[i] = r.pick(hostile);
                else
                    c[i] = r.chance(3) ? r.pick(hostile) : tone * (kind == 3 ? 1e6f : 1.0f);
            }
        }
    }
};

// Fills `pointers` with channels: distinct buffers, two channels sharing a
// buffer, or (for outputs) the inputs themselves.
void pickChannels(Random& r, BufferPool& pool, float** pointers, uint32_t count, float* const* inputs,
                  uint32_t offset) {
    for (uint32_t c = 0; c < count; ++c) {
        // how runs from 0 to 9. A draw of 1 with c > 0 aliases channel c to channel 0. Otherwise 0
        // to 3 reuse the matching input when inputs is given, and the rest take a pool buffer.
        // Input lists pass null, so their channels only alias or use the pool.
        const uint32_t how = r.below(10);
        if (how == 1 && c > 0)
            pointers[c] = pointers[0];  // aliased
        else if (how <= 3 && inputs != nullptr)
            pointers[c] = inputs[c];  // in place
        else
            pointers[c] = pool.at(offset + c);
    }
}

// One block's buses, whatever the format: two each side, of three channel
// pointers, the first of which the module uses. Most blocks are well-formed
// apart from their samples, events and aliasing; the others break one rule.
struct Layout {
    // Each bus has three pointers though a well-formed bus uses two, so a wrong count of 3 still
    // points at a real buffer.
    float* in[2][3] = {};
    float* out[2][3] = {};
    int32_t inChannels = 2, outChannels = 2;  // of the first bus
    int32_t inBuses = 1, outBuses = 1;
    bool inData = true, outData = true;        // the first bus's channel array given
    bool inArray = true, outArray = true;      // the bus arrays given
    bool wrongSampleSize = false;              // (VST3)

    // Channels are drawn for both buses before any rule is broken, so the random stream advances
    // the same way whether or not the layout stays well-formed.
    Layout(Random& r, BufferPool& pool) {
        for (uint32_t b = 0; b < 2; ++b) {
            pickChannels(r, pool, in[b], 3, nullptr, 3 * b);
            pickChannels(r, pool, out[b], 3, in[b], 3 * b + 2);
        }
        // About 65 in 100 layouts return here unbroken; each of the rest breaks exactly one rule
        // below.
        if (r.chance(65))
            return;
        // Counts for the first bus other than its real two, including a negative one.
        const int32_t wrongCounts[] = {0, 1, 3, -1};
        switch (r.below(9)) {
        case 0:
            inChannels = r.pick(wrongCounts);
            break;
        case 1:
            outChannels = r.pick(wrongCounts);
            break;
        case 2:
            // Nulls one of the first bus's two used channel pointers and keeps the array itself.
            in[0][r.below(2)] = nullptr;
            break;
        case 3:
            out[0][r.below(2)] = nullptr;
            break;
        case 4:
            inData = false;
            break;
        case 5:
            outData = false;
            break;
        case 6:
            // Each side gets 0, 1 or 2 buses; a draw of 1 for both sides leaves the block
            // well-formed.
            inBuses = static_cast<int32_t>(r.below(3));
            outBuses = static_cast<int32_t>(r.below(3));
            break;
        case 7:
            (r.chance(50) ? inArray : outArray) = false;
            break;
        default:
            // Draw 8 lands here. Only the VST3 driver reads this flag, so in CLAP such a block
            // stays well-formed.
            wrongSampleSize = true;
            break;
        }
    }
    // Bus 1 always reports two channels; only the first bus's counts can be wrong.
    int32_t channels(bool input, uint32_t bus) const { return bus > 0 ? 2 : input ? inChannels : outChannels; }
    // Gives null for the first bus when its channel array was withheld; bus 1's array is always
    // given.
    float** data(bool input, uint32_t bus) {
        if (bus == 0 && !(input ? inData : outData))
            return nullptr;
        return input ? in[bus] : out[bus];
    }
};

bool finite(const float* samples, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

// Starts from the state saved at the start of the sequence and overwrites up to five random bytes.
// In about 30 of 100 cases it then truncates the bytes to a length from 0 to the full size. An
// empty input stays empty, since both steps depend on the size.
std::vector<uint8_t> randomStateBytes(Random& r, const std::vector<uint8_t>& saved) {
    std::vector<uint8_t> bytes = saved;
    const uint32_t changes = r.below(6);
    for (uint32_t i = 0; i < changes && !bytes.empty(); ++i)
        bytes[r.below(static_cast<uint32_t>(bytes.size()))] = static_cast<uint8_t>(r.next());
    if (r.chance(30))
        bytes.resize(r.below(static_cast<uint32_t>(bytes.size()) + 1));
    return bytes;
}

// A sequence's failures, with where they happened.
struct Findings {
    std::string text;
    // Appends only while the text is under 2000 characters, so one failure repeated over 400
    // sequences cannot flood the report; the last line added may run past that limit.
    void add(int sequence, int op, const std::string& what) {
        if (text.size() < 2000)
            text += "sequence " + std::to_string(sequence) + " op " + std::to_string(op) + ": " + what + "\n";
    }
};

// What the abusers of both formats share: the sequence's randomness and
// buffers, the state saved at its start, and what it found.
class Abuser {
public:
    // Findings is shared by all the sequences of a run and must outlive this object.
    Abuser(int sequence, uint32_t seed, Findings& findings)
        : fSequence(sequence), fFindings(findings), fRandom(seed) {}
    size_t allocations() const { return fAllocations; }
    int blocksRun() const { return fBlocksRun; }

protected:
    // Tags the finding with the op index that run keeps in fOp.
    void note(const std::string& what) { fFindings.add(fSequence, fOp, what); }
    // A processing call, with the allocation counter armed around it.
    template <typename Call>
    void counted(Call&& call) {
        // Only the call itself is counted. Events, buffers and layouts are built before arming, so
        // their allocations are not charged to the module.
        testsupport::armAllocationCounter();
        call();
        // Sums what each disarm reports across every counted call of the sequence.
        fAllocations += testsupport::disarmAllocationCounter();
    }
    // A block that ran: the first two output channels the host gave must be finite.
    void ranBlock(float* const* channels, int32_t count, uint32_t frames) {
        ++fBlocksRun;
        // Looks at no more than the first two channels. It skips null pointers, a null array and a
        // count of zero or less, so a broken block that still ran is judged only on the channels
        // it has.
        for (int32_t ch = 0; ch < 2 && ch < count && channels != nullptr; ++ch)
            if (channels[ch] != nullptr && !finite(channels[ch], frames))
                note("a block of " + std::to_string(frames) + " frames left a sample that is not finite");
    }
    // fSaved must be filled first, which each run does before its steps. The stream gets a chunk
    // seed of 0 to 7 and a chunk limit of 1 to 40 bytes.
    ScriptedStream randomState() {
        ScriptedStream s;
        s.bytes = randomStateBytes(fRandom, fSaved);
        s.chunkSeed = fRandom.below(8);
        s.maxChunk = 1 + fRandom.below(40);
        return s;
    }

    int fSequence;
    int fOp = 0;
    Findings& fFindings;
    Random fRandom;
    BufferPool fPool;
    // The module's own state from the start of the sequence, the base that randomState corrupts.
    std::vector<uint8_t> fSaved;
    size_t fAllocations = 0;
    int fBlocksRun = 0;
};

// ---------------------------------------------------------------------------
// CLAP

// Up to 24 events with bad ids, values, times, spaces, types and sizes, in
// a list that may have holes.
void fillHostileEvents(claphost::InputEvents& in, Random& r, uint32_t frames) {
    // Ids near and far past the ones read back at the end, up to the largest 32-bit id.
    static const clap_id ids[] = {0, 1, 2, 7, 8, 9, 10, 13, 14, 100, 0xFFFFFFFFu};
    static const double values[] = {0.0, 1.0, 50.0, -18.0, 1e300, -1e300, kInfD, -kInfD, kNaND, 4.9e-324, 0.3};
    // Three of the six entries are value changes, so about half the events are. The others are
    // modulations, gestures and MIDI, all carried in a param-value body.
    static const uint16_t types[] = {CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_VALUE,
                                     CLAP_EVENT_PARAM_MOD, CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_MIDI};
    // Each list holds 0 to 24 events.
    const uint32_t count = r.below(25);
    in.holes = r.chance(10);
    for (uint32_t i = 0; i < count; ++i) {
        clap_event_param_value_t e{};
        // About 1 in 10 events claims the smaller gesture size while carrying a full value body.
        e.header.size = r.chance(90) ? sizeof(e) : sizeof(clap_event_param_gesture_t);
        // Times include the block's end, one past it and the largest value. With frames 0, as in
        // flush, they are 0, 0, 1, 0 and the largest.
        const uint32_t times[] = {0, frames, frames + 1, frames / 2, 0xFFFFFFFFu};
        e.header.time = r.pick(times);
        // About 1 in 20 events uses a space id other than the core one.
        e.header.space_id = r.chance(95) ? CLAP_CORE_EVENT_SPACE_ID : 7;
        e.header.type = r.pick(types);
        e.param_id = r.pick(ids);
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = r.pick(values);
        in.events.push_back(e);
    }
}

class ClapAbuse : public Abuser {
public:
    // The CLAP seed is the sequence number and VST3 adds 100000, so the two formats start from
    // different streams.
    ClapAbuse(int sequence, Findings& findings) : Abuser(sequence, static_cast<uint32_t>(sequence), findings) {}

    void run() {
        ClapInstance instance;
        ASSERT_TRUE(instance.ok());
        // Saves before any other call so that randomState has a well-formed base to corrupt.
        ASSERT_TRUE(instance.save(fSaved));
        // fOp doubles as the loop counter so that notes made inside step carry the op index.
        for (fOp = 0; fOp < kOpsPerSequence; ++fOp)
            step(instance);
        std::vector<uint8_t> bytes;
        std::string why;
        if (!instance.save(bytes) || !isWellFormedState(bytes, why))
            note("the state saved at the end: " + why);
        // After the sequence, each of ids 0 to 13 must still give a finite value.
        for (clap_id id = 0; id < 14; ++id) {
            double value = 0.0;
            if (!instance.params->get_value(instance.plugin, id, &value) || !std::isfinite(value))
                note("value of parameter " + std::to_string(id));
        }
    }
private:
    void step(ClapInstance& c) {
        const clap_plugin_t* p = c.plugin;
        Random& r = fRandom;
        // Draws 0 to 7 pick the lifecycle, flush and state cases; draws 8 to 11 process, so about
        // a third of the ops are blocks.
        switch (r.below(12)) {
        case 0: {
            const double rates[] = {48000.0, 44100.0, 96000.0, 8000.0, 0.0, -1.0, kNaND, 1e9};
            const uint32_t sizes[] = {1, 64, 512, 4096};
            // Kept even if activate refuses, so later block lengths are chosen around the last
            // maximum asked for.
            fMaxFrames = r.pick(sizes);
            // The minimum frame count is 0 or 1, and the rates include zero, negative, NaN and
            // huge values.
            p->activate(p, r.pick(rates), r.below(2), fMaxFrames);
            break;
        }
        case 1:
            p->deactivate(p);
            break;
        case 2:
            p->start_processing(p);
            break;
        case 3:
            p->stop_processing(p);
            break;
        case 4:
            p->reset(p);
            break;
        case 5: {
            claphost::InputEvents in;
            // A flush has no block, so event times are built for zero frames.
            fillHostileEvents(in, r, 0);
            claphost::OutputEvents out(r.below(20));
            // About 1 in 10 flushes passes no input list, and about 1 in 10 no output list, each
            // drawn on its own.
            const clap_input_events_t* inList = r.chance(90) ? &in.list : nullptr;
            const clap_output_events_t* outList = r.chance(90) ? &out.list : nullptr;
            // Flush is counted like a block, so it must not allocate either.
            counted([&] { c.params->flush(p, inList, outList); });
            break;
        }
        case 6: {
            ScriptedStream s = randomState();
            c.load(s);
            break;
        }
        case 7: {
            std::vector<uint8_t> bytes;
            // A refused save is a finding even in the middle of a broken lifecycle.
            if (!c.save(bytes))
                note("save refused");
            break;
        }
        default:
            process(c);
            break;
        }
    }

    void process(ClapInstance& c) {
        Random& r = fRandom;
        fPool.fill(r);
        // With fMaxFrames at 512 the choices are 0, 1, 2, 31, 512, 513, 1027 and 4100. With 4096,
        // the choice 8195 exceeds the buffers and is cut to 4200.
        const uint32_t frameChoices[] = {0, 1, 2, 31, fMaxFrames, fMaxFrames + 1, 2 * fMaxFrames + 3, 4100};
        uint32_t frames = r.pick(frameChoices);
        if (frames > kBufferFrames)
            frames = kBufferFrames;

        Layout layout(r, fPool);
        clap_audio_buffer_t ins[2] = {}, outs[2] = {};
        for (uint32_t b = 0; b < 2; ++b) {
            // Cast to unsigned, a wrong count of -1 becomes 4294967295.
            ins[b].channel_count = static_cast<uint32_t>(layout.channels(true, b));
            outs[b].channel_count = static_cast<uint32_t>(layout.channels(false, b));
            ins[b].data32 = layout.data(true, b);
            outs[b].data32 = layout.data(false, b);
        }
        clap_process_t proc{};
        // About half the blocks carry -1, which CLAP uses for an unknown steady time, and the rest
        // a random value.
        proc.steady_time = r.chance(50) ? -1 : static_cast<int64_t>(r.next());
        proc.frames_count = frames;
        proc.audio_inputs_count = static_cast<uint32_t>(layout.inBuses);
        proc.audio_outputs_count = static_cast<uint32_t>(layout.outBuses);
        proc.audio_inputs = layout.inArray ? ins : nullptr;
        proc.audio_outputs = layout.outArray ? outs : nullptr;
        claphost::InputEvents in;
        fillHostileEvents(in, r, frames);
        claphost::OutputEvents out(r.below(30));
        // About 8 in 100 blocks lack an input event list, and about 8 in 100 lack an output list,
        // each drawn on its own.
        proc.in_events = r.chance(92) ? &in.list : nullptr;
        proc.out_events = r.chance(92) ? &out.list : nullptr;

        clap_process_status status = CLAP_PROCESS_ERROR;
        counted([&] { status = c.plugin->process(c.plugin, &proc); });
        // Only CONTINUE counts as a block that ran, and only those are checked for finite output.
        // ERROR is an accepted refusal; any other status, such as a sleep request, is a finding.
        if (status == CLAP_PROCESS_CONTINUE)
            ranBlock(outs[0].data32, static_cast<int32_t>(outs[0].channel_count), frames);
        else if (status != CLAP_PROCESS_ERROR)
            note("process answered " + std::to_string(status));
    }

    // Stays 512 until the first activate in the sequence picks another size.
    uint32_t fMaxFrames = 512;
};

// ---------------------------------------------------------------------------
// VST3

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Parameter changes that claim more queues than they hold and take none.
class OverCountedChanges final : public IParameterChanges {
public:
    // Wraps the block's real input changes; process hands this wrapper out through the same
    // choices table as the real lists.
    explicit OverCountedChanges(ParameterChanges& inner) : fInner(inner) {}
    // Gives no interface for any id. addRef and release return 1 and free nothing, since the
    // object lives on the stack of process.
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    // Claims three more queues than the inner list holds, so a module that trusts the count asks
    // for indexes past its end.
    int32 PLUGIN_API getParameterCount() override { return fInner.getParameterCount() + 3; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override { return fInner.getParameterData(index); }
    // Refuses every new queue, with index -1 and a null queue.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32& index) override {
        index = -1;
        return nullptr;
    }

private:
    ParameterChanges& fInner;
};

class Vst3Abuse : public Abuser {
public:
    Vst3Abuse(int sequence, Findings& findings)
        : Abuser(sequence, static_cast<uint32_t>(sequence) + 100000, findings) {}

    void run() {
        Vst3Instance instance;
        ASSERT_TRUE(instance.ok());
        // Saves before any other call so that randomState has a base.
        ASSERT_EQ(instance.getState(fSaved), kResultOk);
        for (fOp = 0; fOp < kOpsPerSequence; ++fOp)
            step(instance);
        std::vector<uint8_t> bytes;
        std::string why;
        if (instance.getState(bytes) != kResultOk || !isWellFormedState(bytes, why))
            note("the state saved at the end: " + why);
        // Ids 2 to 16 must hold normalized values from 0 to 1; the negated test also catches NaN.
        for (ParamID id = 2; id < 17; ++id) {
            const ParamValue n = instance.controller->getParamNormalized(id);
            if (!(n >= 0.0 && n <= 1.0))
                note("controller value of id " + std::to_string(id));
        }
    }
private:
    // Any result outside allowed is a finding that names the call and the number it returned.
    void expectOneOf(tresult r, std::initializer_list<tresult> allowed, const char* call) {
        for (tresult a : allowed)
            if (r == a)
                return;
        note(std::string(call) + " answered " + std::to_string(r));
    }

    void step(Vst3Instance& v) {
        Random& r = fRandom;
        // Draws 0 to 8 pick the setup, lifecycle, bus, state and parameter cases; draws 9 to 13
        // process, so about 5 in 14 ops are blocks.
        switch (r.below(14)) {
        case 0: {
            const int32 sizes[] = {64, 512, 1024, 4096, 1, 0, -1};
            const double rates[] = {48000.0, 44100.0, 192000.0, 0.0, -8000.0, kNaND, kInfD};
            // Three of the five entries ask for 32-bit samples and one for 64-bit; 7 matches
            // neither.
            const int32 sampleSizes[] = {kSample32, kSample32, kSample32, kSample64, 7};
            // The fields in order are process mode 0 to 2, sample size, maximum block and rate.
            ProcessSetup setup{static_cast<int32>(r.below(3)), r.pick(sampleSizes), r.pick(sizes), r.pick(rates)};
            const tresult result = v.processor->setupProcessing(setup);
            expectOneOf(result, {kResultOk, kInvalidArgument}, "setupProcessing");
            // fMaxBlock follows only accepted setups. An accepted maximum of zero or less is kept
            // as 0, which makes the choices 0, 1 and 3 in place of max, max + 1 and 2 * max + 3.
            if (result == kResultOk)
                fMaxBlock = setup.maxSamplesPerBlock > 0 ? static_cast<uint32_t>(setup.maxSamplesPerBlock) : 0;
            break;
        }
        case 1:
            expectOneOf(v.component->setActive(r.below(2)), {kResultOk}, "setActive");
            break;
        case 2:
            expectOneOf(v.processor->setProcessing(r.below(2)), {kResultOk}, "setProcessing");
            break;
        case 3:
            // Media type and bus index run from -1 to 1 and direction from 0 to 2, so out-of-range
            // values are tried on each argument.
            expectOneOf(v.component->activateBus(static_cast<int32>(r.below(3)) - 1, static_cast<int32>(r.below(3)),
                                                 static_cast<int32>(r.below(3)) - 1, r.below(2)),
                        {kResultOk, kInvalidArgument}, "activateBus");
            break;
        case 4: {
            // About 7 in 10 arrangements are stereo. Otherwise the input side gets a random bit
            // mask and the output side gets 0, which is no speakers.
            SpeakerArrangement arrangements[2] = {r.chance(70) ? kStereo : r.next(), r.chance(70) ? kStereo : 0};
            expectOneOf(v.processor->setBusArrangements(arrangements, static_cast<int32>(r.below(3)),
                                                        arrangements + 1, static_cast<int32>(r.below(3))),
                        {kResultTrue, kResultFalse}, "setBusArrangements");
            break;
        }
        case 5: {
            ScriptedStream s = randomState();
            // Half the state reads go through setState and half through setComponentState. A
            // corrupted stream may be refused with kInternalError but with nothing else.
            expectOneOf(r.chance(50) ? v.setState(s) : v.setComponentState(s), {kResultOk, kInternalError},
                        "a state read");
            break;
        }
        case 6: {
            std::vector<uint8_t> bytes;
            expectOneOf(v.getState(bytes), {kResultOk}, "getState");
            break;
        }
        case 7: {
            // Mixes ids inside the 2 to 16 range read back at the end with ids outside it.
            const ParamID ids[] = {0, 1, 2, 3, 5, 12, 13, 16, 17, 0x7FFFFFFF};
            const double values[] = {0.0, 0.25, 0.6, 1.0, -0.5, 1.5, kNaND, kInfD, 5e-324};
            expectOneOf(v.controller->setParamNormalized(r.pick(ids), r.pick(values)), {kResultOk, kInvalidArgument},
                        "setParamNormalized");
            break;
        }
        case 8:
            if (r.chance(50))
                expectOneOf(v.component->terminate(), {kResultOk}, "terminate");
            else
                expectOneOf(v.component->initialize(v.host.unknown()), {kResultOk, kResultFalse}, "initialize");
            break;
        default:
            process(v);
            break;
        }
    }

    void fillChanges(ParameterChanges& changes, uint32_t frames) {
        Random& r = fRandom;
        static const ParamID ids[] = {2, 3, 4, 5, 10, 11, 12, 13, 16, 0, 1, 17, 1000, 0xFFFFFFFFu};
        static const double values[] = {0.0, 1.0, 0.5, 0.25, -1.0, 2.0, kNaND, kInfD, -kInfD, 1e-300};
        // Up to seven queues of up to four points each. The same id can get several queues, and
        // offsets fall before, at and far past the block.
        const uint32_t queues = r.below(8);
        for (uint32_t q = 0; q < queues; ++q) {
            const ParamID id = r.pick(ids);
            const uint32_t points = r.below(5);
            // With frames 0 the offsets are 0, -5, -1, 0 and 1000000.
            const int32 offsets[] = {0, -5, static_cast<int32>(frames) - 1, static_cast<int32>(frames), 1000000};
            for (uint32_t p = 0; p < points; ++p)
                changes.add(id, r.pick(offsets), r.pick(values));
        }
    }

    void process(Vst3Instance& v) {
        Random& r = fRandom;
        fPool.fill(r);
        const int32 max = static_cast<int32>(fMaxBlock);
        // With fMaxBlock at 1024 the choices are 0, 1, 2, 31, 1024, 1025, 2051, 4100 and -1. Only
        // a maximum over 2098 makes 2 * max + 3 exceed the buffers.
        const int32 frameChoices[] = {0, 1, 2, 31, max, max + 1, 2 * max + 3, 4100, -1};
        int32 frames = r.pick(frameChoices);
        if (frames > static_cast<int32>(kBufferFrames))
            frames = static_cast<int32>(kBufferFrames);

        Layout layout(r, fPool);
        AudioBusBuffers ins[2] = {}, outs[2] = {};
        for (uint32_t b = 0; b < 2; ++b) {
            ins[b].numChannels = layout.channels(true, b);
            outs[b].numChannels = layout.channels(false, b);
            ins[b].channelBuffers32 = layout.data(true, b);
            outs[b].channelBuffers32 = layout.data(false, b);
        }
        ParameterChanges inChanges, outChanges;
        // A negative length is passed as 0, so the offsets are then built for an empty block.
        fillChanges(inChanges, frames > 0 ? static_cast<uint32_t>(frames) : 0);
        OverCountedChanges overCounted(inChanges);
        // Each side draws 0 to 9: 0 gives no list, 1 the over-counted wrapper, and 2 to 9 the real
        // list. So about 8 in 10 blocks get a plain list on each side.
        const uint32_t inKind = r.below(10), outKind = r.below(10);
        // The output side's wrapper also wraps the input changes. Any output written there is
        // refused, while its counts and queues come from the input side.
        IParameterChanges* const choices[2][3] = {{nullptr, &overCounted, &inChanges},
                                                  {nullptr, &overCounted, &outChanges}};
        ProcessData data{};
        data.processMode = static_cast<int32>(r.below(3));
        // A broken layout asks for 64-bit samples or the undefined size 9 while still handing over
        // 32-bit buffers.
        data.symbolicSampleSize = !layout.wrongSampleSize ? kSample32 : r.chance(50) ? kSample64 : 9;
        data.numSamples = frames;
        data.numInputs = layout.inBuses;
        data.numOutputs = layout.outBuses;
        data.inputs = layout.inArray ? ins : nullptr;
        data.outputs = layout.outArray ? outs : nullptr;
        data.inputParameterChanges = choices[0][inKind < 2 ? inKind : 2];
        data.outputParameterChanges = choices[1][outKind < 2 ? outKind : 2];

        tresult result = kInternalError;
        counted([&] { result = v.processor->process(data); });
        expectOneOf(result, {kResultOk, kInvalidArgument}, "process");
        // Only an accepted block with frames and an output array is checked for finite output.
        if (result == kResultOk && frames > 0 && data.numOutputs > 0 && data.outputs != nullptr)
            ranBlock(outs[0].channelBuffers32, outs[0].numChannels, static_cast<uint32_t>(frames));
    }

    uint32_t fMaxBlock = 1024;
};

// Runs every sequence with a fresh abuser and instance, then judges the module once: any finding,
// or any allocation inside a counted call, fails the test.
template <typename Abuse>
void runSequences(const char* module) {
    Findings findings;
    size_t allocations = 0;
    int blocks = 0;
    for (int s = 0; s < kSequences; ++s) {
        // Each abuser owns its own buffers and randomness; only findings is shared across
        // sequences.
        Abuse abuse(s, findings);
        abuse.run();
        allocations += abuse.allocations();
        blocks += abuse.blocksRun();
    }
    EXPECT_TRUE(findings.text.empty()) << module << ":\n" << findings.text;
    EXPECT_EQ(allocations, 0u) << module << ": processing allocated";
    std::printf("%s: %d sequences of %d calls, %d blocks processed\n", module, kSequences, kOpsPerSequence, blocks);
}

TEST(HostAbuse, ClapModuleSurvivesRandomHostsWithDefinedResults) { runSequences<ClapAbuse>("CLAP"); }

TEST(HostAbuse, Vst3ModuleSurvivesRandomHostsWithDefinedResults) { runSequences<Vst3Abuse>("VST3"); }

// Twin instances get the same blocks, one with separate buffers and one in place. Index 0 of each
// pair is CLAP and index 1 is VST3.
TEST(HostAbuse, InPlaceBlocksSoundAsSeparateBuffersInBothModules) {
    ClapInstance clapApart, clapInPlace;
    Vst3Instance vst3Apart, vst3InPlace;
    ASSERT_TRUE(clapApart.start(48000.0, StereoBlock::kFrames) && clapInPlace.start(48000.0, StereoBlock::kFrames));
    ASSERT_TRUE(vst3Apart.start(StereoBlock::kFrames, 48000.0) && vst3InPlace.start(StereoBlock::kFrames, 48000.0));
    for (int b = 0; b < 20; ++b) {
        StereoBlock apart[2], inPlace[2];
        ASSERT_EQ(clapApart.process(apart[0]), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(clapInPlace.process(inPlace[0], true), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(vst3Apart.process(apart[1]), kResultOk);
        ASSERT_EQ(vst3InPlace.process(inPlace[1], true), kResultOk);
        for (int m = 0; m < 2; ++m) {
            // memcmp demands bit-identical output, so even a difference in the sign of a zero or
            // in a NaN's bits counts.
            EXPECT_EQ(0, std::memcmp(apart[m].outL, inPlace[m].outL, sizeof(apart[m].outL))) << "module " << m;
            EXPECT_EQ(0, std::memcmp(apart[m].outR, inPlace[m].outR, sizeof(apart[m].outR))) << "module " << m;
        }
    }
}

TEST(HostAbuse, TheCounterSeesTheModulesAllocations) {
    // Making instances allocates inside each module: a counter that missed
    // it would make the zero counts above mean nothing.
    testsupport::armAllocationCounter();
    { ClapInstance clap; }
    EXPECT_GT(testsupport::disarmAllocationCounter(), 0u) << "CLAP";
    testsupport::armAllocationCounter();
    { Vst3Instance vst3; }
    EXPECT_GT(testsupport::disarmAllocationCounter(), 0u) << "VST3";
}

// Both modules' allocations reach the counter, wherever they come from.
const bool kWatching = [] {
    testsupport::watchModuleAllocations(robust::clapModuleHandle());
    testsupport::watchModuleAllocations(robust::vst3ModuleHandle());
    return true;
}();

}  // namespace
