// Blocks of 256 frames at 48 kHz through the plug-in's run, at the default
// settings: a synthesised beat (also at 44.1 kHz, beside plughost's render
// in scripts/bench-render.sh), and silence after a loud passage (where the
// decaying states would fall into denormals without flush-to-zero).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "QuorbelPlugin.hpp"
#include "ScopedDenormals.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;

struct Bench : DISTRHO::QuorbelPlugin {
    using QuorbelPlugin::activate;
    using QuorbelPlugin::fEngine;
    using QuorbelPlugin::run;
    using QuorbelPlugin::sampleRateChanged;
};

// Four seconds of a beat at 96 BPM: kick, snare with noise, hats, a bass line.
struct Beat {
    std::vector<float> l, r;
};

Beat makeBeat(double seconds, float level, double rate = kRate) {
    const size_t n = static_cast<size_t>(seconds * rate);
    Beat b{std::vector<float>(n), std::vector<float>(n)};
    uint32_t seed = 0x1234567u;
    auto noise = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(static_cast<int32_t>(seed)) / 2147483648.0;
    };
    const double twoPi = 6.283185307179586;
    const double beat = 60.0 / 96.0;
    const double bassNotes[4] = {41.2, 41.2, 49.0, 36.7};
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double inBar = std::fmod(t, 4.0 * beat);
        const double inBeat = std::fmod(t, beat);
        const double inHalf = std::fmod(t, beat * 0.5);
        const double kickPhase = twoPi * (50.0 * inBeat + 60.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0);
        const double kick = std::exp(-inBeat * 9.0) * std::sin(kickPhase);
        const bool snareBeat = static_cast<int>(inBar / beat) % 2 == 1;
        const double snareEnv = snareBeat ? std::exp(-inBeat * 22.0) : 0.0;
        const double nz = noise();
        const double snare = snareEnv * (0.5 * std::sin(twoPi * 190.0 * inBeat) + 0.6 * nz);
        const double hat = std::exp(-inHalf * 90.0) * noise() * 0.35;
        const double bassF = bassNotes[static_cast<int>(inBar / beat) % 4];
        const double bass = 0.45 * std::tanh(2.0 * std::sin(twoPi * bassF * t));
        const double mono = 0.7 * kick + 0.5 * snare + 0.8 * bass;
        b.l[i] = level * static_cast<float>(mono + hat);
        b.r[i] = level * static_cast<float>(mono - 0.6 * hat + 0.1 * snare);
    }
    return b;
}

void setCounters(benchmark::State& state, double rate = kRate) {
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    // Seconds of processing time per second of audio, inverted.
    state.counters["x_realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// kFourLanes runs the chain's steps without state on four lanes even where
// the processor has eight, as both builds do on a processor without AVX2
// (each picks the width when it runs).
template <bool kFourLanes, int kBeatRate = static_cast<int>(kRate)>
void BM_BeatDefaults(benchmark::State& state) {
    static const Beat beat = makeBeat(4.0, 0.7f, kBeatRate);
    Bench plugin;
    if (kFourLanes)
        plugin.fEngine.fWideLanes = false;
    plugin.sampleRateChanged(kBeatRate);
    plugin.activate();
    std::vector<float> outL(kBlock), outR(kBlock);
    const size_t blocks = beat.l.size() / kBlock;
    size_t b = 0;
    for (auto _ : state) {
        DISTRHO::ScopedDenormals guard;
        const float* ins[2] = {&beat.l[b * kBlock], &beat.r[b * kBlock]};
        float* outs[2] = {outL.data(), outR.data()};
        plugin.run(ins, outs, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        b = (b + 1) % blocks;
    }
    setCounters(state, kBeatRate);
}

// Silence after a loud passage. The passage is played again every few
// seconds of silence, so the run keeps measuring decaying tails.
template <bool kGuard>
void BM_SilenceAfterLoud(benchmark::State& state) {
    static const Beat loud = makeBeat(1.0, 1.5f);
    Bench plugin;
    plugin.sampleRateChanged(kRate);
    plugin.activate();
    const std::vector<float> zeros(kBlock, 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);
    const size_t loudBlocks = loud.l.size() / kBlock;
    const size_t silentBlocks = static_cast<size_t>(8.0 * kRate) / kBlock;

    auto playLoud = [&]() {
        for (size_t b = 0; b < loudBlocks; ++b) {
            DISTRHO::ScopedDenormals guard;
            const float* ins[2] = {&loud.l[b * kBlock], &loud.r[b * kBlock]};
            float* outs[2] = {outL.data(), outR.data()};
            plugin.run(ins, outs, kBlock);
        }
    };
    playLoud();

    size_t silent = 0;
    for (auto _ : state) {
        {
            const float* ins[2] = {zeros.data(), zeros.data()};
            float* outs[2] = {outL.data(), outR.data()};
            if (kGuard) {
                DISTRHO::ScopedDenormals guard;
                plugin.run(ins, outs, kBlock);
            } else {
                plugin.run(ins, outs, kBlock);
            }
            benchmark::DoNotOptimize(outL.data());
            benchmark::ClobberMemory();
        }
        if (++silent == silentBlocks) {
            state.PauseTiming();
            playLoud();
            silent = 0;
            state.ResumeTiming();
        }
    }
    setCounters(state);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_BeatDefaults, false)->Name("BM_BeatDefaults");
BENCHMARK_TEMPLATE(BM_BeatDefaults, true)->Name("BM_BeatDefaults_FourLanes");
BENCHMARK_TEMPLATE(BM_BeatDefaults, false, 44100)->Name("BM_BeatDefaults_44k1");
BENCHMARK_TEMPLATE(BM_SilenceAfterLoud, true)->Name("BM_SilenceAfterLoud_FlushToZero");
BENCHMARK_TEMPLATE(BM_SilenceAfterLoud, false)->Name("BM_SilenceAfterLoud_NoGuard");

BENCHMARK_MAIN();
