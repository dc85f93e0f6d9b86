// make-demo-loop OUT.wav [seconds] [--rate HZ] [--bits 16|24|32]:
// synthesises an instrumental loop (kick with sub, 808-style bass, snare,
// hats, a chord pad), stereo, at 48 kHz and in 32-bit float unless told
// otherwise (16 and 24 bits are PCM). The same arguments always give the
// same file.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WavFile.hpp"

namespace {

// Every generator reads gRate, so it has to be set from --rate before the first one runs; main
// sets it while parsing, before the buffer is sized.
int gRate = 48000;  // set once from the arguments, before any synthesis
constexpr double kTempo = 120.0;  // beats per minute
// At 120 beats per minute a beat lasts 0.5 s, so a four-beat bar lasts 2 s.
constexpr double kBeat = 60.0 / kTempo;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source (xorshift32).
struct Noise {
    // The fixed seed gives the same sequence on every run, which keeps the file repeatable; a
    // nonzero xorshift state never becomes zero, so the sequence never stalls.
    uint32_t state = 0x12345678u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing the unsigned state by 2^31 and subtracting 1 maps it to roughly -1 to +1.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    // Adds to what is already there, so overlapping hits sum; indices past the end are dropped,
    // which cuts off sounds that start near the end of the file.
    void add(size_t i, double value, double pan) {  // pan -1 left .. +1 right
        if (i >= left.size())
            return;
        // Constant-power pan: pan -1 gives angle 0 (left gain 1, right 0), pan 0 gives π/4 (both
        // about 0.707), and pan +1 gives π/2 (right only).
        const double angle = (pan + 1.0) * kPi / 4.0;
        left[i] += static_cast<float>(value * std::cos(angle));
        right[i] += static_cast<float>(value * std::sin(angle));
    }
};

void kick(Stereo& mix, double start) {
    const size_t first = static_cast<size_t>(start * gRate);
    double phase = 0.0;
    // Each kick lasts 0.6 s, which is 28800 frames at 48 kHz.
    for (size_t n = 0; n < static_cast<size_t>(0.6 * gRate); ++n) {
        const double t = static_cast<double>(n) / gRate;
        // Pitch falls from 155 Hz at t=0 towards 45 Hz; the phase is accumulated rather than
        // computed from t, so the sweep stays continuous.
        const double hz = 45.0 + 110.0 * std::exp(-t * 30.0);
        phase += 2.0 * kPi * hz / gRate;
        const double body = std::sin(phase) * std::exp(-t * 6.0);
        // The click spans 96 frames rather than a fixed time: 2 ms at 48 kHz but longer at lower
        // rates. It ramps linearly from 0.3 down to 0.
        const double click = n < 96 ? (1.0 - static_cast<double>(n) / 96.0) * 0.3 : 0.0;
        mix.add(first + n, 0.8 * body + click, 0.0);
    }
}

void bass808(Stereo& mix, double start, double length, int midi) {
    const size_t first = static_cast<size_t>(start * gRate);
    const double hz = noteHz(midi);
    double phase = 0.0;
    for (size_t n = 0; n < static_cast<size_t>(length * gRate); ++n) {
        const double t = static_cast<double>(n) / gRate;
        // The note starts at 1.5 times its pitch and slides down to it within a few tens of
        // milliseconds.
        const double glide = 1.0 + 0.5 * std::exp(-t * 40.0);
        phase += 2.0 * kPi * hz * glide / gRate;
        // Ramps to zero over the last 1/40 s so the note ends without a click; for example, 10 ms
        // before the end the release factor is 0.4.
        const double release = std::min(1.0, (length - t) * 40.0);
        const double env = std::exp(-t * 1.2) * release;
        // tanh soft-clips the sine, adding harmonics so the low note stays audible.
        mix.add(first + n, 0.55 * std::tanh(1.8 * std::sin(phase)) * env, 0.0);
    }
}

void snare(Stereo& mix, Noise& noise, double start) {
    const size_t first = static_cast<size_t>(start * gRate);
    double low = 0.0;
    for (size_t n = 0; n < static_cast<size_t>(0.25 * gRate); ++n) {
        const double t = static_cast<double>(n) / gRate;
        const double white = noise.next();
        // One-pole low-pass of the noise; subtracting it on the next line leaves the upper part
        // for the rattle.
        low += (white - low) * 0.3;
        const double rattle = (white - low) * std::exp(-t * 18.0);
        const double tone = std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t * 30.0);
        // Pan 0.1 places the snare slightly right of centre.
        mix.add(first + n, 0.35 * rattle + 0.3 * tone, 0.1);
    }
}

