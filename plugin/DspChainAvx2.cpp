// The chain with eight float lanes in its steps without state. Built with
// AVX2 (never FMA) enabled, and run only where the processor has AVX2.
#include "DspChain.hpp"

#if !defined(__AVX2__)
#error "This file is built with AVX2 enabled (see plugin/CMakeLists.txt)."
#endif

namespace DISTRHO {
namespace chain {

void runChainWide(DspEngine& e, const float** inputs, float** outputs, uint32_t frames, uint32_t channels) noexcept {
    runChain<simd::F8>(e, inputs, outputs, frames, channels);
}

}  // namespace chain
}  // namespace DISTRHO
