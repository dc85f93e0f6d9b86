/*
 * Reads a whole WAV file held in memory into interleaved float samples, and writes interleaved
 * floats back out as a 32-bit float WAV file. The little-endian helpers at the top are shared by
 * both directions. le16 and le32 read header fields and samples. put16, put32 and putTag append
 * bytes to the output. parseWav walks the RIFF chunks, remembers the values of the "fmt " chunk,
 * and decodes the first "data" chunk through decodeSample. readWavFile and writeWavFile wrap
 * parseWav and encodeWavFloat with whole-file stream input and output.
 */
#include "WavFile.hpp"

#include <cstring>
#include <fstream>
#include <iterator>

#include "Utf8Path.hpp"

namespace plughost {

namespace {

// Format tags as they appear in the format chunk: plain integer PCM, IEEE float, and the
// extensible form whose real tag sits in its sub-format.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Takes a uint32_t so callers can pass 32-bit expressions, but only the low 16 bits are written,
// low byte first.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Copies exactly four characters and no terminator, so the tag must be a four-character chunk id
// such as "fmt ".
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(tag[k]));
}

// Stores the message and returns false, so a caller can report and leave in one statement, as in
// `return fail(error, ...)`.
bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// One sample of the data chunk as a float in [-1, 1).
float decodeSample(const uint8_t* p, uint16_t format, uint16_t bits) {
    // Float data is reinterpreted bit for bit through memcpy. The value is not scaled or clamped,
    // so a file holding 1.5 yields 1.5.
    if (format == kFormatFloat) {
        float f;
        const uint32_t u = le32(p);
        std::memcpy(&f, &u, sizeof f);
        return f;
    }
    switch (bits) {
        case 16:
            // The signed 16-bit value over 2^15: -32768 gives -1.0 and 32767 gives about 0.99997.
            return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
        case 24: {
            // The three bytes are placed in the top 24 bits of a 32-bit word, and the shift right
            // by 8 sign-extends them. For example, the bytes 00 00 80 become 0x80000000, which
            // shifts to -8388608 and gives -1.0.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                                   static_cast<uint32_t>(p[2]) << 24) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
            // Only 32-bit PCM reaches this case, because parseWav admits no other width. The
            // division is done in double so the 32-bit value is rounded once, to the final float.
            return static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
    }
}

}  // namespace

bool parseWav(const std::vector<uint8_t>& bytes, WavAudio& audio, std::string& error) {
    const size_t size = bytes.size();
    const uint8_t* b = bytes.data();
    // The 12 bytes are "RIFF", the size field and "WAVE". The RIFF size field itself is not
    // checked; the chunk walk relies on the real buffer size instead.
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return fail(error, "not a WAV file (no RIFF/WAVE header)");

    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t at = 12;
    // Continues while a whole 8-byte chunk header (id and size) still fits.
    while (at + 8 <= size) {
        const uint8_t* chunk = b + at;
        const uint32_t chunkSize = le32(chunk + 4);
        const size_t body = at + 8;
        // Compared against size - body, which cannot underflow because body <= size. This avoids
        // adding chunkSize to an offset, which could overflow.
        if (chunkSize > size - body)
            return fail(error, "truncated WAV file (a chunk runs past the end of the file)");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 16 bytes cover every field read below, the last being the bit depth at offset 14.
            if (chunkSize < 16)
                return fail(error, "malformed WAV file (format chunk too short)");
            format = le16(b + body);
            channels = le16(b + body + 2);
            rate = le32(b + body + 4);
            blockAlign = le16(b + body + 12);
            bits = le16(b + body + 14);
            // For the extensible form, the tag is replaced by the first two bytes of the
            // sub-format, at offset 24. That is why 40 bytes are required. The bit depth is still
            // taken from offset 14.
            if (format == kFormatExtensible) {
                if (chunkSize < 40)
                    return fail(error, "malformed WAV file (extensible format chunk too short)");
                format = le16(b + body + 24);  // the sub-format GUID's first two bytes
            }
            // A later "fmt " chunk overwrites these values. Only the values in force when "data"
            // is met count.
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, "malformed WAV file (data before the format chunk)");
            // Only these pairs are decoded: PCM of 16, 24 or 32 bits, and 32-bit float.
            const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == kFormatFloat && bits == 32;
            if (!pcm && !flt)
                return fail(error, "unsupported WAV format " + std::to_string(format) + " with " +
                                       std::to_string(bits) + " bits (PCM 16/24/32-bit or 32-bit float only)");
            if (channels != 1 && channels != 2)
                return fail(error, "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)");
            if (rate == 0)
                return fail(error, "malformed WAV file (sample rate 0)");
            const uint32_t bytesPerSample = bits / 8u;
            // For example, 24-bit stereo needs a block alignment of 3 × 2 = 6.
            if (blockAlign != bytesPerSample * channels)
                return fail(error, "malformed WAV file (block alignment does not match the format)");
            // blockAlign cannot be zero here: bytesPerSample is at least 2 and channels is 1 or 2.
            if (chunkSize % blockAlign != 0)
                return fail(error, "truncated WAV file (the data ends inside a frame)");
            // count is in samples, not frames: 1200 bytes of 24-bit stereo are 400 samples, or 200
            // frames.
            const size_t count = chunkSize / bytesPerSample;
            audio.sampleRate = rate;
            audio.channels = channels;
            audio.samples.resize(count);
            for (size_t i = 0; i < count; ++i)
                audio.samples[i] = decodeSample(b + body + i * bytesPerSample, format, bits);
            // Parsing stops at the first data chunk. Any chunks after it are never looked at.
            return true;
        }
        // An odd-sized chunk is followed by one pad byte. For example, a 5-byte chunk whose header
        // starts at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        at = body + chunkSize + (chunkSize & 1u);  // chunks are padded to even sizes
    }
    // Reached when the chunks end without a data chunk. The message depends on whether a format
    // chunk was seen.
    return fail(error, haveFormat ? "truncated WAV file (no data chunk)" : "not a WAV file (no format chunk)");
}

