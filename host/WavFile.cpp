#include "WavFile.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Utf8Path.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// Float samples go to and from the files by plain copies.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the WAV codec copies little-endian samples as they are");

namespace plughost {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// WAVE_FORMAT_EXTENSIBLE names its sub-format by a GUID: the format code in
// its first two bytes, then these fourteen.
constexpr uint8_t kSubFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The buffers of a reader and a writer.
constexpr size_t kReadBufferBytes = size_t{1} << 18;
constexpr size_t kWriteBufferBytes = size_t{1} << 18;

// A file's bytes besides the samples: RIFF, the format chunk (18 bytes for
// float, with a fact chunk; 16 for PCM) and the data chunk's header.
constexpr uint32_t kFloatHeaderBytes = 58;
constexpr uint32_t kPcmHeaderBytes = 44;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void put16(uint8_t*& out, uint32_t v) {
    *out++ = static_cast<uint8_t>(v & 0xFF);
    *out++ = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void put32(uint8_t*& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(uint8_t*& out, const char* tag) {
    std::memcpy(out, tag, 4);
    out += 4;
}

bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

std::string systemMessage(int code) { return std::generic_category().message(code); }

// The sample decoders: one sample's bytes to a float in [-1, 1). Scaling by
// a power of two is exact, so each gives the value the integer stands for,
// rounded once.
struct Pcm16 {
    static constexpr size_t kBytes = 2;
    static float at(const uint8_t* p) {
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8))) *
               (1.0f / 32768.0f);
    }
};
struct Pcm24 {
    static constexpr size_t kBytes = 3;
    static float at(const uint8_t* p) {
        const uint32_t u = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                           static_cast<uint32_t>(p[2]) << 24;
        return static_cast<float>(static_cast<int32_t>(u) >> 8) * (1.0f / 8388608.0f);
    }
};
struct Pcm32 {
    static constexpr size_t kBytes = 4;
    static float at(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) * (1.0f / 2147483648.0f);
    }
};
struct Float32 {
    static constexpr size_t kBytes = 4;
    static float at(const uint8_t* p) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
};

// The sample encoders, for the encodings the writer makes: a float to a
// sample's bytes. PCM rounds to the nearest step (halves away from zero)
// and clips to the range.
struct EncodeFloat32 {
    static constexpr size_t kBytes = 4;
    static void put(uint8_t* p, float f) { std::memcpy(p, &f, sizeof f); }
};
template <int kBits>
struct EncodePcm {
    static constexpr size_t kBytes = kBits / 8;
    static void put(uint8_t* p, float f) {
        constexpr float kScale = static_cast<float>(1 << (kBits - 1));
        const float scaled = std::min(std::max(f * kScale, -kScale), kScale - 1.0f);
        const int32_t v = static_cast<int32_t>(std::round(scaled));
        for (size_t b = 0; b < kBytes; ++b)
            p[b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
    }
};

template <class F>
void withEncoder(WavEncoding encoding, F&& f) {
    switch (encoding) {
        case WavEncoding::Pcm16: f(EncodePcm<16>{}); break;
        case WavEncoding::Pcm24: f(EncodePcm<24>{}); break;
        case WavEncoding::Pcm32:
        case WavEncoding::Float32: f(EncodeFloat32{}); break;
    }
}

template <class E>
void encodeStereo(const float* left, const float* right, size_t frames, uint8_t* out) {
    for (size_t i = 0; i < frames; ++i) {
        E::put(out + (2 * i) * E::kBytes, left[i]);
        E::put(out + (2 * i + 1) * E::kBytes, right[i]);
    }
}
template <class E>
void encodeInterleaved(const float* samples, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i)
        E::put(out + i * E::kBytes, samples[i]);
}

size_t bytesPerSample(WavEncoding encoding) {
    return encoding == WavEncoding::Pcm16 ? 2 : encoding == WavEncoding::Pcm24 ? 3 : 4;
}