void hat(Stereo& mix, Noise& noise, double start, double level, double pan) {
    const size_t first = static_cast<size_t>(start * gRate);
    double previous = 0.0;
    // Each hat lasts 60 ms, and exp(-70t) has fallen to about 0.015 by the end.
    for (size_t n = 0; n < static_cast<size_t>(0.06 * gRate); ++n) {
        const double t = static_cast<double>(n) / gRate;
        const double white = noise.next();
        const double high = white - previous;  // a first difference: mostly highs
        previous = white;
        mix.add(first + n, level * high * std::exp(-t * 70.0), pan);
    }
}

void pad(Stereo& mix, double start, double length, const int (&chord)[3]) {
    const size_t first = static_cast<size_t>(start * gRate);
    const size_t frames = static_cast<size_t>(length * gRate);
    // Each of the three chord voices is played twice: slightly flat (0.997) on the left and
    // slightly sharp (1.003) on the right, so the pair beats and widens the chord.
    for (int voice = 0; voice < 3; ++voice) {
        for (int side = 0; side < 2; ++side) {
            const double hz = noteHz(chord[voice]) * (side == 0 ? 0.997 : 1.003);
            // phase counts cycles in [0,1); offsetting each voice by a quarter cycle keeps their
            // saws from starting together.
            double phase = 0.25 * voice, smooth = 0.0;
            for (size_t n = 0; n < frames; ++n) {
                const double t = static_cast<double>(n) / gRate;
                phase += hz / gRate;
                phase -= std::floor(phase);
                const double saw = 2.0 * phase - 1.0;
                smooth += (saw - smooth) * 0.05;  // a gentle low-pass
                // 0.3 s fade-in and fade-out; for a 2 s bar the envelope stays at 1 from 0.3 s to
                // 1.7 s.
                const double env = std::min(1.0, t / 0.3) * std::min(1.0, (length - t) / 0.3);
                mix.add(first + n, 0.05 * smooth * env, side == 0 ? -0.7 : 0.7);
            }
        }
    }
}

