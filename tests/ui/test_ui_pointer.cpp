// Pointer handling, through the offscreen window and the bridge. The window
// is 960 x 640, so window pixels are design units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditorHarness.hpp"

using namespace uitest;

namespace {

using Access = QuorbelUITestAccess;

std::vector<Event> presetStep(uint32 program)
{
    std::vector<Event> events;
    for (uint32 p = 0; p < kInputParameterCount; ++p)
        appendEdit(events, p, kPresetValues[program][p]);
    return events;
}

// A press, then its release (which ends any drag it began).
struct PressCase {
    const char* what;
    uint32 button;
    double x, y;
    enum Effect { None, PresetStep, BypassToggle, DragMix, ResetImprove } effect;
};

// Each case builds a fresh Editor, so the preset index starts at 0 and no drag is open. Measured
// from the cases, the preset bar covers x 47 to 712 and bypass covers 735 to 911, both with edges
// included, over y 133 to 165. Knob hits reach radius plus 12: 47 for mix and 87 for the main
// knob, with the edge itself excluded. Button 1 presses or drags, button 3 resets a knob, and
// every other button is ignored.
TEST(UiPointer, PressesOnAreasAndKnobs)
{
    const PressCase cases[] = {
        {"preset bar top-left corner", 1, 47, 133, PressCase::PresetStep},
        {"preset bar bottom-right corner", 1, 712, 165, PressCase::PresetStep},
        {"gap between bar and button", 1, 712.5, 150, PressCase::None},
        {"bypass left edge", 1, 735, 150, PressCase::BypassToggle},
        {"bypass bottom-right corner", 1, 911, 165, PressCase::BypassToggle},
        {"right of bypass", 1, 911.5, 150, PressCase::None},
        {"just above the row", 1, 300, 132.9, PressCase::None},
        {"just below the row", 1, 300, 165.1, PressCase::None},
        {"middle on bypass", 3, 800, 150, PressCase::None},
        {"right on preset bar", 2, 100, 150, PressCase::None},
        {"side button on preset bar", 4, 100, 150, PressCase::None},
        {"mix knob, exactly 47 above", 1, 788, 328, PressCase::None},
        {"mix knob, 46.5 above", 1, 788, 328.5, PressCase::DragMix},
        {"right on a knob", 2, 250, 291, PressCase::None},
        {"side button on a knob", 5, 250, 291, PressCase::None},
        {"middle on the main knob", 3, 250 + 86.9, 291, PressCase::ResetImprove},
        {"middle just outside the main knob", 3, 250 + 87, 291, PressCase::None},
        {"empty panel", 1, 100, 250, PressCase::None},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor;
        // Starts improve away from its reset value of 45, so a reset shows as a change and every
        // other effect leaves 80, except that a preset step loads preset 1's value.
        editor.values()[kImprove] = 80.0f;
        // Only the press is sent, with no release, so a drag it begins is still open when
        // dragIndex is checked below.
        const bool handled = Access::mouse(editor.ui(), c.button, true, c.x, c.y);
        EXPECT_EQ(handled, c.effect != PressCase::None);
        std::vector<Event> expected;
        switch (c.effect) {
        case PressCase::None:
            break;
        case PressCase::PresetStep:
            // A fresh editor is on program 0, so one step loads program 1.
            expected = presetStep(1);
            break;
        case PressCase::BypassToggle:
            appendEdit(expected, kBypass, 1.0f);
            break;
        case PressCase::DragMix:
            expected.push_back(begin(kMix));
            break;
        case PressCase::ResetImprove:
            appendEdit(expected, kImprove, 45.0f);
            break;
        }
        EXPECT_EQ(editor.log, expected);
        // The index moves only on a preset step. A drag, a toggle or a reset leaves it at 0.
        EXPECT_EQ(Access::presetIndex(editor.ui()), c.effect == PressCase::PresetStep ? 1u : 0u);
        EXPECT_EQ(Access::dragIndex(editor.ui()), c.effect == PressCase::DragMix ? int32(kMix) : -1);
        const float improve = c.effect == PressCase::ResetImprove ? 45.0f
                              : c.effect == PressCase::PresetStep ? kPresetValues[1][kImprove]
                                                                  : 80.0f;
        EXPECT_EQ(editor.values()[kImprove], improve);
    }
}

// Each press at (300, 149) lands in the preset bar. The release after it must add nothing to the
// log, and the program reached follows the press count modulo kPresetCount.
TEST(UiPointer, FivePresetPressesCycleBackWithTenGesturesEach)
{
    Editor editor;
    for (uint32 press = 1; press <= 5; ++press) {
        editor.log.clear();
        editor.window->mousePress(1, 300, 149);
        editor.window->mouseRelease(1, 300, 149);
        const uint32 program = press % kPresetCount;
        EXPECT_EQ(editor.log, presetStep(program)) << "press " << press;
        EXPECT_EQ(Access::presetIndex(editor.ui()), program);
        for (uint32 p = 0; p < kInputParameterCount; ++p)
            EXPECT_EQ(editor.values()[p], kPresetValues[program][p]);
    }
    // The program before the wrap had bypass on and so the editor showed it.
    EXPECT_EQ(kPresetValues[4][kBypass], 1.0f);
}

// The bar steps from whatever program the host last reported, not from the editor's own count.
// After 3 it goes to 4, and a second step wraps to 0.
TEST(UiPointer, PresetBarGoesOnFromTheReportedProgram)
{
    Editor editor;
    editor.bridge->reportProgramLoaded(3);
    editor.log.clear();
    editor.window->mousePress(1, 300, 149);
    EXPECT_EQ(editor.log, presetStep(4));
    // There is no release between the two presses. Each press steps on its own.
    editor.window->mousePress(1, 300, 149);  // a double click: two steps
    EXPECT_EQ(Access::presetIndex(editor.ui()), 0u);
}

// The toggle reads values above 0.5 as on and sets 0. It reads 0.5, anything lower and NaN as off
// and sets 1. For example, 0.51 becomes 0, 0.5 becomes 1 and 7 becomes 0.
TEST(UiPointer, BypassToggleThreshold)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float before, after;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}, {0.75f, 0.0f}, {0.51f, 0.0f}, {nan, 1.0f}, {7.0f, 0.0f}};
    for (const auto& c : cases) {
        Editor editor;
        editor.bridge->reportParameterChanged(kBypass, c.before);
        editor.log.clear();
        // (823, 149) lies inside the bypass button.
        editor.window->mousePress(1, 823, 149);
        std::vector<Event> expected;
        appendEdit(expected, kBypass, c.after);
        EXPECT_EQ(editor.log, expected) << c.before;
        EXPECT_EQ(editor.values()[kBypass], c.after);
    }
}

