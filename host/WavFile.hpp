// plughost's WAV codec, the same on every platform. It reads what beat
// makers export (PCM 16, 24 and 32 bit, 32-bit float; mono or stereo) and
// writes 32-bit float (and 16- or 24-bit PCM, for inputs). It writes no
// timestamp or other varying data, so the same audio always gives the same
// file.
//
// Files stream: WavReader and WavWriter hold a buffer of a fixed size, never
// the file, so a render's memory does not grow with its length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace plughost {

// The sample rates a file may carry, in Hz (the writer's byte-rate field
// holds rate x channels x 4 without wrapping well past the top).
constexpr uint32_t kWavMinSampleRate = 1;
constexpr uint32_t kWavMaxSampleRate = 768000;

struct WavAudio {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;  // interleaved, frames x channels

    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// How the samples of a data chunk are stored.
enum class WavEncoding : uint8_t { Pcm16, Pcm24, Pcm32, Float32 };

// What a file's header says about its audio.
struct WavFormat {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    WavEncoding encoding = WavEncoding::Pcm16;
    uint32_t bytesPerFrame = 0;
    uint64_t frames = 0;
};

// Reads a file's header on open, then its frames in order.
class WavReader {
public:
    WavReader();
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Opens a file (UTF-8 path) and reads its header up to the first sample.
    // False with a message naming the file and what is wrong (not a WAV
    // file, an unsupported format, a truncated file).
    bool open(const std::string& path, std::string& error);
    void close();

    // The header's values, known from open on.
    uint32_t sampleRate() const { return fFormat.sampleRate; }
    uint32_t channels() const { return fFormat.channels; }
    uint64_t frames() const { return fFormat.frames; }
    const WavFormat& format() const { return fFormat; }

    // The next `count` frames (fewer only at the end: `got` says how many)
    // as two channels; a mono file feeds both. False with a message when the
    // file cannot be read or ends before its header said.
    bool readStereo(float* left, float* right, size_t count, size_t& got, std::string& error);
    // The same, interleaved as the file holds them (channels() per frame).
    bool readInterleaved(float* samples, size_t count, size_t& got, std::string& error);

private:
    template <class Decode>
    bool readFrames(size_t count, size_t& got, std::string& error, Decode decode);

    std::string fPath;
    std::FILE* fFile = nullptr;
    WavFormat fFormat;
    uint64_t fFramesLeft = 0;     // in the file, not yet in the buffer
    std::vector<uint8_t> fRaw;    // a whole number of frames as the file holds them
    size_t fRawFrames = 0;        // frames in fRaw
    size_t fRawNext = 0;          // the next of them to decode
};

// Writes a file of a length given up front: 32-bit float (what renders
// make), or 16- or 24-bit PCM. The frames go to a temporary file beside the
// target, which takes the target's name only when the last frame is written
// and the file is flushed and closed; a writer that fails or is abandoned
// removes it, so no file claims to be complete that is not. A target that
// exists and is not a regular file (a device, a pipe) is written in place.
class WavWriter {
public:
    WavWriter();
    ~WavWriter();  // abandons an unfinished file
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False with a message for a rate outside the range, a channel count
    // other than 1 or 2, a length beyond what a WAV file can hold, or a file
    // that cannot be made.
    bool open(const std::string& path, uint32_t sampleRate, uint32_t channels, uint64_t frames,
              std::string& error, WavEncoding encoding = WavEncoding::Float32);
    // Two channels (a stereo file only), or frames interleaved.
    bool writeStereo(const float* left, const float* right, size_t count, std::string& error);
    bool writeInterleaved(const float* samples, size_t count, std::string& error);
    // Writes what is buffered, flushes, closes and renames; false with a
    // message naming the file if any of it failed or fewer frames came than
    // were announced (the temporary is removed then).
    bool finish(std::string& error);
    void abandon();

private:
    template <class Encode>
    bool writeFrames(size_t count, std::string& error, Encode encode);
    bool flushBuffer(std::string& error);
    bool failWrite(std::string& error);

    std::string fPath;                 // the target, as given
    std::filesystem::path fTarget;     // the file that takes the name on success
    std::filesystem::path fWritePath;  // what is written: a temporary, or the target
    bool fTemporary = false;
    std::FILE* fFile = nullptr;
    WavEncoding fEncoding = WavEncoding::Float32;
    uint32_t fChannels = 0;
    size_t fFrameBytes = 0;
    uint64_t fFramesLeft = 0;  // announced and not yet written
    std::vector<uint8_t> fBuffer;  // a whole number of frames as the file holds them
    size_t fBuffered = 0;          // bytes in fBuffer
};

// Parses a whole WAV file held in memory. False with a message naming what
// is wrong (not a WAV file, an unsupported format, a truncated file).
bool parseWav(const std::vector<uint8_t>& bytes, WavAudio& audio, std::string& error);

// The header bytes of a file of that many frames, up to its first sample.
std::vector<uint8_t> encodeWavHeader(uint32_t sampleRate, uint32_t channels, uint64_t frames,
                                     WavEncoding encoding = WavEncoding::Float32);
// The bytes of a 32-bit float WAV file of the audio.
std::vector<uint8_t> encodeWavFloat(const WavAudio& audio);

// Whole files; paths are UTF-8 on every platform.
bool readWavFile(const std::string& path, WavAudio& audio, std::string& error);
bool writeWavFile(const std::string& path, const WavAudio& audio, std::string& error);

}  // namespace plughost
