// An RGBA colour with float components in [0, 1], not premultiplied.
#pragma once

#include "Base.hpp"

START_NAMESPACE_DGL

struct Color {
    float red, green, blue, alpha;

    // Opaque black.
    Color() noexcept;
    // 8-bit components (0..255), each divided by 255 and clamped to [0, 1].
    Color(int red, int green, int blue, float alpha = 1.0f) noexcept;
    // Float components, each clamped to [0, 1].
    Color(float red, float green, float blue, float alpha = 1.0f) noexcept;

    bool operator==(const Color& other) const noexcept;
    bool operator!=(const Color& other) const noexcept;
};

END_NAMESPACE_DGL