// Each motion is worked out from the press point and the value at the press, never from the
// previous motion. One unit of travel takes 6 pixels, so the 30-unit range spans 180 pixels. For
// example, dy -18 gives 0 + 18/6 = 3, and dy 144 gives -24. Results are clamped to -24..6, so dy
// -36 and dy -90 both give 6.
TEST(UiPointer, DragTravelIsWorkedOutFromThePressAndClamped)
{
    // The output knob, range -24 to 6, centre (790, 507), starting at 0.
    Editor editor;
    editor.window->mousePress(1, 790, 507);
    EXPECT_EQ(editor.log, std::vector<Event>{begin(kOutput)});
    editor.log.clear();

    const struct {
        double dy;  // relative to the press, up is negative
        float expected;
    } steps[] = {{-36, 6.0f}, {-90, 6.0f}, {-18, 3.0f}, {0, 0.0f}, {144, -24.0f}, {300, -24.0f}, {-6, 1.0f}};
    for (const auto& s : steps) {
        editor.log.clear();
        // The 400-pixel sideways offset changes nothing. Only vertical travel counts.
        editor.window->mouseMotion(790 + 400, 507 + s.dy);  // x does not count
        EXPECT_EQ(editor.log, (std::vector<Event>{value(kOutput, s.expected), repaintEv()})) << s.dy;
        EXPECT_FLOAT_EQ(editor.values()[kOutput], s.expected);
    }
    EXPECT_EQ(Access::hoverIndex(editor.ui()), -1);  // not tracked during a drag

    editor.log.clear();
    // The drag holds the pointer, so a release far outside the window still ends it and counts as
    // handled.
    EXPECT_TRUE(Access::mouse(editor.ui(), 1, false, 2000, -500));  // captured: outside the window
    EXPECT_EQ(editor.log, std::vector<Event>{end(kOutput)});
    editor.log.clear();
    // With no drag open, motion over the empty panel and a release both report unhandled and log
    // nothing.
    EXPECT_FALSE(Access::motion(editor.ui(), 100, 250));
    EXPECT_FALSE(Access::mouse(editor.ui(), 1, false, 100, 250));  // no drag to end
    EXPECT_TRUE(editor.log.empty());
}