std::vector<uint8_t> encodeWavFloat(const WavAudio& audio) {
    const uint32_t channels = audio.channels;
    // Each sample takes 4 bytes as 32-bit float.
    const uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 4);
    // The frame count for the fact chunk. Zero channels gives zero rather than a division by zero.
    const uint32_t frames = channels == 0 ? 0 : static_cast<uint32_t>(audio.samples.size() / channels);
    std::vector<uint8_t> out;
    // The header is 58 bytes: 12 for RIFF and WAVE, 26 for "fmt " with 18 bytes of body, 12 for
    // "fact", and 8 for the data chunk header.
    out.reserve(58 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size counts everything after its own field: the 4 bytes of "WAVE", plus each chunk
    // with its 8-byte header.
    put32(out, 4 + (8 + 18) + (8 + 4) + (8 + dataBytes));
    putTag(out, "WAVE");
    // A non-PCM format chunk carries cbSize, and a fact chunk the frame count.
    putTag(out, "fmt ");
    put32(out, 18);
    put16(out, kFormatFloat);
    put16(out, channels);
    put32(out, audio.sampleRate);
    // The byte rate is rate × channels × 4, for example 48000 × 2 × 4 = 384000.
    put32(out, audio.sampleRate * channels * 4);
    put16(out, channels * 4);
    put16(out, 32);
    // cbSize 0: the float format chunk carries no extension bytes.
    put16(out, 0);
    putTag(out, "fact");
    put32(out, 4);
    put32(out, frames);
    putTag(out, "data");
    put32(out, dataBytes);
    // Each float is written as its raw IEEE bits, little-endian, the reverse of decodeSample.
    for (float f : audio.samples) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        put32(out, u);
    }
    return out;
}

bool readWavFile(const std::string& path, WavAudio& audio, std::string& error) {
    // Binary mode, so no newline translation alters the bytes.
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        return fail(error, "cannot open " + path);
    // The whole file is read into memory before parsing begins.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!parseWav(bytes, audio, error)) {
        // The path is prefixed to parseWav's message, which does not name the file.
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool writeWavFile(const std::string& path, const WavAudio& audio, std::string& error) {
    const std::vector<uint8_t> bytes = encodeWavFloat(audio);
    // trunc replaces any existing content.
    std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failure while flushing on close also show in the stream
    // state.
    out.close();
    if (!out)
        return fail(error, "cannot write " + path);
    return true;
}

}  // namespace plughost
