// The saved state, written and read by the kit core with the real plug-in.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CommaLocale.hpp"
#include "PluginInstance.hpp"
#include "State.hpp"

using namespace DISTRHO;

namespace {

// Each string is written followed by a NUL, so an empty string adds one lone NUL. For example,
// z({"low", "80"}) is the 7 bytes "low\0" "80\0".
std::string z(const std::vector<std::string>& strings) {
    std::string out;
    for (const auto& s : strings) {
        out += s;
        out += '\0';
    }
    return out;
}

// The terminator entry. The reader finishes at it and reads nothing after it, as the last case of
// StreamEndsAndErrors checks.
const std::string kEnd = std::string("\xFE") + '\0';

// The program entry comes first and takes 18 bytes. It is followed by the ten inputs in index
// order (input 0 through bypass 9) with their default values. With kEnd the total is 164 bytes.
std::string defaultState() {
    return z({"__dpf_program__", "0", "__dpf_parameters_begin__", "input", "0", "improve", "45", "low", "35", "punch",
              "25", "clean", "35", "definition", "0", "character", "15", "mix", "100", "output", "0", "bypass", "0",
              "__dpf_parameters_end__"}) +
           kEnd;
}

// A host stream that hands out at most `chunk` bytes a read.
struct ChunkedStream {
    // The default chunk of 511 matches the largest request the reader may make, which
    // ChunkBoundariesDoNotMatter checks.
    explicit ChunkedStream(std::string b, size_t c = 511) : bytes(std::move(b)), chunk(c) {}

    std::string bytes;
    size_t chunk;
    size_t pos = 0;
    // The default of -1 never matches, because reads starts at 0 and only grows.
    int failAtRead = -1;  // the read (0-based) that reports an error
    int reads = 0;
    // This records every request's size, including the request that fails.
    std::vector<uint32_t> asked;

    // A failing read returns -1 and does not move pos. Otherwise a read hands out the smallest of
    // chunk, max and what is left. Once everything is handed out it returns 0, so a 164-byte state
    // with chunk 511 takes two reads: one of 164 bytes and one of 0.
    int64_t operator()(void* buffer, uint32_t max) {
        asked.push_back(max);
        if (reads++ == failAtRead)
            return -1;
        size_t n = std::min<size_t>({chunk, static_cast<size_t>(max), bytes.size() - pos});
        std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        return static_cast<int64_t>(n);
    }
};

// This keeps each program number the reader reports, so a test can count the reports and see their
// values.
struct Listener : StateReadListener {
    std::vector<uint32> programs;
    void programEntryRead(uint32 program) override { programs.push_back(program); }
};

// Each call uses the default policy and no listener unless a test passes its own.
StateReadResult read(PluginInstance& instance, ChunkedStream& stream, const StateReadPolicy& policy = {},
                     StateReadListener* listener = nullptr) {
    return readState(instance, stream, policy, listener);
}

// Only indices 0 to 9, the ten inputs the saved state names, are collected. Index 10 is left out.
std::vector<float> inputs(const PluginInstance& instance) {
    std::vector<float> v;
    for (uint32 i = 0; i < 10; ++i)
        v.push_back(instance.getParameterValue(i));
    return v;
}

// These are the values program 2 loads, in index order. The reader tests expect them wherever a
// state selects program 2.
const std::vector<float> kProgram2 = {0, 50, 25, 55, 25, 0, 15, 100, 0, 0};

}  // namespace

TEST(StateWriter, DefaultObjectWritesThe164Bytes) {
    PluginInstance instance;
    const std::string bytes = buildStateBytes(instance);
    // A default instance must write exactly defaultState(), byte for byte.
    EXPECT_EQ(bytes.size(), 164u);
    EXPECT_EQ(bytes, defaultState());
}

