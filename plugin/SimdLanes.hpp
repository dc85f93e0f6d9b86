// Thin value types over the x86 vector registers, so that a step of the
// chain is written once and compiled for four float lanes (SSE2) or eight
// (AVX2). Every operator is one instruction that acts on each lane alone, so
// both widths give lane for lane the same results.
//
// Everything here has internal linkage: the chain's source is compiled once
// for SSE2 and once with AVX2 enabled, and the linker must never let a copy
// built for one stand in for the other's.
#pragma once

#if !(defined(__SSE2__) || defined(_M_X64))
#error "The processing code is written for x86-64 (SSE2)."
#endif

#include <cstdint>
#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace DISTRHO {
namespace simd {
namespace {

// Four 32-bit integer lanes and two 64-bit ones (bit patterns of F4, D2).
struct I4 {
    // The raw 128-bit register, used as the integer view of an F4 through bits() and floats() for
    // bit work on float patterns.
    __m128i v;
    // Copies x into all four lanes.
    static I4 fill(int32_t x) noexcept { return {_mm_set1_epi32(x)}; }
};
// Each lane wraps modulo 2^32 on overflow, with no saturation and no carry into the next lane.
[[gnu::always_inline]] inline I4 operator+(I4 a, I4 b) noexcept { return {_mm_add_epi32(a.v, b.v)}; }
[[gnu::always_inline]] inline I4 operator-(I4 a, I4 b) noexcept { return {_mm_sub_epi32(a.v, b.v)}; }
// The count is a template argument because the instruction takes an immediate count; a count of 32
// or more gives zero in every lane.
template <int kBits>
[[gnu::always_inline]] inline I4 shiftLeft(I4 a) noexcept { return {_mm_slli_epi32(a.v, kBits)}; }
// a > b as signed integers, lane by lane: a mask of whole lanes.
[[gnu::always_inline]] inline I4 greater(I4 a, I4 b) noexcept { return {_mm_cmpgt_epi32(a.v, b.v)}; }

// Two 64-bit integer lanes: the integer view of a D2, as I4 is of F4.
struct L2 {
    __m128i v;
    static L2 fill(int64_t x) noexcept { return {_mm_set1_epi64x(x)}; }
};
[[gnu::always_inline]] inline L2 operator+(L2 a, L2 b) noexcept { return {_mm_add_epi64(a.v, b.v)}; }
[[gnu::always_inline]] inline L2 operator-(L2 a, L2 b) noexcept { return {_mm_sub_epi64(a.v, b.v)}; }
// Shifts each 64-bit lane alone; a count of 64 or more gives zero.
template <int kBits>
[[gnu::always_inline]] inline L2 shiftLeft(L2 a) noexcept { return {_mm_slli_epi64(a.v, kBits)}; }

// Four float lanes; chain code templated on this type or F8 steps through buffers by kWidth
// floats.
struct F4 {
    using Int = I4;
    static constexpr uint32_t kWidth = 4;
    __m128 v;
    [[gnu::always_inline]] static F4 fill(float x) noexcept { return {_mm_set1_ps(x)}; }
    // An unaligned load, so p needs no alignment, but four floats from p on must be readable.
    [[gnu::always_inline]] static F4 load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
    // Writes exactly four floats at p, unaligned.
    [[gnu::always_inline]] void store(float* p) const noexcept { _mm_storeu_ps(p, v); }
};
[[gnu::always_inline]] inline F4 operator+(F4 a, F4 b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F4 operator-(F4 a, F4 b) noexcept { return {_mm_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F4 operator*(F4 a, F4 b) noexcept { return {_mm_mul_ps(a.v, b.v)}; }
// Lanes are divided by IEEE rules: x/0 gives an infinity of x's sign and 0/0 gives NaN.
[[gnu::always_inline]] inline F4 operator/(F4 a, F4 b) noexcept { return {_mm_div_ps(a.v, b.v)}; }
// Bitwise AND on the bit patterns; with a mask from less() or equal() it zeroes the lanes whose
// mask is zero.
[[gnu::always_inline]] inline F4 operator&(F4 a, F4 b) noexcept { return {_mm_and_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F4 operator|(F4 a, F4 b) noexcept { return {_mm_or_ps(a.v, b.v)}; }
// The mask is the operand that is inverted: (~mask) & a. A per-lane select is (mask & a) |
// andNot(mask, b).
[[gnu::always_inline]] inline F4 andNot(F4 mask, F4 a) noexcept { return {_mm_andnot_ps(mask.v, a.v)}; }
// a < b ? a : b and a > b ? a : b, lane by lane (the second operand on ties and NaN).
[[gnu::always_inline]] inline F4 min(F4 a, F4 b) noexcept { return {_mm_min_ps(a.v, b.v)}; }
// On equal lanes, including +0 against -0, and where either lane is NaN, the result is b.
[[gnu::always_inline]] inline F4 max(F4 a, F4 b) noexcept { return {_mm_max_ps(a.v, b.v)}; }
// A lane becomes all ones where a < b and all zeros otherwise; a NaN in either lane gives zeros.
[[gnu::always_inline]] inline F4 less(F4 a, F4 b) noexcept { return {_mm_cmplt_ps(a.v, b.v)}; }
// All ones where equal, so +0 equals -0 and NaN equals nothing; equal(x, x) is therefore a mask of
// the lanes that are not NaN.
[[gnu::always_inline]] inline F4 equal(F4 a, F4 b) noexcept { return {_mm_cmpeq_ps(a.v, b.v)}; }
// A reinterpretation of the same 128 bits, not a conversion: 1.0f becomes the integer 0x3f800000.
[[gnu::always_inline]] inline I4 bits(F4 a) noexcept { return {_mm_castps_si128(a.v)}; }
[[gnu::always_inline]] inline F4 floats(I4 a) noexcept { return {_mm_castsi128_ps(a.v)}; }
// movemask gathers the sign bit of each lane into bits 0..3, so this is true only when all four
// lanes have their top bit set, as every lane of a true comparison mask has.
[[gnu::always_inline]] inline bool allLanes(F4 mask) noexcept { return _mm_movemask_ps(mask.v) == 0xf; }

// Two double lanes, for the steps that need more precision than float gives.
struct D2 {
    using Int = L2;
    __m128d v;
    static D2 fill(double x) noexcept { return {_mm_set1_pd(x)}; }
};
[[gnu::always_inline]] inline D2 operator+(D2 a, D2 b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 operator-(D2 a, D2 b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 operator*(D2 a, D2 b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 operator/(D2 a, D2 b) noexcept { return {_mm_div_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 operator&(D2 a, D2 b) noexcept { return {_mm_and_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 operator|(D2 a, D2 b) noexcept { return {_mm_or_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D2 andNot(D2 mask, D2 a) noexcept { return {_mm_andnot_pd(mask.v, a.v)}; }
[[gnu::always_inline]] inline D2 min(D2 a, D2 b) noexcept { return {_mm_min_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline L2 bits(D2 a) noexcept { return {_mm_castpd_si128(a.v)}; }
[[gnu::always_inline]] inline D2 doubles(L2 a) noexcept { return {_mm_castsi128_pd(a.v)}; }

// The float lanes as doubles, in two halves, and back.
[[gnu::always_inline]] inline D2 lowHalf(F4 a) noexcept { return {_mm_cvtps_pd(a.v)}; }
[[gnu::always_inline]] inline D2 highHalf(F4 a) noexcept { return {_mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))}; }
[[gnu::always_inline]] inline F4 join(D2 low, D2 high) noexcept {
    // Each conversion rounds to float under the current rounding mode, and doubles beyond float
    // range become infinities. movelh puts low's two results in lanes 0..1 and high's in 2..3,
    // undoing lowHalf and highHalf.
    return {_mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v))};
}

#if defined(__AVX2__)
// The eight-lane types exist only in the build compiled with AVX2 enabled.
struct I8 {
    __m256i v;
    static I8 fill(int32_t x) noexcept { return {_mm256_set1_epi32(x)}; }
};
[[gnu::always_inline]] inline I8 operator+(I8 a, I8 b) noexcept { return {_mm256_add_epi32(a.v, b.v)}; }
[[gnu::always_inline]] inline I8 operator-(I8 a, I8 b) noexcept { return {_mm256_sub_epi32(a.v, b.v)}; }
// Shifts each 32-bit lane alone; nothing moves between the two 128-bit halves.
template <int kBits>
[[gnu::always_inline]] inline I8 shiftLeft(I8 a) noexcept { return {_mm256_slli_epi32(a.v, kBits)}; }
[[gnu::always_inline]] inline I8 greater(I8 a, I8 b) noexcept { return {_mm256_cmpgt_epi32(a.v, b.v)}; }

struct L4 {
    __m256i v;
    static L4 fill(int64_t x) noexcept { return {_mm256_set1_epi64x(x)}; }
};
[[gnu::always_inline]] inline L4 operator+(L4 a, L4 b) noexcept { return {_mm256_add_epi64(a.v, b.v)}; }
[[gnu::always_inline]] inline L4 operator-(L4 a, L4 b) noexcept { return {_mm256_sub_epi64(a.v, b.v)}; }
template <int kBits>
[[gnu::always_inline]] inline L4 shiftLeft(L4 a) noexcept { return {_mm256_slli_epi64(a.v, kBits)}; }

struct F8 {
    using Int = I8;
    // Eight floats, so a loop stepping by kWidth covers twice the frames of the F4 build per pass.
    static constexpr uint32_t kWidth = 8;
    __m256 v;
    [[gnu::always_inline]] static F8 fill(float x) noexcept { return {_mm256_set1_ps(x)}; }
    // Unaligned, like F4::load; eight floats from p on must be readable.
    [[gnu::always_inline]] static F8 load(const float* p) noexcept { return {_mm256_loadu_ps(p)}; }
    [[gnu::always_inline]] void store(float* p) const noexcept { _mm256_storeu_ps(p, v); }
};
[[gnu::always_inline]] inline F8 operator+(F8 a, F8 b) noexcept { return {_mm256_add_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator-(F8 a, F8 b) noexcept { return {_mm256_sub_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator*(F8 a, F8 b) noexcept { return {_mm256_mul_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator/(F8 a, F8 b) noexcept { return {_mm256_div_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator&(F8 a, F8 b) noexcept { return {_mm256_and_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 operator|(F8 a, F8 b) noexcept { return {_mm256_or_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 andNot(F8 mask, F8 a) noexcept { return {_mm256_andnot_ps(mask.v, a.v)}; }
[[gnu::always_inline]] inline F8 min(F8 a, F8 b) noexcept { return {_mm256_min_ps(a.v, b.v)}; }
[[gnu::always_inline]] inline F8 max(F8 a, F8 b) noexcept { return {_mm256_max_ps(a.v, b.v)}; }
// The predicate is ordered, so a NaN lane gives false, as with _mm_cmplt_ps; this keeps the F4 and
// F8 masks the same lane for lane.
[[gnu::always_inline]] inline F8 less(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
// Ordered and quiet: NaN compares false, matching _mm_cmpeq_ps.
[[gnu::always_inline]] inline F8 equal(F8 a, F8 b) noexcept { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
[[gnu::always_inline]] inline I8 bits(F8 a) noexcept { return {_mm256_castps_si256(a.v)}; }
[[gnu::always_inline]] inline F8 floats(I8 a) noexcept { return {_mm256_castsi256_ps(a.v)}; }
// Eight sign bits, so all lanes true is 0xff.
[[gnu::always_inline]] inline bool allLanes(F8 mask) noexcept { return _mm256_movemask_ps(mask.v) == 0xff; }

struct D4 {
    using Int = L4;
    __m256d v;
    static D4 fill(double x) noexcept { return {_mm256_set1_pd(x)}; }
};
[[gnu::always_inline]] inline D4 operator+(D4 a, D4 b) noexcept { return {_mm256_add_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 operator-(D4 a, D4 b) noexcept { return {_mm256_sub_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 operator*(D4 a, D4 b) noexcept { return {_mm256_mul_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 operator/(D4 a, D4 b) noexcept { return {_mm256_div_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 operator&(D4 a, D4 b) noexcept { return {_mm256_and_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 operator|(D4 a, D4 b) noexcept { return {_mm256_or_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline D4 andNot(D4 mask, D4 a) noexcept { return {_mm256_andnot_pd(mask.v, a.v)}; }
[[gnu::always_inline]] inline D4 min(D4 a, D4 b) noexcept { return {_mm256_min_pd(a.v, b.v)}; }
[[gnu::always_inline]] inline L4 bits(D4 a) noexcept { return {_mm256_castpd_si256(a.v)}; }
[[gnu::always_inline]] inline D4 doubles(L4 a) noexcept { return {_mm256_castsi256_pd(a.v)}; }

// The cast takes lanes 0..3 with no data movement; they widen to four doubles.
[[gnu::always_inline]] inline D4 lowHalf(F8 a) noexcept { return {_mm256_cvtps_pd(_mm256_castps256_ps128(a.v))}; }
// Index 1 selects the upper 128 bits, float lanes 4..7.
[[gnu::always_inline]] inline D4 highHalf(F8 a) noexcept { return {_mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1))}; }
[[gnu::always_inline]] inline F8 join(D4 low, D4 high) noexcept {
    // _mm256_set_m128 takes the high half first, so low's results land in lanes 0..3 and high's in
    // 4..7, mirroring lowHalf and highHalf.
    return {_mm256_set_m128(_mm256_cvtpd_ps(high.v), _mm256_cvtpd_ps(low.v))};
}
#endif

}  // namespace
}  // namespace simd
}  // namespace DISTRHO