uint32_t wavHeaderBytes(WavEncoding encoding) {
    return encoding == WavEncoding::Float32 ? kFloatHeaderBytes : kPcmHeaderBytes;
}

// Calls f with the decoder of an encoding.
template <class F>
void withDecoder(WavEncoding encoding, F&& f) {
    switch (encoding) {
        case WavEncoding::Pcm16: f(Pcm16{}); break;
        case WavEncoding::Pcm24: f(Pcm24{}); break;
        case WavEncoding::Pcm32: f(Pcm32{}); break;
        case WavEncoding::Float32: f(Float32{}); break;
    }
}

// Plain loops over whole buffers, one per layout, that a compiler can
// vectorise.
template <class D>
void decodeInterleaved(const uint8_t* raw, size_t samples, float* out) {
    for (size_t i = 0; i < samples; ++i)
        out[i] = D::at(raw + i * D::kBytes);
}
template <class D>
void decodeStereo(const uint8_t* raw, size_t frames, float* left, float* right) {
    for (size_t i = 0; i < frames; ++i) {
        left[i] = D::at(raw + (2 * i) * D::kBytes);
        right[i] = D::at(raw + (2 * i + 1) * D::kBytes);
    }
}
template <class D>
void decodeMono(const uint8_t* raw, size_t frames, float* left, float* right) {
    for (size_t i = 0; i < frames; ++i)
        left[i] = right[i] = D::at(raw + i * D::kBytes);
}

// Bytes read in order, from memory or a file, for the header.
class Source {
public:
    virtual ~Source() = default;
    // Fewer than n bytes only at the end (or on a read error).
    virtual size_t read(uint8_t* into, size_t n) = 0;
    // False if the source ends first.
    virtual bool skip(uint64_t n) = 0;

    bool sizeKnown = false;
    uint64_t size = 0;
    uint64_t position = 0;

    uint64_t remaining() const { return position >= size ? 0 : size - position; }
};

class MemorySource final : public Source {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : fBytes(bytes) {
        sizeKnown = true;
        size = bytes.size();
    }
    size_t read(uint8_t* into, size_t n) override {
        n = static_cast<size_t>(std::min<uint64_t>(n, remaining()));
        if (n > 0)
            std::memcpy(into, fBytes.data() + position, n);
        position += n;
        return n;
    }
    bool skip(uint64_t n) override {
        const bool inside = n <= remaining();
        position = inside ? position + n : size;
        return inside;
    }

private:
    const std::vector<uint8_t>& fBytes;
};

int seek64(std::FILE* f, int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(f, offset, origin);
#else
    return fseeko(f, static_cast<off_t>(offset), origin);
#endif
}