// A second button pressed during a drag acts on its own. Middle on punch resets it to 25 as a
// separate edit, and the release of button 3 then ends the mix drag even though button 1 began it.
TEST(UiPointer, ReleaseOfAnyButtonEndsTheDrag)
{
    Editor editor;
    editor.window->mousePress(1, 788, 375);    // drag mix
    editor.window->mousePress(3, 640, 235);    // middle on punch: its own gesture
    editor.window->mouseRelease(3, 640, 235);  // ends the mix drag
    std::vector<Event> expected{begin(kMix)};
    appendEdit(expected, kPunch, 25.0f);
    expected.push_back(end(kMix));
    EXPECT_EQ(editor.log, expected);
    EXPECT_EQ(Access::dragIndex(editor.ui()), -1);

    editor.log.clear();
    // After the drag has ended, motion only updates the hover, so the log may hold repaints and
    // nothing else.
    editor.window->mouseMotion(788, 100);  // no drag: edits nothing
    editor.window->mouseRelease(1, 788, 100);
    for (const Event& e : editor.log)
        EXPECT_EQ(e.kind, Event::Repaint);
}

// A host value arriving mid-drag shows at once, but the next motion is worked out from the press's
// value again. Here 18 pixels down is 10% of the 0..100 range, so 100 becomes 90 and the host's 10
// is lost.
TEST(UiPointer, HostValueDuringADragHoldsUntilTheNextMotion)
{
    Editor editor;
    editor.window->mousePress(1, 788, 375);  // mix at 100
    editor.bridge->reportParameterChanged(kMix, 10.0f);
    EXPECT_EQ(editor.values()[kMix], 10.0f);
    editor.log.clear();
    editor.window->mouseMotion(788, 375 + 18);  // 10% down from the press's 100
    EXPECT_EQ(editor.log, (std::vector<Event>{value(kMix, 90.0f), repaintEv()}));
}

// One notch of 120 moves a knob by 1% of its range, scaled linearly. Input moves 0.36, so its
// range is 36 wide, and a half notch on low moves 0.5. The result is clamped to the range, and a
// NaN start counts as the maximum.
TEST(UiPointer, WheelStepsAPercentOfTheRangePerNotch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        uint32 param;
        double x, y;
        float start;
        double wheel;  // system units, 120 per notch
        bool horizontal;
        float expected;
    } cases[] = {
        {"input up", kInput, 170, 507, 0.0f, 120, false, 0.36f},
        {"input down", kInput, 170, 507, 0.0f, -120, false, -0.36f},
        {"main knob up", kImprove, 250, 291, 45.0f, 120, false, 46.0f},
        {"half a notch", kLow, 492, 235, 35.0f, 60, false, 35.5f},
        {"clamped at the top", kMix, 788, 375, 100.0f, 360, false, 100.0f},
        {"clamped at the bottom", kOutput, 790, 507, -23.9f, -240, false, -24.0f},
        {"horizontal wheel sends the current value", kPunch, 640, 235, 25.0f, 120, true, 25.0f},
        {"not a number becomes the maximum", kClean, 788, 235, nan, 120, false, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor;
        editor.bridge->reportParameterChanged(c.param, c.start);
        editor.log.clear();
        if (c.horizontal)
            editor.window->mouseHorizontalWheel(c.x, c.y, c.wheel);
        else
            editor.window->mouseWheel(c.x, c.y, c.wheel);
        // Every wheel step is a whole gesture of four events: begin, value, repaint and end. A
        // horizontal wheel still sends one, carrying the unchanged value.
        ASSERT_EQ(editor.log.size(), 4u);
        EXPECT_EQ(editor.log[0], begin(c.param));
        EXPECT_EQ(editor.log[1].kind, Event::Value);
        EXPECT_NEAR(editor.log[1].value, c.expected, 1e-5f);
        EXPECT_EQ(editor.log[2], repaintEv());
        EXPECT_EQ(editor.log[3], end(c.param));
        EXPECT_EQ(editor.values()[c.param], editor.log[1].value);
    }
}

