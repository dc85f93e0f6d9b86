// plughost's WAV codec: what it reads, what it refuses and what it writes,
// whole and streamed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Process.hpp"
#include "Utf8Path.hpp"
#include "WavFile.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v least significant byte first, the byte order every WAV field uses;
// higher bits are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Little-endian 32-bit write: the low half goes first, so 0x12345678 becomes the bytes 78 56 34
// 12.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Copies exactly four characters and no terminator, so the argument must have at least four.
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
    // Byte rate is rate × channels × bits / 8, e.g. 44100 × 2 × 16 / 8 = 176400; the product is
    // unsigned 32-bit and wraps for a rate such as 4e9, so those cases can only be refused on the
    // rate field itself.
    put32(fmt, rate * channels * bits / 8);
    // Block align, the bytes per frame: 2 channels × 24 bits / 8 = 6.
    put16(fmt, channels * bits / 8);
    put16(fmt, bits);
    if (extensible) {
        // The extension size: 2 bytes of valid bits, 4 of channel mask and a 16-byte sub-format (2
        // written here plus the 14 below) make 22.
        put16(fmt, 22);
        put16(fmt, bits);
        put32(fmt, channels == 2 ? 3 : 4);
        put16(fmt, format);  // the sub-format GUID begins with the format code
        // Completes the 16-byte sub-format after the two code bytes written above; the refusal
        // test alters single bytes of it.
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), rest, rest + 14);
    }
    Bytes b;
    tag(b, "RIFF");
    // The RIFF size is written once the whole file is built, since it depends on every chunk that
    // follows.
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, static_cast<uint32_t>(fmt.size()));
    b.insert(b.end(), fmt.begin(), fmt.end());
    // Inserted as raw bytes between the format and data chunks, so the caller supplies the chunk's
    // tag, size and any pad byte itself.
    b.insert(b.end(), extraChunkBeforeData.begin(), extraChunkBeforeData.end());
    tag(b, "data");
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size counts everything after its own 8-byte tag and size field.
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
        uint32_t rate = 44100;
    };
    Bytes pcm16, pcm24, pcm32, flt;
    // 0x8000 read as a signed 16-bit sample is -32768, which over 2^15 gives -1.0; 0x4000 = 16384
    // gives 0.5.
    put16(pcm16, 0x8000);  // -32768
    put16(pcm16, 0x4000);  // 16384
    // Little-endian 24-bit: 00 00 80 is 0x800000, -2^23 after sign extension, so -1.0; 00 00 40 is
    // 2^22, so 0.5.
    pcm24 = {0x00, 0x00, 0x80, 0x00, 0x00, 0x40};  // -2^23, 2^22
    // FF FF FF must sign-extend to -1 and FF FF 7F must stay positive, which checks that bit 23 is
    // treated as the sign.
    const Bytes pcm24Signs = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};  // -1, 2^23 - 1
    put32(pcm32, 0x80000000u);
    put32(pcm32, 0x40000000u);
    // Whole 32-bit values round to the float nearest to value / 2^31.
    Bytes pcm32Rounding;
    // 0x7FFFFFFF over 2^31 is 1 - 2^-31, nearest float 1.0; 0x7FFFFFC0 gives 1 - 2^-25, exactly
    // halfway between two adjacent floats, so these pin the reader's rounding to a single
    // round-to-nearest step.
    const int32_t rounding[] = {0x7FFFFFFF, 0x7FFFFFC0, 1, -1, -0x7FFFFFFF};
    std::vector<float> rounded;
    for (int32_t v : rounding) {
        put32(pcm32Rounding, static_cast<uint32_t>(v));
        // The expected value is formed in double and rounded to float once, which is the result
        // the reader must reproduce bit for bit.
        rounded.push_back(static_cast<float>(static_cast<double>(v) / 2147483648.0));
    }
    // The floats' own bit patterns go in as the sample bytes, so the reader must return them
    // unchanged.
    for (float f : {-0.25f, 0.75f}) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put32(flt, u);
    }
    const Case cases[] = {
        {"PCM 16-bit stereo", wavFile(1, 2, 44100, 16, pcm16), {-1.0f, 0.5f}, 2},
        {"PCM 24-bit mono", wavFile(1, 1, 44100, 24, pcm24), {-1.0f, 0.5f}, 1},
        {"PCM 24-bit signs", wavFile(1, 2, 44100, 24, pcm24Signs), {-1.0f / 8388608.0f, 8388607.0f / 8388608.0f}, 2},
        {"PCM 32-bit stereo", wavFile(1, 2, 44100, 32, pcm32), {-1.0f, 0.5f}, 2},
        {"PCM 32-bit rounding", wavFile(1, 1, 44100, 32, pcm32Rounding), rounded, 1},
        {"the lowest rate", wavFile(1, 2, 1, 16, pcm16), {-1.0f, 0.5f}, 2, 1},
        {"the highest rate", wavFile(1, 2, 768000, 16, pcm16), {-1.0f, 0.5f}, 2, 768000},
        {"float stereo", wavFile(3, 2, 44100, 32, flt), {-0.25f, 0.75f}, 2},
        {"extensible PCM 24-bit", wavFile(1, 2, 44100, 24, pcm24, true), {-1.0f, 0.5f}, 2},
        {"extensible float", wavFile(3, 1, 44100, 32, flt, true), {-0.25f, 0.75f}, 1},
        // A chunk the reader does not know, of odd size with its pad byte.
        {"list chunk before the data", wavFile(1, 2, 44100, 16, pcm16, false, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}),
         {-1.0f, 0.5f}, 2},
    };
    // ASSERT in the loop ends the test at the first case that fails to parse; SCOPED_TRACE names
    // that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plughost::WavAudio audio;
        std::string error;
        ASSERT_TRUE(plughost::parseWav(c.file, audio, error)) << error;
        EXPECT_EQ(audio.sampleRate, c.rate);
        EXPECT_EQ(audio.channels, c.channels);
        // Vector equality compares each float exactly, with no tolerance.
        EXPECT_EQ(audio.samples, c.expected);
    }
}

