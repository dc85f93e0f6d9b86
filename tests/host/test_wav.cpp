// plughost's WAV codec: what it reads, what it refuses and what it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WavFile.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(t[i]));
}

// A WAV file of the given format around raw sample bytes; extensible puts
// the format code into a WAVE_FORMAT_EXTENSIBLE chunk's sub-format.
Bytes wavFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
              bool extensible = false, const Bytes& extraChunkBeforeData = {}) {
    Bytes fmt;
    put16(fmt, extensible ? 0xFFFE : format);
    put16(fmt, channels);
    put32(fmt, rate);
    put32(fmt, rate * channels * bits / 8);
    put16(fmt, channels * bits / 8);
    put16(fmt, bits);
    if (extensible) {
        put16(fmt, 22);
        put16(fmt, bits);
        put32(fmt, channels == 2 ? 3 : 4);
        put16(fmt, format);  // the sub-format GUID begins with the format code
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), rest, rest + 14);
    }
    Bytes b;
    tag(b, "RIFF");
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, static_cast<uint32_t>(fmt.size()));
    b.insert(b.end(), fmt.begin(), fmt.end());
    b.insert(b.end(), extraChunkBeforeData.begin(), extraChunkBeforeData.end());
    tag(b, "data");
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(&b[4], &riff, 4);
    return b;
}

TEST(Wav, ReadsEveryPcmWidthAndFloat) {
    struct Case {
        const char* what;
        Bytes file;
        std::vector<float> expected;
        uint32_t channels;
    };
    Bytes pcm16, pcm24, pcm32, flt;
    put16(pcm16, 0x8000);  // -32768
    put16(pcm16, 0x4000);  // 16384
    pcm24 = {0x00, 0x00, 0x80, 0x00, 0x00, 0x40};  // -2^23, 2^22
    put32(pcm32, 0x80000000u);
    put32(pcm32, 0x40000000u);
    for (float f : {-0.25f, 0.75f}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(flt, u);
    }
    const Case cases[] = {
        {"PCM 16-bit stereo", wavFile(1, 2, 44100, 16, pcm16), {-1.0f, 0.5f}, 2},
        {"PCM 24-bit mono", wavFile(1, 1, 44100, 24, pcm24), {-1.0f, 0.5f}, 1},
        {"PCM 32-bit stereo", wavFile(1, 2, 44100, 32, pcm32), {-1.0f, 0.5f}, 2},
        {"float stereo", wavFile(3, 2, 44100, 32, flt), {-0.25f, 0.75f}, 2},
        {"extensible PCM 24-bit", wavFile(1, 2, 44100, 24, pcm24, true), {-1.0f, 0.5f}, 2},
        {"extensible float", wavFile(3, 1, 44100, 32, flt, true), {-0.25f, 0.75f}, 1},
        // A chunk the reader does not know, of odd size with its pad byte.
        {"list chunk before the data", wavFile(1, 2, 44100, 16, pcm16, false, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}),
         {-1.0f, 0.5f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plughost::WavAudio audio;
        std::string error;
        ASSERT_TRUE(plughost::parseWav(c.file, audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, 44100u);
        EXPECT_EQ(audio.channels, c.channels);
        EXPECT_EQ(audio.samples, c.expected);
    }
}

TEST(Wav, RefusesWhatItCannotReadWithAClearMessage) {
    Bytes four(4, 0);
    const Bytes good = wavFile(1, 2, 48000, 16, four);
    Bytes cutInData = good;
    cutInData.resize(cutInData.size() - 2);
    Bytes cutInFrame = wavFile(1, 2, 48000, 16, Bytes(6, 0));
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", {}, "not a WAV file"},
        {"another RIFF type", [] { Bytes b = wavFile(1, 2, 48000, 16, Bytes(4, 0)); b[8] = 'A'; return b; }(), "not a WAV file"},
        {"8-bit PCM", wavFile(1, 2, 48000, 8, Bytes(2, 0)), "unsupported WAV format"},
        {"64-bit float", wavFile(3, 2, 48000, 64, Bytes(16, 0)), "unsupported WAV format"},
        {"A-law", wavFile(6, 2, 48000, 8, Bytes(2, 0)), "unsupported WAV format"},
        {"six channels", wavFile(1, 6, 48000, 16, Bytes(12, 0)), "unsupported channel count"},
        {"data cut short", cutInData, "truncated"},
        {"data ending inside a frame", cutInFrame, "truncated"},
        {"header only", Bytes(good.begin(), good.begin() + 12), "no format chunk"},
        {"no data chunk", Bytes(good.begin(), good.begin() + 36), "no data chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plughost::WavAudio audio;
        std::string error;
        EXPECT_FALSE(plughost::parseWav(c.file, audio, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Wav, WritesFloatThatReadsBackExactlyAndAlwaysTheSameBytes) {
    plughost::WavAudio audio;
    audio.sampleRate = 96000;
    audio.channels = 2;
    audio.samples = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, 3.0f, 0.123456789f, -16.0f};
    const Bytes bytes = plughost::encodeWavFloat(audio);
    EXPECT_EQ(bytes, plughost::encodeWavFloat(audio));
    // RIFF, an 18-byte float format chunk, a fact chunk with the frame count,
    // then the samples: nothing that varies from one run to the next.
    ASSERT_EQ(bytes.size(), 58u + 4u * audio.samples.size());
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "fact");
    EXPECT_EQ(bytes[46], 4u);  // frames
    plughost::WavAudio back;
    std::string error;
    ASSERT_TRUE(plughost::parseWav(bytes, back, error)) << error;
    EXPECT_EQ(back.sampleRate, 96000u);
    EXPECT_EQ(back.channels, 2u);
    ASSERT_EQ(back.samples.size(), audio.samples.size());
    EXPECT_EQ(std::memcmp(back.samples.data(), audio.samples.data(), 4 * audio.samples.size()), 0);
}

}  // namespace