TEST(StateWriter, ValuesUseTwelveSignificantDigitsWithAPointInAnyLocale) {
    PluginInstance instance;
    instance.setParameterValue(7, 33.3f);
    instance.setParameterValue(0, -0.125f);
    std::string bytes, after;
    bool haveComma;
    {
        // This switches to an installed decimal-comma locale if there is one. active() tells
        // whether it did.
        const testsupport::CommaLocale comma;
        haveComma = comma.active();
        bytes = buildStateBytes(instance);
        // The locale is read right after writing. It must still be the comma locale, which shows
        // that the writer did not switch the process locale and leave it switched.
        after = std::setlocale(LC_ALL, nullptr);
        if (haveComma) {
            EXPECT_EQ(after, std::setlocale(LC_ALL, comma.name().c_str()))
                << "the writer must leave the process locale alone";
        }
    }
    // 33.3f is stored as the float 33.299999237…, which gives "33.2999992371" at twelve
    // significant digits. A comma in place of the point would make this search fail.
    EXPECT_NE(bytes.find(z({"mix", "33.2999992371"})), std::string::npos);
    EXPECT_NE(bytes.find(z({"input", "-0.125"})), std::string::npos);
    // The skip comes after the checks, so a machine without a comma locale still checks the
    // C-locale output but reports the test as skipped.
    if (!haveComma)
        GTEST_SKIP() << "no decimal-comma locale is installed; checked under the C locale only";
}

TEST(StateWriter, WriteLoopStopsAtTheFirstRefusedWrite) {
    const std::string bytes(164, 'x');
    std::vector<size_t> sizes;
    // The first writer accepts at most 100 bytes per call. The loop therefore asks for 164 bytes,
    // gets 100, and then asks for the remaining 64.
    EXPECT_TRUE(writeStateBytes(bytes, [&](const char*, uint64_t n) -> int64_t {
        sizes.push_back(n);
        return n > 100 ? 100 : static_cast<int64_t>(n);
    }));
    EXPECT_EQ(sizes, (std::vector<size_t>{164, 64}));
    int calls = 0;
    // After accepting 10 bytes, the writer accepts 0. That zero must end the loop with failure
    // after two calls, rather than retrying forever.
    EXPECT_FALSE(writeStateBytes(bytes, [&](const char*, uint64_t) -> int64_t { return ++calls == 1 ? 10 : 0; }));
    EXPECT_EQ(calls, 2);
}

// Twelve significant digits are more than the nine a float needs to round-trip. Comparing with
// memcmp checks bit equality, not just numeric equality.
TEST(StateRoundTrip, RestoringIntoAFreshObjectGivesBitEqualValues) {
    const float values[10] = {-17.123457f, 0.1f, 99.99999f, 1e-6f, 33.3f, 66.66667f, 12.345678f, 0.5f, -23.99f, 1.0f};
    PluginInstance source;
    for (uint32 i = 0; i < 10; ++i)
        source.setParameterValue(i, values[i]);
    ChunkedStream stream{buildStateBytes(source)};
    PluginInstance target;
    const StateReadResult r = read(target, stream);
    EXPECT_EQ(r.outcome, StateReadOutcome::Complete);
    for (uint32 i = 0; i < 10; ++i) {
        const float a = source.getParameterValue(i), b = target.getParameterValue(i);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "parameter " << i;
    }
}

TEST(StateReader, ChunkBoundariesDoNotMatter) {
    // A custom-state section makes the state longer than one 511-byte read.
    const std::string longValue(700, 'q');
    // The 700-byte custom value crosses a 511-byte read. The program entry comes first, so the two
    // pairs must override program 2's values for low and mix.
    const std::string state = z({"__dpf_program__", "2", "__dpf_state_begin__", "k", longValue, "__dpf_state_end__",
                                 "__dpf_parameters_begin__", "low", "80", "mix", "12.5", "__dpf_parameters_end__"}) +
                              kEnd;
    // A chunk of 1 splits every string at every byte. A chunk of 4096 exceeds the reader's
    // request, so the request size sets how much each read delivers.
    for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(17), size_t(163), size_t(511), size_t(4096)}) {
        PluginInstance instance;
        ChunkedStream stream{state, chunk};
        const StateReadResult r = read(instance, stream);
        EXPECT_EQ(r.outcome, StateReadOutcome::Complete) << chunk;
        std::vector<float> expected = kProgram2;
        expected[2] = 80.0f;
        expected[7] = 12.5f;
        EXPECT_EQ(inputs(instance), expected) << chunk;
        EXPECT_EQ(instance.getCurrentProgram(), 2u);
        // Whatever the chunk, the reader must never ask for more than 511 bytes in one read.
        for (uint32_t asked : stream.asked)
            EXPECT_LE(asked, 511u);
    }
}