TEST(Wav, RefusesWhatItCannotReadWithAClearMessage) {
    Bytes four(4, 0);
    const Bytes good = wavFile(1, 2, 48000, 16, four);
    // The data chunk still declares 4 bytes but only 2 remain.
    Bytes cutInData = good;
    cutInData.resize(cutInData.size() - 2);
    // Six bytes in a 16-bit stereo file, whose block align is 4, is one and a half frames.
    Bytes cutInFrame = wavFile(1, 2, 48000, 16, Bytes(6, 0));
    // A float format chunk (tag, size, 18 bytes) after the PCM one.
    const Bytes floatFile = wavFile(3, 2, 48000, 32, Bytes(8, 0));
    // Offset 12 skips "RIFF", its size and "WAVE"; the next 8 + 16 bytes are the fmt tag, its size
    // field and its 16-byte body, a whole chunk to be inserted before the data.
    const Bytes secondFormat(floatFile.begin() + 12, floatFile.begin() + 12 + 8 + 16);
    // An extensible sub-format GUID that is PCM's in its first two bytes only.
    Bytes notQuitePcm = wavFile(1, 2, 48000, 24, Bytes(6, 0), true);
    // 12 + 8 + 24 reaches the sub-format (16-byte base format, then extension size, valid bits and
    // mask); +2 passes the format code and +5 lands inside the rest, whose lowest bit is flipped.
    notQuitePcm[12 + 8 + 24 + 2 + 5] ^= 0x01;
    Bytes notQuiteFloat = wavFile(3, 2, 48000, 32, Bytes(8, 0), true);
    // Offset 15 into the sub-format is its last byte; zero differs from what the helper writes
    // there.
    notQuiteFloat[12 + 8 + 24 + 15] = 0x00;
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    // Each message is looked up as a substring of the error, so the reader may add detail around
    // it.
    const Case cases[] = {
        {"empty file", {}, "not a WAV file"},
        {"another RIFF type", [] { Bytes b = wavFile(1, 2, 48000, 16, Bytes(4, 0)); b[8] = 'A'; return b; }(), "not a WAV file"},
        {"8-bit PCM", wavFile(1, 2, 48000, 8, Bytes(2, 0)), "unsupported WAV format"},
        {"64-bit float", wavFile(3, 2, 48000, 64, Bytes(16, 0)), "unsupported WAV format"},
        {"A-law", wavFile(6, 2, 48000, 8, Bytes(2, 0)), "unsupported WAV format"},
        {"six channels", wavFile(1, 6, 48000, 16, Bytes(12, 0)), "unsupported channel count"},
        {"sample rate 0", wavFile(1, 2, 0, 16, four), "unsupported sample rate 0 Hz"},
        {"sample rate above 768 kHz", wavFile(1, 2, 768001, 16, four), "unsupported sample rate 768001 Hz"},
        {"sample rate 4e9", wavFile(1, 2, 4000000000u, 16, four), "unsupported sample rate 4000000000 Hz"},
        {"a second format chunk", wavFile(1, 2, 48000, 16, Bytes(8, 0), false, secondFormat), "a second format chunk"},
        {"extensible, PCM's code with another GUID", notQuitePcm, "unsupported WAV format"},
        {"extensible, float's code with another GUID", notQuiteFloat, "unsupported WAV format"},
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
    // Two encodings of the same audio must be byte-identical.
    EXPECT_EQ(bytes, plughost::encodeWavFloat(audio));
    // RIFF, an 18-byte float format chunk, a fact chunk with the frame count,
    // then the samples: nothing that varies from one run to the next.
    ASSERT_EQ(bytes.size(), 58u + 4u * audio.samples.size());
    // The fact tag starts at 38 = 12 + 26, straight after the fmt chunk.
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "fact");
    // Byte 46 = 38 + 8 is the low byte of the fact value: 8 samples over 2 channels make 4 frames.
    EXPECT_EQ(bytes[46], 4u);  // frames
    plughost::WavAudio back;
    std::string error;
    ASSERT_TRUE(plughost::parseWav(bytes, back, error)) << error;
    EXPECT_EQ(back.sampleRate, 96000u);
    EXPECT_EQ(back.channels, 2u);
    ASSERT_EQ(back.samples.size(), audio.samples.size());
    // A byte comparison, since float equality would accept 0.0 for -0.0; the 1e-30 subnormal must
    // also survive.
    EXPECT_EQ(std::memcmp(back.samples.data(), audio.samples.data(), 4 * audio.samples.size()), 0);
}

