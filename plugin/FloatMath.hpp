// Single-precision 10^x and tanh for the audio chain, several lanes at a time:
// written once over the lane types of SimdLanes.hpp, so four lanes (SSE2, the
// x86-64 baseline) and eight (AVX2) give lane for lane the same results; no
// fused multiply-add is assumed. Both stay within 2 ulp of the exact value,
// as the C library's powf and tanhf do, and are exact where the chain needs
// it: 10^0 = 1, tanh(0) = 0 with its sign, tanh odd and saturating to
// exactly +-1.
#pragma once

#include "SimdLanes.hpp"

namespace DISTRHO {
namespace fmath {
// Internal linkage, as for the lane types (see SimdLanes.hpp).
namespace {

using simd::doubles;
using simd::floats;
using simd::shiftLeft;

// 10^x in each float lane, for arguments within [-37.9, 38.2] (where the
// result is a normal float); others give a wrong scale.
//
// 10^x = 2^k * 10^y with k = round(x * log2(10)) and |y| <= log10(2) / 2.
// log10(2) is split so that k times its leading part is exact, which keeps y
// accurate; 10^y is the Taylor series of exp(y ln 10) to degree 7 (error
// under 1e-8 on that range), evaluated in Estrin's order for a short chain.
template <class F>
[[gnu::always_inline]] inline F exp10InRange(F x) noexcept {
    const F roundMagic = F::fill(12582912.0f);  // 1.5 * 2^23: adding it rounds to an integer
    const F t = x * F::fill(3.32192809488736f) + roundMagic;
    const F k = t - roundMagic;
    const auto ki = bits(t) - bits(roundMagic);
    F y = x - k * F::fill(0.301025390625f);  // 12 bits: exact product
    y = y - k * F::fill(4.605039066518657e-06f);

    const F y2 = y * y;
    const F y4 = y2 * y2;
    const F a = F::fill(2.302585092994046f) + F::fill(2.650949055239199f) * y;
    const F b = F::fill(2.034678592293476f) + F::fill(1.171255148912267f) * y;
    const F c = F::fill(0.5393829291955814f) + F::fill(0.2069958486968681f) * y;
    const F d = c + F::fill(0.06808936507443707f) * y2;
    const F q = (a + b * y2) + d * y4;
    const F p = F::fill(1.0f) + y * q;

    const F scale = floats(shiftLeft<23>(ki + F::Int::fill(127)));
    return p * scale;
}

// 10^x for any argument, limited to [-37.9, 38.2] first.
template <class F>
[[gnu::always_inline]] inline F exp10(F x) noexcept {
    return exp10InRange(min(max(x, F::fill(-37.9f)), F::fill(38.2f)));
}

// tanh of double lanes, to be rounded to float once.
//
// Computed as t = e / (e + 2) with e = expm1(2|x|), which has no cancellation
// anywhere. expm1 is 2^k * expm1(r) + (2^k - 1) with |r| <= ln(2) / 2 and
// the Taylor series to degree 8 (relative error under 1e-9, far below a
// float step). |x| is limited to 9.5, beyond which tanh rounds to 1 in float
// anyway; the sign is put back last, so the result is odd and tanh(-0) is -0.
template <class D>
[[gnu::always_inline]] inline D tanhForFloat(D xd) noexcept {
    const D signMask = D::fill(-0.0);
    const D sign = xd & signMask;
    const D ax = min(andNot(signMask, xd), D::fill(9.5));
    const D z = ax + ax;

    const D roundMagic = D::fill(6755399441055744.0);  // 1.5 * 2^52
    const D t = z * D::fill(1.4426950408889634) + roundMagic;
    const D k = t - roundMagic;
    const auto ki = bits(t) - bits(roundMagic);
    // k <= 28, so the rounding of k ln 2 in double is far below a float step.
    const D r = z - k * D::fill(0.6931471805599453);

    // expm1(r) = r + r^2 * (1/2! + r/3! + ... + r^6/8!)
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D a = D::fill(0.5) + D::fill(0.16666666666666666) * r;
    const D b = D::fill(0.041666666666666664) + D::fill(0.008333333333333333) * r;
    const D c = D::fill(0.001388888888888889) + D::fill(0.0001984126984126984) * r;
    const D d = c + D::fill(2.48015873015873e-05) * r2;
    const D p = (a + b * r2) + d * r4;
    const D em1 = r + r2 * p;

    const D scale = doubles(shiftLeft<52>(ki + D::Int::fill(1023)));
    const D e = scale * em1 + (scale - D::fill(1.0));
    const D th = e / (e + D::fill(2.0));
    return th | sign;
}

// tanh in each float lane.
template <class F>
[[gnu::always_inline]] inline F tanh(F x) noexcept {
    return join(tanhForFloat(lowHalf(x)), tanhForFloat(highHalf(x)));
}

// The four-lane forms on raw registers, and one value through them (tests
// and non-hot paths).
[[gnu::always_inline]] inline __m128 exp10PsInRange(__m128 x) noexcept { return exp10InRange(simd::F4{x}).v; }
[[gnu::always_inline]] inline __m128 exp10Ps(__m128 x) noexcept { return exp10(simd::F4{x}).v; }
[[gnu::always_inline]] inline float exp10f1(float x) noexcept { return _mm_cvtss_f32(exp10Ps(_mm_set_ss(x))); }
[[gnu::always_inline]] inline float tanhf1(float x) noexcept { return _mm_cvtss_f32(tanh(simd::F4{_mm_set_ss(x)}).v); }

}  // namespace
}  // namespace fmath
}  // namespace DISTRHO
