// Flush-to-zero and denormals-are-zero for the life of one audio block, so
// decaying filter and detector states cost no more than music. The caller's
// floating-point mode comes back when the guard ends.
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KIT_HAVE_SSE_CSR 1
#endif

namespace DISTRHO {

class ScopedDenormals {
public:
    ScopedDenormals() noexcept {
#ifdef KIT_HAVE_SSE_CSR
        fSaved = _mm_getcsr();
        _mm_setcsr(fSaved | kFlushToZero | kDenormalsAreZero);
#endif
    }
    ~ScopedDenormals() {
#ifdef KIT_HAVE_SSE_CSR
        _mm_setcsr(fSaved);
#endif
    }
    ScopedDenormals(const ScopedDenormals&) = delete;
    ScopedDenormals& operator=(const ScopedDenormals&) = delete;

#ifdef KIT_HAVE_SSE_CSR
    static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR bit 15
    static constexpr unsigned kDenormalsAreZero = 0x0040; // MXCSR bit 6

private:
    unsigned fSaved;
#endif
};

}  // namespace DISTRHO