// Files on disk: the streaming reader and writer.
class WavFiles : public ::testing::Test {
protected:
    // Joins the scratch folder with a UTF-8 name and returns the result as UTF-8, the form the
    // writer and reader take.
    std::string path(const std::string& name) const { return (fDir / plughost::pathFromUtf8(name)).u8string(); }
    static void writeBytes(const std::string& file, const Bytes& bytes) {
        std::ofstream out(plughost::pathFromUtf8(file), std::ios::binary);
        // No stream error is checked; a failed write shows later as a read-back mismatch.
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes readBytes(const std::string& file) {
        std::ifstream in(plughost::pathFromUtf8(file), std::ios::binary);
        // The extra parentheses make this a constructor call rather than a function declaration.
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // What the folder holds besides the named files.
    std::vector<std::string> others(const std::vector<std::string>& expected) const {
        std::vector<std::string> found;
        // Lists direct entries only; a temporary left by the writer in this folder would show
        // here.
        for (const auto& entry : std::filesystem::directory_iterator(fDir)) {
            const std::string name = entry.path().filename().u8string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                found.push_back(name);
        }
        return found;
    }

    // Declared before fDir, so the scratch folder exists by the time fDir binds to its path;
    // swapping the two would bind to an unbuilt object.
    const testsupport::ScratchDir fScratch{"wav-test"};
    const std::filesystem::path& fDir = fScratch.path();
};

// Sample bytes of a given width that vary from one sample to the next, so
// a frame read twice or skipped shows.
Bytes rampBytes(size_t samples, size_t width) {
    Bytes b;
    // Fixed seed: every run and every case gets the same bytes.
    uint32_t x = 0x2468ACE1u;
    for (size_t i = 0; i < samples; ++i) {
        // A linear congruential step modulo 2^32.
        x = x * 1664525u + 1013904223u;
        uint32_t v = x;
        if (width == 4) {  // a float in [-1, 1)
            // The state taken as a signed 32-bit value over 2^31 gives a float of magnitude at
            // most 1, a realistic sample value.
            const float f = static_cast<float>(static_cast<int32_t>(x)) / 2147483648.0f;
            std::memcpy(&v, &f, 4);
        }
        // Little-endian low bytes of v: width 3 keeps bits 0 to 23, width 2 bits 0 to 15.
        for (size_t k = 0; k < width; ++k)
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    return b;
}

// Longer than the reader's buffer, read in blocks of sizes that do not
// divide it: the same samples as the whole-file parse, for every encoding,
// and a mono file's on both channels.
TEST_F(WavFiles, StreamedReadsGiveTheWholeFilesSamples) {
    struct Case {
        const char* what;
        uint16_t format;
        uint16_t channels;
        uint16_t bits;
    };
    const Case cases[] = {
        {"PCM 16-bit stereo", 1, 2, 16}, {"PCM 24-bit stereo", 1, 2, 24}, {"PCM 24-bit mono", 1, 1, 24},
        {"PCM 32-bit stereo", 1, 2, 32}, {"float stereo", 3, 2, 32},     {"float mono", 3, 1, 32},
    };
    // One cycle of the blocks below sums to 1 + 4095 + 256 + 99999 = 104351, so after 4352 frames
    // the 99999 request gets only the remaining 95651, ending on a partial block.
    const size_t frames = 100003;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = wavFile(c.format, c.channels, 44100, c.bits,
                                   rampBytes(frames * c.channels, c.bits / 8u));
        plughost::WavAudio whole;
        std::string error;
        ASSERT_TRUE(plughost::parseWav(file, whole, error)) << error;
        const std::string name = path("in.wav");
        writeBytes(name, file);

        plughost::WavReader reader;
        ASSERT_TRUE(reader.open(name, error)) << error;
        EXPECT_EQ(reader.sampleRate(), 44100u);
        EXPECT_EQ(reader.channels(), c.channels);
        EXPECT_EQ(reader.frames(), frames);
        std::vector<float> left, right;
        const size_t blocks[] = {1, 4095, 256, 99999};
        // Sized for the largest block requested.
        std::vector<float> l(99999), r(99999);
        for (size_t k = 0; left.size() < frames; ++k) {
            size_t got = 0;
            ASSERT_TRUE(reader.readStereo(l.data(), r.data(), blocks[k % 4], got, error)) << error;
            // Guards the loop: a reader that returned zero before the end would otherwise spin
            // forever.
            ASSERT_GT(got, 0u);
            left.insert(left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(got));
            right.insert(right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(got));
        }
        // Primed to 1, so a reader that leaves it untouched at the end fails the check.
        size_t got = 1;
        EXPECT_TRUE(reader.readStereo(l.data(), r.data(), 10, got, error));
        EXPECT_EQ(got, 0u);  // the end
        ASSERT_EQ(left.size(), frames);
        for (size_t i = 0; i < frames; ++i) {
            const float* frame = &whole.samples[i * c.channels];
            ASSERT_EQ(left[i], frame[0]) << i;
            // For a mono file channels - 1 is 0, so the right side must repeat the left sample.
            ASSERT_EQ(right[i], frame[c.channels - 1]) << i;
        }
    }
}

TEST_F(WavFiles, AFileShorterThanItsDataChunkIsRefusedOnOpen) {
    // 6000 24-bit samples make 18000 data bytes; cutting 5 leaves fewer than the data chunk
    // declares.
    Bytes file = wavFile(1, 2, 48000, 24, rampBytes(6000, 3));
    file.resize(file.size() - 5);
    const std::string name = path("cut.wav");
    writeBytes(name, file);
    plughost::WavReader reader;
    std::string error;
    EXPECT_FALSE(reader.open(name, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
    // The message must name the file.
    EXPECT_NE(error.find(name), std::string::npos) << error;
}

// Written in pieces that cross the writer's buffer: the very bytes of the
// whole-file encoder, under a name outside ASCII.
TEST_F(WavFiles, StreamedWritesGiveTheWholeFileEncodersBytes) {
    for (uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        plughost::WavAudio audio;
        audio.sampleRate = 44100;
        audio.channels = channels;
        // Float bit patterns from the ramp, copied straight into the samples.
        const Bytes ramp = rampBytes(90001 * channels, 4);
        audio.samples.resize(90001 * channels);
        std::memcpy(audio.samples.data(), ramp.data(), ramp.size());
        // The literal is split after \xb1 so the following "and" is not read as more hex digits of
        // that escape.
        const std::string name = path("salida-\xc3\xb1" "and\xc3\xba.wav");
        plughost::WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open(name, 44100, channels, audio.frames(), error)) << error;
        std::vector<float> l, r;
        // Pieces of 1, 4, 13, 40, 121, ... frames (piece × 3 + 1), the last clipped by min to what
        // remains.
        for (size_t at = 0, piece = 1; at < audio.frames(); piece = piece * 3 + 1) {
            const size_t n = std::min(piece, audio.frames() - at);
            if (channels == 1) {
                // For mono the interleaved buffer is the plain sample run, so frame index equals
                // sample index.
                ASSERT_TRUE(writer.writeInterleaved(&audio.samples[at], n, error)) << error;
            } else {
                l.resize(n);
                r.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    l[i] = audio.samples[2 * (at + i)];
                    r[i] = audio.samples[2 * (at + i) + 1];
                }
                ASSERT_TRUE(writer.writeStereo(l.data(), r.data(), n, error)) << error;
            }
            at += n;
        }
        ASSERT_TRUE(writer.finish(error)) << error;
        // The streamed file must equal the whole-file encoder's output byte for byte.
        EXPECT_EQ(readBytes(name), plughost::encodeWavFloat(audio));
        // Only the target remains in the folder: no temporary is left once finish succeeds.
        EXPECT_TRUE(others({"salida-\xc3\xb1" "and\xc3\xba.wav"}).empty());
    }
}

// The PCM files that benchmarks use as inputs read back as the steps they
// were rounded to, clipped at full scale.
TEST_F(WavFiles, PcmWritesRoundAndClip) {
    const std::vector<float> in = {0.0f, 0.25f, -1.0f, 1.0f, 1.5f, -1.5f, 0.3f, -0.3f};
    const struct {
        plughost::WavEncoding encoding;
        float scale;
    } cases[] = {{plughost::WavEncoding::Pcm16, 32768.0f}, {plughost::WavEncoding::Pcm24, 8388608.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string name = path("pcm.wav");
        plughost::WavWriter writer;
        std::string error;
        // 8 interleaved samples make 4 stereo frames, matching the announced length.
        ASSERT_TRUE(writer.open(name, 48000, 2, in.size() / 2, error, c.encoding)) << error;
        ASSERT_TRUE(writer.writeInterleaved(in.data(), in.size() / 2, error)) << error;
        ASSERT_TRUE(writer.finish(error)) << error;
        plughost::WavAudio back;
        ASSERT_TRUE(plughost::readWavFile(name, back, error)) << error;
        // The largest positive code over the scale, 32767 / 32768 for 16 bits: 1.0 and 1.5 clip to
        // it, while -1.5 clips to -1.0.
        const float top = (c.scale - 1.0f) / c.scale;
        const std::vector<float> expected = {0.0f, 0.25f, -1.0f, top, top, -1.0f,
                                             std::round(0.3f * c.scale) / c.scale, -std::round(0.3f * c.scale) / c.scale};
        EXPECT_EQ(back.samples, expected);
    }
}

// A write that fails or stops early leaves no file that claims to be
// complete: what was at the target stays, and no temporary is left.
TEST_F(WavFiles, AnUnfinishedWriteLeavesTheTargetAsItWas) {
    const std::vector<float> frame = {0.5f, -0.5f};
    struct Case {
        const char* what;
        int frames;           // written one by one into a file announced as 3 frames long
        bool finish;          // or the writer is dropped
        const char* message;  // of the first call that fails
    };
    const Case cases[] = {
        {"fewer frames than announced", 1, true, "ended before the length announced"},
        {"more frames than announced", 4, true, "more frames than announced"},
        {"dropped before finishing", 1, false, nullptr},
    };
    const Bytes before = {'k', 'e', 'e', 'p'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = path("out.wav");
        // The target already holds four bytes that must survive every failed or abandoned write.
        writeBytes(name, before);
        std::string error;
        {
            plughost::WavWriter writer;
            ASSERT_TRUE(writer.open(name, 48000, 2, 3, error)) << error;
            bool ok = true;
            // Stops at the first failed write; with 4 frames into 3 announced, the fourth call
            // fails.
            for (int i = 0; i < c.frames && ok; ++i)
                ok = writer.writeStereo(&frame[0], &frame[1], 1, error);
            // Short-circuit: finish runs only if every write succeeded, so error holds the message
            // of the first failure.
            if (c.finish)
                ok = ok && writer.finish(error);
            if (c.message != nullptr) {
                EXPECT_FALSE(ok);
                EXPECT_NE(error.find(c.message), std::string::npos) << error;
                EXPECT_NE(error.find(name), std::string::npos) << error;
            }
        }
        // The old contents are still there byte for byte.
        EXPECT_EQ(readBytes(name), before);
        EXPECT_TRUE(others({"out.wav"}).empty());
    }
}

TEST_F(WavFiles, RefusesToWriteWhatAWavFileCannotSay) {
    struct Case {
        const char* what;
        uint32_t rate;
        uint32_t channels;
        uint64_t frames;
        const char* message;
    };
    // RIFF size is 50 + 8 × frames: 536870906 frames give 4294967298, over the 32-bit limit of
    // 4294967295.
    const Case cases[] = {
        {"rate 0", 0, 2, 10, "outside 1 to 768000 Hz"},
        {"rate above 768 kHz", 768001, 2, 10, "outside 1 to 768000 Hz"},
        {"six channels", 48000, 6, 10, "mono or stereo only"},
        {"over 4 GiB of float stereo", 48000, 2, 536870906, "more than a WAV file holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plughost::WavWriter writer;
        std::string error;
        EXPECT_FALSE(writer.open(path("x.wav"), c.rate, c.channels, c.frames, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // A refused open leaves nothing behind in the folder.
        EXPECT_TRUE(others({}).empty());
    }
    // The longest float stereo file that fits: its RIFF size still holds.
    const Bytes header = plughost::encodeWavHeader(48000, 2, 536870905);
    // Byte 7 is widened to unsigned before the 24-bit shift; as a promoted int a value of 128 or
    // more would overflow. The expectation 50 + 4294967240 = 4294967290 still fits in 32 bits.
    EXPECT_EQ(header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24,
              50u + 536870905u * 8u);
}

#ifndef _WIN32
// A full disk shows when the buffers go out; the device is written in place
// and left alone.
TEST_F(WavFiles, AFullDiskFailsTheWriteAndNamesTheFile) {
    // One frame fits in the buffers and fails only when they are flushed at finish; 200000 frames
    // go past the buffers during the write itself.
    for (uint64_t frames : {uint64_t{1}, uint64_t{200000}}) {
        SCOPED_TRACE(frames);
        plughost::WavWriter writer;
        std::string error;
        ASSERT_TRUE(writer.open("/dev/full", 48000, 2, frames, error)) << error;
        const std::vector<float> zeros(static_cast<size_t>(frames), 0.0f);
        // Either call may report the failure; short-circuit keeps the first error.
        const bool written = writer.writeStereo(zeros.data(), zeros.data(), zeros.size(), error) && writer.finish(error);
        EXPECT_FALSE(written);
        EXPECT_NE(error.find("cannot write /dev/full"), std::string::npos) << error;
        // A writer that renamed a temporary over the path would turn the device into a regular
        // file.
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    }
}
#endif

}  // namespace
