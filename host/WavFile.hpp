// plughost's WAV codec, the same on every platform. It reads what beat
// makers export (PCM 16, 24 and 32 bit, 32-bit float; mono or stereo) and
// writes 32-bit float. It writes no timestamp or other varying data, so the
// same audio always gives the same file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plughost {

struct WavAudio {
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    std::vector<float> samples;  // interleaved, frames x channels

    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Parses a whole WAV file held in memory. False with a message naming what
// is wrong (not a WAV file, an unsupported format, a truncated file).
bool parseWav(const std::vector<uint8_t>& bytes, WavAudio& audio, std::string& error);

// The bytes of a 32-bit float WAV file of the audio.
std::vector<uint8_t> encodeWavFloat(const WavAudio& audio);

// The same through files; paths are UTF-8 on every platform.
bool readWavFile(const std::string& path, WavAudio& audio, std::string& error);
bool writeWavFile(const std::string& path, const WavAudio& audio, std::string& error);

}  // namespace plughost
