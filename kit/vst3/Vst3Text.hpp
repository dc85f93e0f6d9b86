// Copying texts into the fixed fields of VST3 structs: 8-bit fields and
// UTF-16 fields, always ended with a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst3 {

inline void copyText(char* dst, size_t capacity, const char* src) noexcept {
    if (capacity == 0)
        return;
    size_t i = 0;
    if (src != nullptr)
        for (; i + 1 < capacity && src[i] != '\0'; ++i)
            dst[i] = src[i];
    dst[i] = '\0';
}

// UTF-8 to UTF-16 (characters outside the basic plane become U+FFFD; the
// kit's texts are ASCII).
inline void copyText16(char16_t* dst, size_t capacity, const char* src) noexcept {
    if (capacity == 0)
        return;
    size_t o = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src != nullptr ? src : "");
    while (*s != 0 && o + 1 < capacity) {
        uint32_t c = *s++;
        int extra = 0;
        if (c >= 0xF0) {
            c = 0xFFFD;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra, ++s)
            if (c != 0xFFFD)
                c = (c << 6) | (*s & 0x3F);
        if (extra != 0)
            c = 0xFFFD;
        dst[o++] = static_cast<char16_t>(c);
    }
    dst[o] = 0;
}

// UTF-16 to 8-bit: characters above 0x7F become '?' (numbers and the kit's
// names are ASCII).
inline void copyText8(char* dst, size_t capacity, const char16_t* src) noexcept {
    if (capacity == 0)
        return;
    size_t i = 0;
    if (src != nullptr)
        for (; i + 1 < capacity && src[i] != 0; ++i)
            dst[i] = src[i] < 0x80 ? static_cast<char>(src[i]) : '?';
    dst[i] = '\0';
}

}  // namespace vst3
