// The platform seams of the VST3 module: calling convention, result values,
// the byte order of interface and class IDs, and the module-path separator.
// Everything else in kit/vst3 is the same on every target.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define QR_VST3_WINDOWS 1
#define PLUGIN_API __stdcall
#else
#define QR_VST3_WINDOWS 0
#define PLUGIN_API
#endif

namespace vst3 {

// Result codes: COM's HRESULTs on Windows, small numbers elsewhere.
#if QR_VST3_WINDOWS
static constexpr int32_t kResultOk = 0x00000000;
static constexpr int32_t kResultTrue = kResultOk;
static constexpr int32_t kResultFalse = 0x00000001;
static constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);
static constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
static constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
static constexpr int32_t kInternalError = static_cast<int32_t>(0x80004005u);
static constexpr int32_t kNotInitialized = static_cast<int32_t>(0x8000FFFFu);
static constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);
#else
static constexpr int32_t kResultOk = 0;
static constexpr int32_t kResultTrue = kResultOk;
static constexpr int32_t kResultFalse = 1;
static constexpr int32_t kNoInterface = -1;
static constexpr int32_t kInvalidArgument = 2;
static constexpr int32_t kNotImplemented = 3;
static constexpr int32_t kInternalError = 4;
static constexpr int32_t kNotInitialized = 5;
static constexpr int32_t kOutOfMemory = 6;
#endif

// A 16-byte ID as a value, so that it can be a constant.
struct Tuid16 {
    char bytes[16];
};

// Whether an ID passed through the interface (16 bytes, or null) is `b`.
inline bool sameTuid(const char* a, const Tuid16& b) noexcept {
    return a != nullptr && std::memcmp(a, b.bytes, 16) == 0;
}

constexpr void putWordBigEndian(char* b, uint32_t w) {
    b[0] = static_cast<char>((w >> 24) & 0xFF);
    b[1] = static_cast<char>((w >> 16) & 0xFF);
    b[2] = static_cast<char>((w >> 8) & 0xFF);
    b[3] = static_cast<char>(w & 0xFF);
}

constexpr void putWordLittleEndian(char* b, uint32_t w) {
    b[0] = static_cast<char>(w & 0xFF);
    b[1] = static_cast<char>((w >> 8) & 0xFF);
    b[2] = static_cast<char>((w >> 16) & 0xFF);
    b[3] = static_cast<char>((w >> 24) & 0xFF);
}

// Interface IDs as hosts lay them out: the GUID image on Windows (first word
// little-endian, the halves of the second little-endian, the rest
// big-endian), the four words in order elsewhere.
constexpr Tuid16 makeInterfaceId(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    Tuid16 t{};
#if QR_VST3_WINDOWS
    putWordLittleEndian(t.bytes, l1);
    t.bytes[4] = static_cast<char>((l2 >> 16) & 0xFF);
    t.bytes[5] = static_cast<char>((l2 >> 24) & 0xFF);
    t.bytes[6] = static_cast<char>(l2 & 0xFF);
    t.bytes[7] = static_cast<char>((l2 >> 8) & 0xFF);
#else
    putWordBigEndian(t.bytes, l1);
    putWordBigEndian(t.bytes + 4, l2);
#endif
    putWordBigEndian(t.bytes + 8, l3);
    putWordBigEndian(t.bytes + 12, l4);
    return t;
}

// The module's own class IDs: four words, each stored least significant
// byte first, on every platform. Hosts treat a class ID as 16 opaque bytes,
// and these are the bytes the module has always published, so projects
// saved on any platform find the plug-in again.
constexpr Tuid16 makeClassId(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
    Tuid16 t{};
    putWordLittleEndian(t.bytes, l1);
    putWordLittleEndian(t.bytes + 4, l2);
    putWordLittleEndian(t.bytes + 8, l3);
    putWordLittleEndian(t.bytes + 12, l4);
    return t;
}

#if QR_VST3_WINDOWS
static constexpr char kPathSeparator = '\\';
#else
static constexpr char kPathSeparator = '/';
#endif

}  // namespace vst3