int64_t tell64(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

// A file; its size is known when it can seek (not a pipe).
class FileSource final : public Source {
public:
    explicit FileSource(std::FILE* f) : fFile(f) {
        if (seek64(f, 0, SEEK_END) == 0) {
            const int64_t end = tell64(f);
            if (end >= 0 && seek64(f, 0, SEEK_SET) == 0) {
                sizeKnown = true;
                size = static_cast<uint64_t>(end);
            }
        }
        clearerr(f);
    }
    size_t read(uint8_t* into, size_t n) override {
        const size_t got = std::fread(into, 1, n, fFile);
        position += got;
        return got;
    }
    bool skip(uint64_t n) override {
        if (sizeKnown) {
            if (n > remaining()) {
                position = size;
                return false;
            }
            if (seek64(fFile, static_cast<int64_t>(n), SEEK_CUR) == 0) {
                position += n;
                return true;
            }
        }
        uint8_t scratch[4096];
        while (n > 0) {
            const size_t got = read(scratch, static_cast<size_t>(std::min<uint64_t>(n, sizeof scratch)));
            if (got == 0)
                return false;
            n -= got;
        }
        return true;
    }

private:
    std::FILE* fFile;
};

// Walks the chunks up to the data chunk's first sample. A chunk that says it
// is longer than the file is refused at once when the file's size is known.
bool parseHeader(Source& in, WavFormat& out, std::string& error) {
    uint8_t head[12];
    if (in.read(head, 12) < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(error, "not a WAV file (no RIFF/WAVE header)");

    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    for (;;) {
        uint8_t chunk[8];
        if (in.read(chunk, 8) < 8)
            break;
        const uint32_t chunkSize = le32(chunk + 4);
        if (in.sizeKnown && chunkSize > in.remaining())
            return fail(error, "truncated WAV file (a chunk runs past the end of the file)");
        uint64_t rest = chunkSize;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A second one would reinterpret the data that the first describes.
            if (haveFormat)
                return fail(error, "malformed WAV file (a second format chunk)");
            if (chunkSize < 16)
                return fail(error, "malformed WAV file (format chunk too short)");
            uint8_t body[40];
            const size_t want = std::min<size_t>(chunkSize, sizeof body);
            if (in.read(body, want) < want)
                return fail(error, "truncated WAV file (a chunk runs past the end of the file)");
            rest -= want;
            format = le16(body);
            channels = le16(body + 2);
            rate = le32(body + 4);
            blockAlign = le16(body + 12);
            bits = le16(body + 14);
            if (format == kFormatExtensible) {
                if (chunkSize < 40)
                    return fail(error, "malformed WAV file (extensible format chunk too short)");
                const uint16_t code = le16(body + 24);
                const bool known = (code == kFormatPcm || code == kFormatFloat) &&
                                   std::memcmp(body + 26, kSubFormatGuidTail, sizeof kSubFormatGuidTail) == 0;
                if (known)
                    format = code;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail(error, "malformed WAV file (data before the format chunk)");
            const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
            const bool flt = format == kFormatFloat && bits == 32;
            if (!pcm && !flt)
                return fail(error, "unsupported WAV format " + std::to_string(format) + " with " +
                                       std::to_string(bits) + " bits (PCM 16/24/32-bit or 32-bit float only)");
            if (channels != 1 && channels != 2)
                return fail(error, "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)");
            if (rate < kWavMinSampleRate || rate > kWavMaxSampleRate)
                return fail(error, "unsupported sample rate " + std::to_string(rate) + " Hz (" +
                                       std::to_string(kWavMinSampleRate) + " to " +
                                       std::to_string(kWavMaxSampleRate) + " Hz only)");
            const uint32_t bytesPerSample = bits / 8u;
            if (blockAlign != bytesPerSample * channels)
                return fail(error, "malformed WAV file (block alignment does not match the format)");
            if (chunkSize % blockAlign != 0)
                return fail(error, "truncated WAV file (the data ends inside a frame)");
            out.sampleRate = rate;
            out.channels = channels;
            out.encoding = flt ? WavEncoding::Float32
                               : bits == 16 ? WavEncoding::Pcm16
                                            : bits == 24 ? WavEncoding::Pcm24 : WavEncoding::Pcm32;
            out.bytesPerFrame = blockAlign;
            out.frames = chunkSize / blockAlign;
            return true;
        }
        // Chunks are padded to even sizes; a missing pad byte ends the file.
        if (!in.skip(rest))
            return fail(error, "truncated WAV file (a chunk runs past the end of the file)");
        if ((chunkSize & 1u) != 0 && !in.skip(1))
            break;
    }
    return fail(error, haveFormat ? "truncated WAV file (no data chunk)" : "not a WAV file (no format chunk)");
}

std::FILE* openFile(const fs::path& path, bool write) {
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

// Renames over an existing file.
bool replaceFile(const fs::path& from, const fs::path& to, int& code) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
        return true;
    code = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    code = errno;
    return false;
#endif
}

}  // namespace

WavReader::WavReader() = default;
WavReader::~WavReader() { close(); }

void WavReader::close() {
    if (fFile != nullptr)
        std::fclose(fFile);
    fFile = nullptr;
    fFormat = WavFormat();
    fFramesLeft = 0;
    fRaw.clear();
    fRaw.shrink_to_fit();
    fRawFrames = fRawNext = 0;
}

bool WavReader::open(const std::string& path, std::string& error) {
    close();
    fPath = path;
    fFile = openFile(pathFromUtf8(path), false);
    if (fFile == nullptr)
        return fail(error, "cannot open " + path + ": " + systemMessage(errno));
    FileSource source(fFile);
    if (!parseHeader(source, fFormat, error)) {
        error = path + ": " + error;
        close();
        return false;
    }
    fFramesLeft = fFormat.frames;
    const size_t bufferFrames = std::max<size_t>(1, kReadBufferBytes / fFormat.bytesPerFrame);
    fRaw.resize(static_cast<size_t>(std::min<uint64_t>(bufferFrames, fFormat.frames)) * fFormat.bytesPerFrame);
    return true;
}

template <class Decode>
bool WavReader::readFrames(size_t count, size_t& got, std::string& error, Decode decode) {
    got = 0;
    if (fFile == nullptr)
        return fail(error, "no WAV file is open");
    const size_t bytesPerFrame = fFormat.bytesPerFrame;
    while (got < count) {
        if (fRawNext == fRawFrames) {
            if (fFramesLeft == 0)
                break;
            const size_t frames =
                static_cast<size_t>(std::min<uint64_t>(fRaw.size() / bytesPerFrame, fFramesLeft));
            const size_t bytes = frames * bytesPerFrame;
            if (std::fread(fRaw.data(), 1, bytes, fFile) != bytes) {
                if (std::ferror(fFile))
                    return fail(error, "cannot read " + fPath + ": " + systemMessage(errno));
                return fail(error, fPath + ": truncated WAV file (the data ends before its chunk says)");
            }
            fFramesLeft -= frames;
            fRawFrames = frames;
            fRawNext = 0;
        }
        const size_t take = std::min(count - got, fRawFrames - fRawNext);
        decode(fRaw.data() + fRawNext * bytesPerFrame, take, got);
        fRawNext += take;
        got += take;
    }
    return true;
}

bool WavReader::readStereo(float* left, float* right, size_t count, size_t& got, std::string& error) {
    const WavEncoding encoding = fFormat.encoding;
    const bool mono = fFormat.channels == 1;
    return readFrames(count, got, error, [&](const uint8_t* raw, size_t frames, size_t at) {
        withDecoder(encoding, [&](auto decoder) {
            using D = decltype(decoder);
            if (mono)
                decodeMono<D>(raw, frames, left + at, right + at);
            else
                decodeStereo<D>(raw, frames, left + at, right + at);
        });
    });
}

bool WavReader::readInterleaved(float* samples, size_t count, size_t& got, std::string& error) {
    const WavEncoding encoding = fFormat.encoding;
    const size_t channels = fFormat.channels;
    return readFrames(count, got, error, [&](const uint8_t* raw, size_t frames, size_t at) {
        withDecoder(encoding, [&](auto decoder) {
            decodeInterleaved<decltype(decoder)>(raw, frames * channels, samples + at * channels);
        });
    });
}

WavWriter::WavWriter() = default;
WavWriter::~WavWriter() { abandon(); }

bool WavWriter::open(const std::string& path, uint32_t sampleRate, uint32_t channels, uint64_t frames,
                     std::string& error, WavEncoding encoding) {
    abandon();
    fPath = path;
    if (sampleRate < kWavMinSampleRate || sampleRate > kWavMaxSampleRate)
        return fail(error, "cannot write " + path + ": the sample rate " + std::to_string(sampleRate) +
                               " Hz is outside " + std::to_string(kWavMinSampleRate) + " to " +
                               std::to_string(kWavMaxSampleRate) + " Hz");
    if (channels != 1 && channels != 2)
        return fail(error, "cannot write " + path + ": " + std::to_string(channels) + " channels (mono or stereo only)");
    if (encoding == WavEncoding::Pcm32)
        return fail(error, "cannot write " + path + ": the writer makes float, 16-bit or 24-bit PCM files");
    const size_t frameBytes = bytesPerSample(encoding) * channels;
    if (frames > (0xFFFFFFFFull - (wavHeaderBytes(encoding) - 8)) / frameBytes)
        return fail(error, "cannot write " + path + ": " + std::to_string(frames) +
                               " frames are more than a WAV file holds (4 GiB)");

    // A device or a pipe is written as it is; a file goes through a
    // temporary beside it (beside the file a link names, for a link).
    fs::path target = pathFromUtf8(path);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    const fs::file_status status = fs::status(target, ec);
    const bool temporary = !fs::exists(status) || fs::is_regular_file(status);
    fTarget = target;
    fWritePath = target;
    if (temporary)
        fWritePath += ".partial";
    fFile = openFile(fWritePath, true);
    if (fFile == nullptr)
        return fail(error, "cannot write " + path + ": " + systemMessage(errno));
    fTemporary = temporary;
    fEncoding = encoding;
    fChannels = channels;
    fFrameBytes = frameBytes;
    fFramesLeft = frames;
    const uint64_t bufferFrames = std::max<uint64_t>(1, std::min<uint64_t>(kWriteBufferBytes / frameBytes, frames));
    fBuffer.resize(static_cast<size_t>(bufferFrames) * frameBytes);
    fBuffered = 0;
    const std::vector<uint8_t> header = encodeWavHeader(sampleRate, channels, frames, encoding);
    if (std::fwrite(header.data(), 1, header.size(), fFile) != header.size())
        return failWrite(error);
    return true;
}

bool WavWriter::failWrite(std::string& error) {
    const int code = errno;
    abandon();
    return fail(error, "cannot write " + fPath + ": " + systemMessage(code != 0 ? code : EIO));
}

bool WavWriter::flushBuffer(std::string& error) {
    if (fBuffered == 0)
        return true;
    errno = 0;
    if (std::fwrite(fBuffer.data(), 1, fBuffered, fFile) != fBuffered)
        return failWrite(error);
    fBuffered = 0;
    return true;
}

template <class Encode>
bool WavWriter::writeFrames(size_t count, std::string& error, Encode encode) {
    if (fFile == nullptr || count > fFramesLeft) {
        abandon();
        return fail(error, "cannot write " + fPath + ": more frames than announced, or no file open");
    }
    fFramesLeft -= count;
    size_t done = 0;
    while (done < count) {
        const size_t frames = std::min(count - done, (fBuffer.size() - fBuffered) / fFrameBytes);
        encode(done, frames, fBuffer.data() + fBuffered);
        fBuffered += frames * fFrameBytes;
        done += frames;
        if (fBuffered == fBuffer.size() && !flushBuffer(error))
            return false;
    }
    return true;
}

bool WavWriter::writeStereo(const float* left, const float* right, size_t count, std::string& error) {
    if (fChannels != 2) {
        abandon();
        return fail(error, "cannot write " + fPath + ": two channels into a mono file");
    }
    return writeFrames(count, error, [&](size_t at, size_t frames, uint8_t* out) {
        withEncoder(fEncoding, [&](auto encoder) {
            encodeStereo<decltype(encoder)>(left + at, right + at, frames, out);
        });
    });
}

bool WavWriter::writeInterleaved(const float* samples, size_t count, std::string& error) {
    const size_t channels = fChannels;
    return writeFrames(count, error, [&](size_t at, size_t frames, uint8_t* out) {
        withEncoder(fEncoding, [&](auto encoder) {
            encodeInterleaved<decltype(encoder)>(samples + at * channels, frames * channels, out);
        });
    });
}

bool WavWriter::finish(std::string& error) {
    if (fFile == nullptr)
        return fail(error, "cannot write " + fPath + ": no file open");
    if (fFramesLeft != 0) {
        abandon();
        return fail(error, "cannot write " + fPath + ": the audio ended before the length announced");
    }
    if (!flushBuffer(error))
        return false;
    // A full disk may show only here, when the last buffer goes out.
    errno = 0;
    const bool flushed = std::fflush(fFile) == 0 && std::ferror(fFile) == 0;
    int code = errno;
    bool closed = std::fclose(fFile) == 0;
    if (code == 0)
        code = errno;
    fFile = nullptr;
    if (flushed && closed && fTemporary && !replaceFile(fWritePath, fTarget, code))
        closed = false;
    if (!flushed || !closed) {
        abandon();
        return fail(error, "cannot write " + fPath + ": " + systemMessage(code != 0 ? code : EIO));
    }
    fTemporary = false;
    fBuffer.clear();
    fBuffer.shrink_to_fit();
    return true;
}

void WavWriter::abandon() {
    if (fFile != nullptr)
        std::fclose(fFile);
    fFile = nullptr;
    if (fTemporary) {
        std::error_code ec;
        fs::remove(fWritePath, ec);
    }
    fTemporary = false;
    fFramesLeft = 0;
    fBuffered = 0;
}

bool parseWav(const std::vector<uint8_t>& bytes, WavAudio& audio, std::string& error) {
    MemorySource source(bytes);
    WavFormat format;
    if (!parseHeader(source, format, error))
        return false;
    audio.sampleRate = format.sampleRate;
    audio.channels = format.channels;
    audio.samples.resize(static_cast<size_t>(format.frames) * format.channels);
    const uint8_t* data = bytes.data() + source.position;
    withDecoder(format.encoding, [&](auto decoder) {
        decodeInterleaved<decltype(decoder)>(data, audio.samples.size(), audio.samples.data());
    });
    return true;
}

std::vector<uint8_t> encodeWavHeader(uint32_t sampleRate, uint32_t channels, uint64_t frames, WavEncoding encoding) {
    const bool pcm = encoding != WavEncoding::Float32;
    const uint32_t sampleBytes = static_cast<uint32_t>(bytesPerSample(encoding));
    const uint32_t headerBytes = wavHeaderBytes(encoding);
    const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * sampleBytes);
    std::vector<uint8_t> header(headerBytes);
    uint8_t* out = header.data();
    putTag(out, "RIFF");
    put32(out, headerBytes - 8 + dataBytes);
    putTag(out, "WAVE");
    // A non-PCM format chunk carries cbSize, and a fact chunk the frame count.
    putTag(out, "fmt ");
    put32(out, pcm ? 16 : 18);
    put16(out, pcm ? kFormatPcm : kFormatFloat);
    put16(out, channels);
    put32(out, sampleRate);
    put32(out, sampleRate * channels * sampleBytes);
    put16(out, channels * sampleBytes);
    put16(out, 8 * sampleBytes);
    if (!pcm) {
        put16(out, 0);
        putTag(out, "fact");
        put32(out, 4);
        put32(out, static_cast<uint32_t>(frames));
    }
    putTag(out, "data");
    put32(out, dataBytes);
    return header;
}

std::vector<uint8_t> encodeWavFloat(const WavAudio& audio) {
    std::vector<uint8_t> out = encodeWavHeader(audio.sampleRate, audio.channels, audio.frames());
    const size_t samples = audio.frames() * audio.channels;
    out.resize(kFloatHeaderBytes + 4 * samples);
    if (samples > 0)
        std::memcpy(out.data() + kFloatHeaderBytes, audio.samples.data(), 4 * samples);
    return out;
}

bool readWavFile(const std::string& path, WavAudio& audio, std::string& error) {
    WavReader reader;
    if (!reader.open(path, error))
        return false;
    audio.sampleRate = reader.sampleRate();
    audio.channels = reader.channels();
    audio.samples.resize(static_cast<size_t>(reader.frames()) * reader.channels());
    size_t got = 0;
    return reader.readInterleaved(audio.samples.data(), static_cast<size_t>(reader.frames()), got, error);
}

bool writeWavFile(const std::string& path, const WavAudio& audio, std::string& error) {
    WavWriter writer;
    return writer.open(path, audio.sampleRate, audio.channels, audio.frames(), error) &&
           writer.writeInterleaved(audio.samples.data(), audio.frames(), error) && writer.finish(error);
}

}  // namespace plughost
