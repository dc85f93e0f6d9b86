// The chain's own 10^x and tanh against a double-precision reference: within
// 2 ulp everywhere on the swept ranges, and exact where the chain needs it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FloatMath.hpp"

using namespace DISTRHO::fmath;

namespace {

// Error in units of the float spacing at the exact value.
double ulpError(float got, double exact) {
    const double mag = std::fabs(exact);
    double ulp = std::ldexp(1.0, -149);
    if (mag >= FLT_MIN) {
        int e = 0;
        std::frexp(mag, &e);
        ulp = std::ldexp(1.0, e - 24);
    }
    return std::fabs(static_cast<double>(got) - exact) / ulp;
}

uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

float fromBits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

struct Worst {
    double ulps = 0.0;
    float at = 0.0f;
    void take(float x, double e) {
        if (e > ulps) {
            ulps = e;
            at = x;
        }
    }
};

// Both signs of every 97th float pattern from 0 up to limit (dense near 0,
// where the patterns crowd), then a linear sweep of the whole range.
template <class F, class R>
Worst sweep(float limit, F fn, R ref) {
    Worst w;
    auto check = [&](float x) { w.take(x, ulpError(fn(x), ref(static_cast<double>(x)))); };
    for (uint32_t u = 0; u <= bits(limit); u += 97) {
        check(fromBits(u));
        check(-fromBits(u));
    }
    const int steps = 2000000;
    for (int i = 0; i <= steps; ++i)
        check(-limit + 2.0f * limit * static_cast<float>(i) / static_cast<float>(steps));
    return w;
}

}  // namespace

TEST(FloatMath, WithinTwoUlpOfTheDoubleReference) {
    const Worst e10 = sweep(6.0f, exp10f1, [](double x) { return std::pow(10.0, x); });
    EXPECT_LE(e10.ulps, 2.0) << "10^x at " << e10.at;
    const Worst th = sweep(20.0f, tanhf1, [](double x) { return std::tanh(x); });
    EXPECT_LE(th.ulps, 2.0) << "tanh at " << th.at;
}

TEST(FloatMath, ExactValues) {
    EXPECT_EQ(bits(exp10f1(0.0f)), bits(1.0f));
    EXPECT_EQ(bits(exp10f1(-0.0f)), bits(1.0f));
    EXPECT_EQ(bits(tanhf1(0.0f)), bits(0.0f));
    EXPECT_EQ(bits(tanhf1(-0.0f)), bits(-0.0f));
    // Tiny arguments: tanh(x) rounds to x itself.
    for (float x : {1e-30f, FLT_MIN, FLT_MIN / 16.0f, 1e-9f})
        EXPECT_EQ(tanhf1(x), x) << x;
    // Large arguments saturate to exactly +-1, infinities included.
    for (float x : {9.02f, 9.5f, 12.0f, 20.0f, 1e30f, FLT_MAX, INFINITY}) {
        EXPECT_EQ(tanhf1(x), 1.0f) << x;
        EXPECT_EQ(tanhf1(-x), -1.0f) << x;
    }
}

TEST(FloatMath, TanhIsOdd) {
    for (uint32_t u = 0; u <= bits(20.0f); u += 4099) {
        const float x = fromBits(u);
        ASSERT_EQ(bits(tanhf1(-x)), bits(tanhf1(x)) ^ 0x80000000u) << x;
    }
}

// Each lane is computed on its own: a vector call gives what the single calls give.
TEST(FloatMath, LanesAreIndependent) {
    const float in[4] = {-2.7f, 0.1f, -0.05f, 5.3f};
    alignas(16) float e[4], t[4];
    _mm_store_ps(e, exp10Ps(_mm_loadu_ps(in)));
    _mm_store_ps(t, tanh(DISTRHO::simd::F4{_mm_loadu_ps(in)}).v);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(e[k], exp10f1(in[k])) << k;
        EXPECT_EQ(t[k], tanhf1(in[k])) << k;
    }
}