TEST(StateReader, ProgramEntries) {
    // Before the read: current program 7, punch moved to 99, low at its default.
    struct Case {
        const char* program;
        uint32 current;   // current program afterwards
        float punch;      // what the program entry left of punch
        bool reported;    // the listener hears of the entry
    } cases[] = {
        {"2", 2, 55.0f, true},   // loads program 2
        {"9", 9, 99.0f, true},   // no such program: nothing loads
        {"x", 0, 25.0f, true},   // not a number reads as 0: program 0 loads
        {"-1", 7, 99.0f, false}, // negative: nothing at all
    };
    for (const auto& c : cases) {
        PluginInstance instance;
        // Program 7 and punch at 99 are set beforehand. They show whether a program was loaded:
        // loading one replaces punch, and a negative entry must leave both untouched.
        instance.setCurrentProgram(7);
        instance.setParameterValue(3, 99.0f);
        Listener listener;
        ChunkedStream stream{z({"__dpf_program__", c.program, "__dpf_parameters_begin__", "low", "80",
                                "__dpf_parameters_end__"}) +
                             kEnd};
        // Every case still completes. A bad program number is not a format error.
        EXPECT_EQ(read(instance, stream, {}, &listener).outcome, StateReadOutcome::Complete) << c.program;
        EXPECT_EQ(instance.getCurrentProgram(), c.current) << c.program;
        // The low pair comes after the program entry, so it wins in every case.
        EXPECT_EQ(instance.getParameterValue(2), 80.0f) << c.program;  // the pair overrides the program
        EXPECT_EQ(instance.getParameterValue(3), c.punch) << c.program;
        EXPECT_EQ(listener.programs.size(), c.reported ? 1u : 0u) << c.program;
    }
}

// Program 9 does not exist, yet the reader keeps the number. The next save's first 18 bytes are
// "__dpf_program__\0" (16 bytes) followed by "9\0" (2 bytes).
TEST(StateReader, ProgramNumberIsWhatTheNextSaveWrites) {
    PluginInstance instance;
    ChunkedStream stream{z({"__dpf_program__", "9", "__dpf_parameters_begin__", "__dpf_parameters_end__"}) + kEnd};
    ASSERT_EQ(read(instance, stream).outcome, StateReadOutcome::Complete);
    EXPECT_EQ(buildStateBytes(instance).substr(0, 18), z({"__dpf_program__", "9"}));
}

// A state with no program entry must not reset the current program, for example to 0. It only
// applies its pairs.
TEST(StateReader, WithoutProgramEntryTheCurrentProgramStays) {
    PluginInstance instance;
    instance.setCurrentProgram(3);
    ChunkedStream stream{z({"__dpf_parameters_begin__", "punch", "70", "__dpf_parameters_end__"}) + kEnd};
    ASSERT_EQ(read(instance, stream).outcome, StateReadOutcome::Complete);
    EXPECT_EQ(instance.getCurrentProgram(), 3u);
    EXPECT_EQ(instance.getParameterValue(3), 70.0f);
}

TEST(StateReader, PairsThatNameNoInputAreIgnored) {
    PluginInstance instance;
    // Names are matched exactly: "Low" differs in case, the empty key names nothing, and "in_peak"
    // is not one of the saved inputs. None of them stops the read, and only "low" is applied.
    ChunkedStream stream{z({"__dpf_parameters_begin__", "in_peak", "5", "nonsense", "3", "", "4", "Low", "1", "low",
                            "60", "__dpf_parameters_end__", "mix", "1"}) +
                         kEnd};
    ASSERT_EQ(read(instance, stream).outcome, StateReadOutcome::Complete);
    // Index 10 keeps -90 even though the state has an "in_peak" pair.
    EXPECT_EQ(instance.getParameterValue(10), -90.0f);
    EXPECT_EQ(instance.getParameterValue(2), 60.0f);
    EXPECT_EQ(instance.getParameterValue(7), 100.0f);  // after the section: ignored
}

