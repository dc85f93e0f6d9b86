// Speed of the drawing layer: a frame shaped like the editor's (a backdrop,
// panels, nine knobs with arcs, gradients and texts, four meters) at 1x and 2x.
#include "NanoVG.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

using DGL::Color;
using DGL::NanoVG;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Draws in a 960x640 design space and scales it to w by h; 780x520 gives 0.8125 on both axes and
// 1560x1040 gives 1.625, so the proportions stay.
void drawFrame(NanoVG& vg, unsigned w, unsigned h)
{
    vg.beginFrame(w, h);
    vg.save();
    vg.scale(w / 960.0f, h / 640.0f);
    vg.fontFace("__dpf_dejavusans_ttf__");

    vg.beginPath();
    vg.rect(0, 0, 960, 640);
    vg.fillPaint(vg.linearGradient(0, 0, 0, 640, Color(30, 33, 38), Color(18, 20, 23)));
    vg.fill();
    for (int i = 0; i < 3; ++i) {
        vg.beginPath();
        vg.roundedRect(20.0f + 310.0f * i, 70, 300, 420, 10);
        vg.fillColor(Color(36, 40, 46));
        vg.fill();
        vg.strokeColor(Color(60, 66, 74));
        vg.strokeWidth(1.5f);
        vg.stroke();
    }
    char buf[32];
    for (int k = 0; k < 9; ++k) {
        const bool large = k < 3;
        // The first three knobs are large, in one row at y 200; the others sit in two rows at y
        // 330 (k 3 to 5) and 420 (k 6 to 8); k % 3 puts each in one of the three panels at x 170,
        // 480 or 790.
        const float cx = 170.0f + 310.0f * (k % 3), cy = large ? 200.0f : 330.0f + 90.0f * ((k - 3) / 3);
        const float r = large ? 80.0f : 30.0f, sw = large ? 10.0f : 5.0f;
        // The knob values step from 0.1 to 0.9, so each value arc has a different length.
        const float t = 0.1f + 0.1f * k;
        vg.beginPath();
        // The track runs from 3π/4 to 9π/4, a sweep of 1.5π; the value arc covers t of it, e.g. k
        // 0 ends at 3π/4 + 0.15π.
        vg.arc(cx, cy, r, 3 * kPi / 4, 9 * kPi / 4, NanoVG::CW);
        vg.strokeColor(Color(43, 49, 54));
        vg.strokeWidth(sw);
        vg.stroke();
        vg.beginPath();
        vg.arc(cx, cy, r, 3 * kPi / 4, 3 * kPi / 4 + t * 1.5f * kPi, NanoVG::CW);
        vg.strokeColor(Color(255, 160, 60));
        vg.stroke();
        vg.beginPath();
        // The face is inset by the stroke width plus 4: radius 66 for a large knob, 21 for a small
        // one.
        vg.circle(cx, cy, r - sw - 4);
        vg.fillPaint(vg.linearGradient(cx, cy - r, cx, cy + r, Color(70, 76, 84), Color(32, 35, 40)));
        vg.fill();
        const float a = 3 * kPi / 4 + t * 1.5f * kPi;
        vg.beginPath();
        // The pointer runs from 30% of the radius to r - sw - 8, i.e. from 24 to 62 on a large
        // knob.
        vg.moveTo(cx + std::cos(a) * r * 0.3f, cy + std::sin(a) * r * 0.3f);
        vg.lineTo(cx + std::cos(a) * (r - sw - 8), cy + std::sin(a) * (r - sw - 8));
        vg.strokeColor(Color(230, 232, 235));
        vg.strokeWidth(3);
        vg.stroke();
        // The %+ format always prints a sign: k 0 gives "-24.0", k 8 gives "+18.4", well within
        // buf.
        std::snprintf(buf, sizeof(buf), "%+.1f", -24.0 + 5.3 * k);
        vg.fontSize(large ? 46 : 15);
        vg.fillColor(Color(220, 224, 230));
        vg.textAlign(NanoVG::ALIGN_CENTER | NanoVG::ALIGN_MIDDLE);
        vg.text(cx, cy, buf, nullptr);
        vg.fontSize(10);
        vg.fillColor(Color(140, 146, 154));
        vg.text(cx, cy + r + 22, "THRESHOLD", nullptr);
    }
    for (int m = 0; m < 4; ++m) {
        const float x = 40.0f + 230.0f * m, y = 560, width = 200;
        vg.beginPath();
        vg.roundedRect(x, y + 10, width, 8, 3);
        vg.fillColor(Color(43, 49, 54));
        vg.fill();
        vg.beginPath();
        // The four bars fill 20%, 40%, 60% and 80% of the track.
        vg.roundedRect(x, y + 10, width * (0.2f + 0.2f * m), 8, 3);
        // The gradient spans the whole track width, so a shorter bar shows only its start.
        vg.fillPaint(vg.linearGradient(x, 0, x + width, 0, Color(60, 200, 120), Color(240, 80, 60)));
        vg.fill();
        vg.fontSize(10);
        vg.fillColor(Color(140, 146, 154));
        vg.textAlign(NanoVG::ALIGN_LEFT | NanoVG::ALIGN_MIDDLE);
        vg.text(x, y, "INPUT PEAK", nullptr);
        vg.textAlign(NanoVG::ALIGN_RIGHT | NanoVG::ALIGN_MIDDLE);
        vg.text(x + width, y, "-12.3 dB", nullptr);
    }
    vg.fontSize(22);
    vg.textAlign(NanoVG::ALIGN_LEFT | NanoVG::ALIGN_MIDDLE);
    vg.fillColor(Color(230, 232, 235));
    vg.text(24, 34, "Plug-in title text", nullptr);
    // Pairs the save above, so the scale set for this frame does not stay on the drawing state
    // into the next one.
    vg.restore();
    vg.endFrame();
}

void BM_GfxFrame(benchmark::State& state)
{
    const unsigned w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    NanoVG vg;
    vg.loadSharedResources();
    // One frame drawn before the loop, so costs paid on the first frame fall outside the timed
    // iterations.
    drawFrame(vg, w, h);
    for (auto _ : state) {
        drawFrame(vg, w, h);
        benchmark::DoNotOptimize(vg.getFramePixels());
    }
}

} // namespace

// Pixel sizes: 780x520 is the 1x frame and 1560x1040 the 2x frame.
BENCHMARK(BM_GfxFrame)->Args({780, 520})->Args({1560, 1040})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