// The wheel acts on the knob under the pointer, not on the hovered knob. Turning it over the empty
// panel edits nothing and leaves the hover where it was.
TEST(UiPointer, WheelOffTheKnobsDoesNothing)
{
    Editor editor;
    editor.window->mouseMotion(250, 291);  // hover the main knob
    editor.log.clear();
    editor.window->mouseWheel(100, 250, 120);
    EXPECT_TRUE(editor.log.empty());
    EXPECT_EQ(Access::hoverIndex(editor.ui()), int32(kImprove));
    EXPECT_EQ(editor.values()[kImprove], 45.0f);
}

// Repaints follow changes of the hovered index only. Moving within one knob, or between two empty
// points, repaints nothing.
TEST(UiPointer, HoverRepaintsOnlyWhenItChanges)
{
    Editor editor;
    const struct {
        double x, y;
        int32 hover;
        bool repaint;
    } moves[] = {
        {100, 250, -1, false},         // nothing to nothing
        {788, 375, kMix, true},        // onto the mix knob
        {790, 380, kMix, false},       // about inside it
        {800, 390, kMix, false},
        {170, 507, kInput, true},      // onto the input knob
        {100, 250, -1, true},          // off all knobs
    };
    for (const auto& m : moves) {
        editor.log.clear();
        editor.window->mouseMotion(m.x, m.y);
        EXPECT_EQ(Access::hoverIndex(editor.ui()), m.hover) << m.x << "," << m.y;
        EXPECT_EQ(editor.log, m.repaint ? std::vector<Event>{repaintEv()} : std::vector<Event>{});
    }
    // A drag freezes the hover, and ending it leaves it as it was.
    editor.window->mousePress(1, 250, 291);
    editor.window->mouseMotion(640, 235);
    EXPECT_EQ(Access::hoverIndex(editor.ui()), -1);
    editor.window->mouseRelease(1, 640, 235);
    EXPECT_EQ(Access::hoverIndex(editor.ui()), -1);
}

// The hit circle has radius knob.radius + 12 and the test is strict. A point at exactly that
// distance misses, and a NaN coordinate never hits.
TEST(UiPointer, HitTestCirclesAndOrder)
{
    Editor editor;
    const QuorbelUI& ui = editor.ui();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const KnobSpec& knob : kKnobLayout) {
        const float r = knob.radius + 12.0f;
        EXPECT_EQ(ui.hitTestKnob(knob.x, knob.y), knob.param);
        EXPECT_EQ(ui.hitTestKnob(knob.x + r - 0.01f, knob.y), knob.param);
        EXPECT_EQ(ui.hitTestKnob(knob.x, knob.y - r), -1);  // strict
        EXPECT_EQ(ui.hitTestKnob(knob.x - r, knob.y), -1);
    }
    EXPECT_EQ(ui.hitTestKnob(nan, 291), -1);
    EXPECT_EQ(ui.hitTestKnob(250, nan), -1);
}

// The window is 780 wide against 960 design units, so pointer pixels are divided by 0.8125 on the
// way in.
TEST(UiPointer, MappingAtTheDefaultSize)
{
    // At 780 x 520 the bounds move with the window: pixel = design x 0.8125.
    Editor editor(1.0, 780, 520);
    editor.window->mousePress(1, 47 * 0.8125, 133 * 0.8125);
    EXPECT_EQ(Access::presetIndex(editor.ui()), 1u);
    editor.log.clear();
    editor.window->mousePress(1, 788 * 0.8125, 375 * 0.8125);
    EXPECT_EQ(editor.log, std::vector<Event>{begin(kMix)});
    // The drag start is stored in design units: 375 × 0.8125 pixels maps back to 375.
    EXPECT_FLOAT_EQ(Access::dragStartY(editor.ui()), 375.0f);
}

}  // namespace
