// Single-precision 10^x and tanh for the audio chain, several lanes at a time
// with SSE2 (the x86-64 baseline, so no AVX or FMA is assumed). Both stay
// within 2 ulp of the exact value, as the C library's powf and tanhf do, and
// are exact where the chain needs it: 10^0 = 1, tanh(0) = 0 with its sign,
// tanh odd and saturating to exactly +-1.
#pragma once

#if !(defined(__SSE2__) || defined(_M_X64))
#error "The processing code is written for x86-64 (SSE2)."
#endif

#include <emmintrin.h>

namespace DISTRHO {
namespace fmath {

// 10^x in each of four float lanes, for arguments within [-37.9, 38.2]
// (where the result is a normal float); others give a wrong scale.
//
// 10^x = 2^k * 10^y with k = round(x * log2(10)) and |y| <= log10(2) / 2.
// log10(2) is split so that k times its leading part is exact, which keeps y
// accurate; 10^y is the Taylor series of exp(y ln 10) to degree 7 (error
// under 1e-8 on that range), evaluated in Estrin's order for a short chain.
inline __m128 exp10PsInRange(__m128 x) noexcept {
    const __m128 roundMagic = _mm_set1_ps(12582912.0f);  // 1.5 * 2^23: adding it rounds to an integer
    const __m128 t = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(3.32192809488736f)), roundMagic);
    const __m128 k = _mm_sub_ps(t, roundMagic);
    const __m128i ki = _mm_sub_epi32(_mm_castps_si128(t), _mm_castps_si128(roundMagic));
    __m128 y = _mm_sub_ps(x, _mm_mul_ps(k, _mm_set1_ps(0.301025390625f)));  // 12 bits: exact product
    y = _mm_sub_ps(y, _mm_mul_ps(k, _mm_set1_ps(4.605039066518657e-06f)));

    const __m128 y2 = _mm_mul_ps(y, y);
    const __m128 y4 = _mm_mul_ps(y2, y2);
    const __m128 a = _mm_add_ps(_mm_set1_ps(2.302585092994046f), _mm_mul_ps(_mm_set1_ps(2.650949055239199f), y));
    const __m128 b = _mm_add_ps(_mm_set1_ps(2.034678592293476f), _mm_mul_ps(_mm_set1_ps(1.171255148912267f), y));
    const __m128 c = _mm_add_ps(_mm_set1_ps(0.5393829291955814f), _mm_mul_ps(_mm_set1_ps(0.2069958486968681f), y));
    const __m128 d = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(0.06808936507443707f), y2));
    const __m128 q = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(b, y2)), _mm_mul_ps(d, y4));
    const __m128 p = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(y, q));

    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(ki, _mm_set1_epi32(127)), 23));
    return _mm_mul_ps(p, scale);
}

// 10^x for any argument, limited to [-37.9, 38.2] first.
inline __m128 exp10Ps(__m128 x) noexcept {
    return exp10PsInRange(_mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-37.9f)), _mm_set1_ps(38.2f)));
}

// tanh of the two low float lanes; the upper two lanes of the result are 0.
//
// Computed in double as t = e / (e + 2) with e = expm1(2|x|), which has no
// cancellation anywhere, then rounded to float once. expm1 is 2^k * expm1(r)
// + (2^k - 1) with |r| <= ln(2) / 2 and the Taylor series to degree 8
// (relative error under 1e-9, far below a float step). |x| is limited to 9.5,
// beyond which tanh rounds to 1 in float anyway; the sign is put back last,
// so the result is odd and tanh(-0) is -0.
inline __m128 tanh2Ps(__m128 x) noexcept {
    const __m128d signMask = _mm_set1_pd(-0.0);
    const __m128d xd = _mm_cvtps_pd(x);
    const __m128d sign = _mm_and_pd(xd, signMask);
    const __m128d ax = _mm_min_pd(_mm_andnot_pd(signMask, xd), _mm_set1_pd(9.5));
    const __m128d z = _mm_add_pd(ax, ax);

    const __m128d roundMagic = _mm_set1_pd(6755399441055744.0);  // 1.5 * 2^52
    const __m128d t = _mm_add_pd(_mm_mul_pd(z, _mm_set1_pd(1.4426950408889634)), roundMagic);
    const __m128d k = _mm_sub_pd(t, roundMagic);
    const __m128i ki = _mm_sub_epi64(_mm_castpd_si128(t), _mm_castpd_si128(roundMagic));
    // k <= 28, so the rounding of k ln 2 in double is far below a float step.
    const __m128d r = _mm_sub_pd(z, _mm_mul_pd(k, _mm_set1_pd(0.6931471805599453)));

    // expm1(r) = r + r^2 * (1/2! + r/3! + ... + r^6/8!)
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d a = _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(_mm_set1_pd(0.16666666666666666), r));
    const __m128d b = _mm_add_pd(_mm_set1_pd(0.041666666666666664), _mm_mul_pd(_mm_set1_pd(0.008333333333333333), r));
    const __m128d c = _mm_add_pd(_mm_set1_pd(0.001388888888888889), _mm_mul_pd(_mm_set1_pd(0.0001984126984126984), r));
    const __m128d d = _mm_add_pd(c, _mm_mul_pd(_mm_set1_pd(2.48015873015873e-05), r2));
    const __m128d p = _mm_add_pd(_mm_add_pd(a, _mm_mul_pd(b, r2)), _mm_mul_pd(d, r4));
    const __m128d em1 = _mm_add_pd(r, _mm_mul_pd(r2, p));

    const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(ki, _mm_set1_epi64x(1023)), 52));
    const __m128d e = _mm_add_pd(_mm_mul_pd(scale, em1), _mm_sub_pd(scale, _mm_set1_pd(1.0)));
    const __m128d th = _mm_div_pd(e, _mm_add_pd(e, _mm_set1_pd(2.0)));
    return _mm_cvtpd_ps(_mm_or_pd(th, sign));
}

// One value through the lane functions (tests and non-hot paths).
inline float exp10f1(float x) noexcept { return _mm_cvtss_f32(exp10Ps(_mm_set_ss(x))); }
inline float tanhf1(float x) noexcept { return _mm_cvtss_f32(tanh2Ps(_mm_set_ss(x))); }

}  // namespace fmath
}  // namespace DISTRHO