// With the policy {true, true} used here, each applied pair sets a mark for both the host and the
// editor.
TEST(StateReader, ValuesAreClampedByThePluginButCachedAsRead) {
    PluginInstance instance;
    ChunkedStream stream{z({"__dpf_parameters_begin__", "input", "25", "output", "loud", "mix", "12.5", "punch",
                            "40abc", "__dpf_parameters_end__"}) +
                         kEnd};
    StateReadResult r;
    {
        const testsupport::CommaLocale comma;  // a decimal comma must not change the reading
        r = read(instance, stream, {true, true});
    }
    ASSERT_EQ(r.outcome, StateReadOutcome::Complete);
    // The plug-in holds input at 18 after clamping the 25 that was read, while the cache keeps 25
    // as read.
    EXPECT_EQ(instance.getParameterValue(0), 18.0f);
    EXPECT_EQ(instance.getCachedValue(0), 25.0f);
    // The text "loud" reads as 0, and "40abc" reads as the 40 it starts with. Both are still
    // applied and marked.
    EXPECT_EQ(instance.getParameterValue(8), 0.0f);
    EXPECT_EQ(instance.getParameterValue(7), 12.5f);
    EXPECT_EQ(instance.getParameterValue(3), 40.0f);
    // The marks are exactly the four applied indices: input 0, punch 3, mix 7 and output 8.
    const uint64 marked = (1u << 0) | (1u << 3) | (1u << 7) | (1u << 8);
    EXPECT_EQ(instance.takeHostMarks(), marked);
    EXPECT_EQ(instance.takeEditorMarks(), marked);
}

