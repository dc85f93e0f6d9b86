// Both modules with a processing thread running blocks while the main
// thread makes the calls hosts make meanwhile: state saves and loads,
// value queries and texts, and in the VST3 module the controller's edits,
// program changes and component states. Whatever the interleaving, every
// block must come out finite and every saved state well-formed; built with
// ThreadSanitizer, the test also shows that nothing is shared unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ModuleDrivers.hpp"
#include "StateBytes.hpp"

using namespace robust;
using namespace vst3;

namespace {

constexpr int kMainThreadRounds = 2000;

// Runs blocks on a thread of its own until stopped; counts the bad ones.
class ProcessingThread {
public:
    template <typename Block>
    explicit ProcessingThread(Block block)
        : fThread([this, block]() mutable {
              while (!fStop.load(std::memory_order_acquire)) {
                  if (!block())
                      fBadBlocks.fetch_add(1, std::memory_order_relaxed);
                  fBlocks.fetch_add(1, std::memory_order_relaxed);
              }
          }) {}
    ~ProcessingThread() { stop(); }
    void stop() {
        fStop.store(true, std::memory_order_release);
        if (fThread.joinable())
            fThread.join();
    }
    int badBlocks() const { return fBadBlocks.load(); }
    int blocks() const { return fBlocks.load(); }

private:
    std::atomic<bool> fStop{false};
    std::atomic<int> fBadBlocks{0};
    std::atomic<int> fBlocks{0};
    std::thread fThread;
};

std::vector<uint8_t> stateWith(const char* program, const char* low, const char* mix) {
    return testsupport::stateOf(
        {"__dpf_program__", program, "__dpf_parameters_begin__", "low", low, "mix", mix, "__dpf_parameters_end__"});
}

// Three states (program, low, mix) that the main thread loads in turn, in
// reads of varied sizes.
class StateRotation {
public:
    explicit StateRotation(const char* const (&values)[3][3]) {
        for (int i = 0; i < 3; ++i)
            fStates[i].bytes = stateWith(values[i][0], values[i][1], values[i][2]);
    }
    ScriptedStream& next(int round) {
        ScriptedStream& s = fStates[round % 3];
        s.rewind();
        s.chunkSeed = static_cast<uint32_t>(round % 5);
        s.maxChunk = 16;
        return s;
    }

private:
    ScriptedStream fStates[3];
};

// Rounds of main-thread calls (each answering whether the state it saved was
// well-formed) beside a processing thread (each block answering whether it
// ran and came out finite).
template <typename Block, typename Round>
void runBesideProcessing(Block block, Round round) {
    int badStates = 0;
    ProcessingThread audio(block);
    for (int i = 0; i < kMainThreadRounds; ++i)
        if (!round(i))
            ++badStates;
    audio.stop();
    EXPECT_EQ(audio.badBlocks(), 0) << "of " << audio.blocks();
    EXPECT_EQ(badStates, 0);
    std::printf("%d blocks beside %d rounds of main-thread calls\n", audio.blocks(), kMainThreadRounds);
}

TEST(Concurrency, ClapMainThreadCallsWhileProcessing) {
    ClapInstance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.start(48000.0, StereoBlock::kFrames));
    StateRotation states({{"2", "80", "50"}, {"4", "nan", "1e39"}, {"0", "35", "100"}});
    runBesideProcessing(
        [&instance] {
            StereoBlock block;
            return instance.process(block) == CLAP_PROCESS_CONTINUE && block.outputIsFinite();
        },
        [&](int round) {
            instance.load(states.next(round));
            double value = 0.0;
            char text[64];
            for (clap_id id = 0; id < 14; ++id) {
                instance.params->get_value(instance.plugin, id, &value);
                instance.params->value_to_text(instance.plugin, id, value, text, sizeof(text));
            }
            std::vector<uint8_t> saved;
            std::string why;
            return instance.save(saved) && isWellFormedState(saved, why);
        });
}

TEST(Concurrency, Vst3MainThreadCallsWhileProcessing) {
    Vst3Instance instance;
    ASSERT_TRUE(instance.ok());
    ASSERT_TRUE(instance.start(static_cast<int32>(StereoBlock::kFrames), 48000.0));
    StateRotation states({{"1", "80", "50"}, {"9", "-inf", "nan"}, {"0", "35", "100"}});
    runBesideProcessing(
        [&instance] {
            StereoBlock block;
            return instance.process(block) == kResultOk && block.outputIsFinite();
        },
        [&](int round) {
            ScriptedStream& s = states.next(round);
            instance.setState(s);
            s.rewind();
            instance.setComponentState(s);
            instance.controller->setParamNormalized(2, (round % 5) / 4.0);
            instance.controller->setParamNormalized(3 + static_cast<ParamID>(round % 10), 0.3);
            for (ParamID id = 2; id < 17; ++id)
                instance.controller->getParamNormalized(id);
            std::vector<uint8_t> saved;
            std::string why;
            return instance.getState(saved) == kResultOk && isWellFormedState(saved, why);
        });
}

}  // namespace
