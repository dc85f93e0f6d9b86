/*
 * Builds RGBA colors from 0..255 integers or 0..1 floats, clamping every channel into 0..1, and
 * compares them channel by channel with exact float equality; the default color is opaque black.
 */
#include "Color.hpp"

START_NAMESPACE_DGL

namespace {
float clamp01(float v) noexcept
{
    // NaN goes to 0 so that a bad input can never leak into the frame.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}
}

Color::Color() noexcept : red(0.0f), green(0.0f), blue(0.0f), alpha(1.0f) {}

// Integers are divided by 255 before clamping, so 128 gives about 0.502 and 300 clamps to 1.
Color::Color(int r, int g, int b, float a) noexcept
    : red(clamp01(static_cast<float>(r) / 255.0f)),
      green(clamp01(static_cast<float>(g) / 255.0f)),
      blue(clamp01(static_cast<float>(b) / 255.0f)),
      alpha(clamp01(a))
{
}

Color::Color(float r, float g, float b, float a) noexcept
    : red(clamp01(r)), green(clamp01(g)), blue(clamp01(b)), alpha(clamp01(a))
{
}

bool Color::operator==(const Color& o) const noexcept
{
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
}

bool Color::operator!=(const Color& o) const noexcept
{
    return !(*this == o);
}

END_NAMESPACE_DGL