// Each case loads program 2 and then meets a marker where it may not stand. The outcome is
// FormatError, but nothing is rolled back: program 2's punch of 55 stays.
TEST(StateReader, MisplacedMarkersFailAndKeepWhatWasApplied) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"second program entry",
         z({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__",
            "__dpf_program__", "3"}) + kEnd},
        {"program inside the parameters",
         z({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_program__", "3"}) + kEnd},
        {"end before begin", z({"__dpf_program__", "2", "low", "80", "__dpf_parameters_end__"}) + kEnd},
        {"second parameter section",
         z({"__dpf_program__", "2", "__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__",
            "__dpf_parameters_begin__"}) + kEnd},
        {"state end outside custom state", z({"__dpf_program__", "2", "__dpf_state_end__"}) + kEnd},
    };
    for (const auto& c : cases) {
        PluginInstance instance;
        // A 5-byte chunk makes the bad marker arrive over several reads.
        ChunkedStream stream{c.bytes, 5};
        EXPECT_EQ(read(instance, stream).outcome, StateReadOutcome::FormatError) << c.name;
        EXPECT_EQ(instance.getCurrentProgram(), 2u) << c.name;
        EXPECT_EQ(instance.getParameterValue(3), 55.0f) << c.name;  // program 2 stayed loaded
    }
}

TEST(StateReader, StreamEndsAndErrors) {
    {
        PluginInstance instance;  // no terminator: what came before stays applied
        // Without kEnd the stream runs dry. The outcome is StreamEnded, and the low pair already
        // read stays applied.
        ChunkedStream stream{z({"__dpf_parameters_begin__", "low", "80"})};
        const StateReadResult r = read(instance, stream);
        EXPECT_EQ(r.outcome, StateReadOutcome::StreamEnded);
        EXPECT_TRUE(r.deliveredBytes);
        EXPECT_EQ(instance.getParameterValue(2), 80.0f);
    }
    {
        PluginInstance instance;
        // An empty stream also ends the read, but deliveredBytes tells it apart from a stream that
        // gave some bytes.
        ChunkedStream stream{""};
        const StateReadResult r = read(instance, stream);
        EXPECT_EQ(r.outcome, StateReadOutcome::StreamEnded);
        EXPECT_FALSE(r.deliveredBytes);
    }
    {
        PluginInstance instance;
        ChunkedStream stream{defaultState(), 10};
        // With 10-byte reads, the fourth read (index 3) fails partway through the default state.
        stream.failAtRead = 3;
        EXPECT_EQ(read(instance, stream).outcome, StateReadOutcome::ReadError);
    }
    {
        PluginInstance instance;  // nothing after the terminator is read
        // The low 10 pair after kEnd would override 80 if the reader went on reading.
        ChunkedStream stream{z({"__dpf_parameters_begin__", "low", "80", "__dpf_parameters_end__"}) + kEnd +
                             z({"low", "10"})};
        EXPECT_EQ(read(instance, stream).outcome, StateReadOutcome::Complete);
        EXPECT_EQ(instance.getParameterValue(2), 80.0f);
    }
}

TEST(StateReader, CustomStatePairsAreAcceptedAndIgnored) {
    PluginInstance instance;
    // Inside the custom-state section, pairs are skipped whatever their keys.
    // "__dpf_parameters_begin__x" is not a marker because it does not match exactly.
    ChunkedStream stream{z({"__dpf_state_begin__", "low", "5", "__dpf_parameters_begin__x", "1", "__dpf_state_end__",
                            "__dpf_parameters_begin__", "low", "70", "__dpf_parameters_end__"}) +
                         kEnd};
    EXPECT_EQ(read(instance, stream).outcome, StateReadOutcome::Complete);
    EXPECT_EQ(instance.getParameterValue(2), 70.0f);
}

TEST(StateReader, OnlyACompleteStateLeavesItsMarks) {
    // A state that fails or ends early refreshes nobody: the marks it set are
    // taken back, while marks set before it stay.
    const std::string body = z({"__dpf_parameters_begin__", "low", "80", "mix", "50"});
    struct Case {
        const char* name;
        std::string bytes;
        int failAtRead;
        bool marksStay;
    } cases[] = {
        {"complete", body + z({"__dpf_parameters_end__"}) + kEnd, -1, true},
        {"no terminator", body, -1, false},
        {"format error", body + z({"__dpf_program__", "1"}) + kEnd, -1, false},
        {"read error", body + z({"__dpf_parameters_end__"}) + kEnd, 2, false},
    };
    for (const auto& c : cases) {
        PluginInstance instance;
        // Mark 7 is also set by the mix pair. In the failing cases the host mark for 7 must still
        // remain, because it was set before the read.
        instance.markForHost(7);    // from an earlier restore, not yet reported
        instance.markForEditor(0);
        ChunkedStream stream{c.bytes, 20};
        stream.failAtRead = c.failAtRead;
        // The outcome is not checked here. Only the marks and the applied value matter.
        read(instance, stream, {true, true});
        const uint64 earlierHost = uint64(1) << 7, earlierEditor = uint64(1) << 0;
        const uint64 pairs = (uint64(1) << 2) | (uint64(1) << 7);
        EXPECT_EQ(instance.takeHostMarks(), c.marksStay ? earlierHost | pairs : earlierHost) << c.name;
        EXPECT_EQ(instance.takeEditorMarks(), c.marksStay ? earlierEditor | pairs : earlierEditor) << c.name;
        EXPECT_EQ(instance.getParameterValue(2), 80.0f) << c.name;  // what was applied stays applied
    }
}

TEST(StateReader, AKeyOrValueTextBeyondOneMebibyteFailsTheRead) {
    const size_t cap = kStateMaxStringLength;
    // This text is exactly the length limit. It reads as 8 because the spaces after the digit are
    // not part of the number.
    const std::string longest = "8" + std::string(cap - 1, ' ');  // reads as 8
    struct Case {
        const char* name;
        std::string bytes;
        StateReadOutcome outcome;
        float low;
    } cases[] = {
        {"value at the limit",
         z({"__dpf_parameters_begin__", "low", longest, "__dpf_parameters_end__"}) + kEnd,
         StateReadOutcome::Complete, 8.0f},
        {"value one byte longer",
         z({"__dpf_parameters_begin__", "low", longest + " ", "mix", "10", "__dpf_parameters_end__"}) + kEnd,
         StateReadOutcome::FormatError, 35.0f},
        {"key one byte longer",
         z({"__dpf_parameters_begin__", std::string(cap + 1, 'k'), "1", "low", "80"}) + kEnd,
         StateReadOutcome::FormatError, 35.0f},
    };
    for (const auto& c : cases) {
        PluginInstance instance;
        ChunkedStream stream{c.bytes};
        EXPECT_EQ(read(instance, stream).outcome, c.outcome) << c.name;
        EXPECT_EQ(instance.getParameterValue(2), c.low) << c.name;
        EXPECT_EQ(instance.getParameterValue(7), 100.0f) << c.name;  // nothing after the long text
    }

    // A stream without any NUL is given up soon after the limit, not read to its end.
    PluginInstance instance;
    // This counts every byte handed to the reader, to show how far it reads before giving up.
    size_t delivered = 0;
    const StateReadResult r = readState(
        instance,
        [&delivered](unsigned char* buffer, uint32_t max) -> int64_t {
            // Every request is filled completely with 'a', so no NUL ever arrives and the stream
            // never ends.
            std::memset(buffer, 'a', max);
            delivered += max;
            return max;
        },
        StateReadPolicy{}, nullptr);
    EXPECT_EQ(r.outcome, StateReadOutcome::FormatError);
    // The reader may overrun the limit by at most one read before it gives up.
    EXPECT_LE(delivered, cap + kStateReadChunk);
}
