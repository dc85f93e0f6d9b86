// Once its buffers have grown, drawing a frame allocates nothing.
#include "NanoVG.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "AllocationCounter.hpp"

using DGL::Color;
using DGL::NanoVG;

namespace {
// Draws a 960 by 640 layout scaled to the frame: a background, nine knobs that each have an arc, a
// gradient-filled circle and centred text, and then a rounded bar. Each call opens and closes its
// own frame, so the same scene can be drawn again and again while allocations are counted.
void drawScene(NanoVG& vg, unsigned w, unsigned h)
{
    vg.beginFrame(w, h);
    vg.save();
    // Maps design units to the frame, e.g. 780 by 520 gives 780/960 = 520/640 = 0.8125 on both
    // axes.
    vg.scale(w / 960.0f, h / 640.0f);
    vg.beginPath();
    vg.rect(0, 0, 960, 640);
    vg.fillColor(Color(20, 22, 25));
    vg.fill();
    vg.fontFace("__dpf_dejavusans_ttf__");
    for (int k = 0; k < 9; ++k) {
        const float cx = 100.0f + 90.0f * k, cy = 300.0f, r = 36.0f;
        vg.beginPath();
        vg.arc(cx, cy, r, 3 * 3.14159f / 4, 9 * 3.14159f / 4, NanoVG::CW);
        vg.strokeColor(Color(43, 49, 54));
        vg.strokeWidth(6);
        vg.stroke();
        vg.beginPath();
        vg.circle(cx, cy, r - 10);
        vg.fillPaint(vg.linearGradient(cx, cy - r, cx, cy + r, Color(70, 70, 80), Color(30, 30, 35)));
        vg.fill();
        vg.fontSize(15);
        vg.fillColor(Color(220, 220, 220));
        vg.textAlign(NanoVG::ALIGN_CENTER | NanoVG::ALIGN_MIDDLE);
        vg.text(cx, cy, "-12.5", nullptr);
    }
    vg.beginPath();
    vg.roundedRect(40, 500, 400, 20, 4);
    // This fill uses the last fill colour set in the loop, the light grey, because fillColor was
    // called after the gradient paint.
    vg.fill();
    vg.restore();
    vg.endFrame();
}
} // namespace

TEST(NanoVGAlloc, RedrawingAFrameAllocatesNothing)
{
    NanoVG vg;
    vg.loadSharedResources();
    // Two warm-up frames at the largest size let every buffer grow before counting starts, so the
    // counted frames only reuse memory.
    drawScene(vg, 780, 520);
    drawScene(vg, 780, 520);
    testsupport::armAllocationCounter();
    drawScene(vg, 780, 520);
    drawScene(vg, 600, 400);   // a smaller frame reuses the larger buffers
    EXPECT_EQ(testsupport::disarmAllocationCounter(), 0u);
}