// end == text rejects an empty or digitless argument, and *end rejects trailing text such as
// "44k"; an overflowing strtol result clamps to LONG_MIN or LONG_MAX and then fails the bounds
// check.
bool parseWhole(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// Returns exit status 2 for a bad command line, distinct from 1 for a failed write.
int usage(const char* problem) {
    if (problem != nullptr)
        std::fprintf(stderr, "make-demo-loop: %s\n", problem);
    std::fprintf(stderr, "usage: make-demo-loop OUT.wav [seconds] [--rate HZ] [--bits 16|24|32]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const char*> positional;
    plughost::WavEncoding encoding = plughost::WavEncoding::Float32;
    // Options may appear anywhere; each consumes the following argument through ++i, and every
    // other argument is positional.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (arg == "--rate") {
            if (i + 1 >= argc || !parseWhole(argv[++i], 8000, 192000, value))
                return usage("--rate must be a whole number of Hz from 8000 to 192000");
            gRate = static_cast<int>(value);
        } else if (arg == "--bits") {
            // The range check alone would allow 17 to 31, so the explicit test keeps only the
            // three supported depths; 32 selects float.
            if (i + 1 >= argc || !parseWhole(argv[++i], 16, 32, value) || (value != 16 && value != 24 && value != 32))
                return usage("--bits must be 16, 24 or 32");
            encoding = value == 16 ? plughost::WavEncoding::Pcm16
                       : value == 24 ? plughost::WavEncoding::Pcm24 : plughost::WavEncoding::Float32;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return usage(nullptr);
    double seconds = 8.0;
    if (positional.size() == 2) {
        char* end = nullptr;
        seconds = std::strtod(positional[1], &end);
        // !(seconds > 0.0) also rejects NaN, which fails every comparison.
        if (end == positional[1] || *end != '\0' || !(seconds > 0.0) || seconds > 600.0)
            return usage("seconds must be a number above 0 and at most 600");
    }
    // For example, the default 8 s at 48 kHz gives 384000 frames.
    const size_t frames = static_cast<size_t>(seconds * gRate);
    Stereo mix(frames);
    // One noise source is shared by all snares and hats in call order, so reordering those calls
    // changes the sound, although the output stays repeatable.
    Noise noise;
    const int bassLine[4] = {29, 32, 36, 27};  // F1, G#1, C2, D#1
    // One chord per bar, cycling in step with bassLine through b % 4.
    const int chords[4][3] = {{53, 56, 60}, {56, 60, 63}, {48, 51, 55}, {51, 55, 58}};

    const double bar = 4.0 * kBeat;
    // A bar starts at each 2 s point before the end, so 8 s gives bars 0 to 3, and 3 s gives two
    // bars with the second cut short by Stereo::add.
    for (int b = 0; b * bar < seconds; ++b) {
        const double t0 = b * bar;
        // Kicks fall at 0, 1.5 and 2.5 beats into the bar (0, 0.75 and 1.25 s), and snares at
        // beats 1 and 3.
        kick(mix, t0);
        kick(mix, t0 + 1.5 * kBeat);
        kick(mix, t0 + 2.5 * kBeat);
        snare(mix, noise, t0 + kBeat);
        snare(mix, noise, t0 + 3.0 * kBeat);
        // Eight eighth-note hats; the even ones are louder (0.22) and to the right, the odd ones
        // softer (0.12) and to the left.
        for (int h = 0; h < 8; ++h)
            hat(mix, noise, t0 + h * kBeat / 2.0, h % 2 == 0 ? 0.22 : 0.12, h % 2 == 0 ? 0.3 : -0.3);
        // Bass notes start on beats 0 and 2.5, each 1.5 beats (0.75 s) long; the second is seven
        // semitones above the first.
        bass808(mix, t0, 1.5 * kBeat, bassLine[b % 4]);
        bass808(mix, t0 + 2.5 * kBeat, 1.5 * kBeat, bassLine[b % 4] + 7);
        pad(mix, t0, bar, chords[b % 4]);
    }

    // A loud but unclipped master at about -1 dBFS peak.
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
    // 0.89 is about -1 dBFS; one gain for both channels keeps the stereo balance, and a silent mix
    // (peak 0) is left unscaled to avoid dividing by zero.
    const float gain = peak > 0.0f ? 0.89f / peak : 1.0f;
    for (size_t i = 0; i < frames; ++i) {
        mix.left[i] *= gain;
        mix.right[i] *= gain;
    }
    std::string error;
    plughost::WavWriter out;
    // The calls short-circuit, so error holds the message from the first call that failed.
    if (!out.open(positional[0], static_cast<uint32_t>(gRate), 2, frames, error, encoding) ||
        !out.writeStereo(mix.left.data(), mix.right.data(), frames, error) || !out.finish(error)) {
        std::fprintf(stderr, "make-demo-loop: %s\n", error.c_str());
        return 1;
    }
    // %g prints 48000 Hz as "48".
    std::printf("wrote %.2f s of %g kHz stereo to %s\n", seconds, gRate / 1000.0, positional[0]);
    return 0;
}
