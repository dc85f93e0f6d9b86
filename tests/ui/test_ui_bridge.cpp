// The editor bridge and the editor's class-level behaviour: opening reports,
// the 16 ms exchange, drawing only on request, scale factor and minimum size,
// resize negotiation, and the two mappings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditorHarness.hpp"
#include "Environment.hpp"
#include "UIPrivate.hpp"
#include "WindowPrivate.hpp"

using namespace uitest;

namespace {

// ScaleEnv sets DPF_SCALE_FACTOR to the given text, or clears it when given null, for the lifetime
// of one test. The scale factor otherwise depends on whatever the process environment happens to
// hold.
struct ScaleEnv {
    explicit ScaleEnv(const char* v) {
        if (v != nullptr)
            testsupport::setEnvironment("DPF_SCALE_FACTOR", v);
        else
            testsupport::clearEnvironment("DPF_SCALE_FACTOR");
    }
    // Clearing on destruction, rather than restoring an earlier value, means every test that uses
    // ScaleEnv ends with the variable unset.
    ~ScaleEnv() { testsupport::clearEnvironment("DPF_SCALE_FACTOR"); }
};

TEST(UiBridge, NewEditorHoldsConstructionValuesBeforeReports)
{
    ScaleEnv env(nullptr);
    std::vector<Event> log;
    LoggingWindow window(log);
    DGL::Window::PrivateData data(window, 1.0);
    // The UI constructor picks up the window registered here, so registration must come before
    // createUI. It is cleared straight afterwards so that no pointer to this stack-local data
    // remains registered for a later construction.
    UI::PrivateData::setNextWindow(&data, nullptr, 0.0);
    std::unique_ptr<UI> raw(createUI());
    UI::PrivateData::setNextWindow(nullptr, nullptr, 0.0);
    QuorbelUI& ui = *static_cast<QuorbelUI*>(raw.get());

    // These are the values the constructor stores before anything reports. This test builds the UI
    // without a bridge, so no opening report overwrites them.
    const float expected[kParameterCount] = {0, 45, 35, 25, 35, 0, 15, 100, 0, 0, -90, -90, 0, 0};
    for (uint32 i = 0; i < kParameterCount; ++i)
        EXPECT_EQ(QuorbelUITestAccess::values(ui)[i], expected[i]) << i;
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(ui), 0u);
    EXPECT_EQ(QuorbelUITestAccess::dragIndex(ui), -1);
    EXPECT_EQ(QuorbelUITestAccess::hoverIndex(ui), -1);
    // The constructor asks for no redraw and sizes the window 780 x 520.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(window.getWidth(), 780u);
    EXPECT_EQ(window.getHeight(), 520u);
    // The editor is destroyed explicitly while the window and its private data it was built on are
    // still alive.
    raw.reset();
}

TEST(UiBridge, OpeningReportsProgramFirstThenEveryCachedValue)
{
    // Program 2 loaded, then the low-end parameter moved to 80, a meter live.
    FakeSource plugin;
    plugin.program = 2;
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        plugin.values[i] = kPresetValues[2][i];
    plugin.values[kLow] = 80.0f;
    plugin.values[kInPeak] = -12.5f;
    // Every mark bit and the program mark are set, so the opening has every cached value and the
    // program to deliver.
    plugin.marks = ~uint64(0);
    plugin.programMark = true;

    Editor editor(plugin, 1.0, 960, 640);
    ASSERT_TRUE(editor.bridge);
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(editor.ui()), 2u);
    EXPECT_EQ(editor.values()[kLow], 80.0f);  // would be 25 if the program came last
    EXPECT_EQ(editor.values()[kImprove], 50.0f);
    EXPECT_EQ(editor.values()[kInPeak], -12.5f);
    // The opening delivery costs exactly one frame.
    EXPECT_EQ(editor.bridge->getFramesDrawn(), 1u);

    // What the opening delivered is not delivered again at the first tick.
    editor.values()[kLow] = 1.0f;
    QuorbelUITestAccess::programLoaded(editor.ui(), 0);
    editor.settle();
    editor.window->advanceTime(16);
    EXPECT_EQ(editor.values()[kLow], 0.0f + kPresetValues[0][kLow]);
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(editor.ui()), 0u);
}

TEST(UiBridge, ExchangeDeliversMarksAndDrawsOnlyWhenAsked)
{
    Editor editor;
    // The opening frame is already counted here, so later checks compare against this baseline.
    const uint32 framesAtStart = editor.bridge->getFramesDrawn();

    // Idle ticks with nothing marked draw nothing.
    editor.window->advanceTime(16 * 20);
    EXPECT_EQ(editor.bridge->getFramesDrawn(), framesAtStart);
    // The present count matches the frames drawn, so each frame that is drawn is presented once.
    EXPECT_EQ(editor.window->getPresentCount(), framesAtStart);

    // Two meters and a program mark between ticks: one delivery, one frame.
    editor.source.mark(kOutPeak, -3.0f);
    editor.source.mark(kLowGr, 4.5f);
    editor.source.program = 4;
    editor.source.programMark = true;
    // At 15 ms one 16 ms period has not yet passed, so nothing is delivered.
    editor.window->advanceTime(15);
    EXPECT_EQ(editor.values()[kOutPeak], -90.0f);  // not before the tick
    editor.window->advanceTime(1);
    EXPECT_EQ(editor.values()[kOutPeak], -3.0f);
    EXPECT_EQ(editor.values()[kLowGr], 4.5f);
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(editor.ui()), 4u);
    // The bypass value comes from program 4, which the program mark delivers along with the
    // meters.
    EXPECT_EQ(editor.values()[kBypass], 1.0f);
    EXPECT_EQ(editor.bridge->getFramesDrawn(), framesAtStart + 1);

    // The marks were consumed by the delivery, so later idle ticks draw nothing more.
    editor.window->advanceTime(16 * 5);
    EXPECT_EQ(editor.bridge->getFramesDrawn(), framesAtStart + 1);
}

TEST(UiBridge, ManyRepaintRequestsBeforeAPaintGiveOneFrame)
{
    Editor editor;
    const uint32 frames = editor.bridge->getFramesDrawn();
    // Each report asks for a repaint. All 50 requests are coalesced into the single frame drawn at
    // the next tick.
    for (uint32 i = 0; i < 50; ++i)
        editor.bridge->reportParameterChanged(kInPeak, -float(i));
    EXPECT_EQ(editor.bridge->getFramesDrawn(), frames);  // never inside the request
    editor.window->advanceTime(16);
    EXPECT_EQ(editor.bridge->getFramesDrawn(), frames + 1);
}

TEST(UiBridge, EditsReachTheSinkOnlyForInputParameters)
{
    Editor editor;
    UI& ui = editor.ui();
    ui.editParameter(kMix, true);
    ui.setParameterValue(kMix, 50.0f);
    ui.editParameter(kMix, false);
    ui.setParameterValue(kInPeak, 3.0f);  // a meter: not the editor's to set
    // An edit of an index outside the parameter range produces no event. The NaN value that
    // follows is not forwarded either, so the log holds only the one complete gesture.
    ui.editParameter(kParameterCount, true);
    ui.setParameterValue(kMix, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(editor.log, (std::vector<Event>{begin(kMix), value(kMix, 50.0f), end(kMix)}));
}

TEST(UiBridge, ParameterAndProgramReportsFollowTheirRules)
{
    Editor editor;
    QuorbelUI& ui = editor.ui();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Both out-of-range indexes are tested, including 0xFFFFFFFF, so a wrap-around in an index
    // check would show up here.
    QuorbelUITestAccess::parameterChanged(ui, kParameterCount, 5.0f);
    QuorbelUITestAccess::parameterChanged(ui, 0xFFFFFFFFu, 5.0f);
    QuorbelUITestAccess::programLoaded(ui, kPresetCount);
    QuorbelUITestAccess::programLoaded(ui, 0xFFFFFFFFu);
    EXPECT_TRUE(editor.log.empty());  // no effect, no redraw
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(ui), 0u);

    QuorbelUITestAccess::parameterChanged(ui, kLowGr, 4.5f);
    // Reported values are stored as given. They are not clamped: 250 stays 250 and NaN stays NaN.
    QuorbelUITestAccess::parameterChanged(ui, kMix, 250.0f);
    QuorbelUITestAccess::parameterChanged(ui, kPunch, nan);
    QuorbelUITestAccess::parameterChanged(ui, kLow, editor.values()[kLow]);  // same value: still a redraw
    EXPECT_EQ(editor.values()[kLowGr], 4.5f);
    EXPECT_EQ(editor.values()[kMix], 250.0f);
    EXPECT_TRUE(std::isnan(editor.values()[kPunch]));
    EXPECT_EQ(editor.log, std::vector<Event>(4, repaintEv()));
    editor.log.clear();

    QuorbelUITestAccess::programLoaded(ui, 4);
    EXPECT_EQ(QuorbelUITestAccess::presetIndex(ui), 4u);
    // The input parameters take program 4's preset values in order.
    const float program4[kInputParameterCount] = {0, 0, 0, 0, 0, 0, 0, 100, 0, 1};
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        EXPECT_EQ(editor.values()[i], program4[i]) << i;
    EXPECT_EQ(editor.values()[kLowGr], 4.5f);  // meters stay
    EXPECT_EQ(editor.log, std::vector<Event>{repaintEv()});  // nothing sent to the host
}

TEST(UiBridge, ReportsDoNotEndADrag)
{
    Editor editor;
    editor.window->mousePress(1, 788, 375);  // mix knob
    QuorbelUITestAccess::parameterChanged(editor.ui(), kMix, 10.0f);
    QuorbelUITestAccess::programLoaded(editor.ui(), 1);
    // The drag on kMix survives both reports. Its start value stays at what mix held at the press
    // (100), not the 10 reported afterwards.
    EXPECT_EQ(QuorbelUITestAccess::dragIndex(editor.ui()), int32(kMix));
    EXPECT_EQ(QuorbelUITestAccess::dragStartValue(editor.ui()), 100.0f);
}

TEST(UiBridge, ClosingInTheMiddleOfADragEndsItsGesture)
{
    Editor editor;
    editor.window->mousePress(1, 788, 375);  // a drag on the mix knob opens its gesture
    // The right-button press on the same knob also happens while the left drag is still open.
    editor.window->mousePress(3, 788, 375);  // a reset of the same knob nests a gesture of its own
    editor.log.clear();
    editor.bridge.reset();  // the host closes the window before the release
    std::vector<Event> ends;
    for (const Event& e : editor.log)
        if (e == end(kMix))
            ends.push_back(e);
    // Exactly one end(kMix) must be emitted when the window closes, despite the two presses.
    EXPECT_EQ(ends, std::vector<Event>{end(kMix)});

    Editor finished;  // a completed drag leaves nothing to end
    finished.window->mousePress(1, 788, 375);
    finished.window->mouseRelease(1, 788, 375);
    finished.log.clear();
    finished.bridge.reset();
    EXPECT_TRUE(finished.log.empty());
}

TEST(UiBridge, ScaleFactorSizesWindowAndMinimum)
{
    ScaleEnv env(nullptr);
    struct Case {
        double scale;
        uint32 width, height, minWidth, minHeight;
    };
    const Case cases[] = {
        {1.0, 780, 520, 600, 400},   {1.15, 896, 598, 690, 459}  /* 780 x 1.15 = 896.99999999999989 */,  {1.25, 975, 650, 750, 500},
        {1.5, 1170, 780, 900, 600}, {2.0, 1560, 1040, 1200, 800},
    };
    for (const Case& c : cases) {
        Editor editor(c.scale, 0, 0);
        ASSERT_TRUE(editor.bridge);
        EXPECT_DOUBLE_EQ(editor.bridge->getScaleFactor(), c.scale);
        EXPECT_EQ(editor.bridge->getWidth(), c.width) << c.scale;
        EXPECT_EQ(editor.bridge->getHeight(), c.height) << c.scale;
        EXPECT_EQ(editor.ui().getWidth(), c.width) << c.scale;
        uint32 w = 1, h = 1;
        // Asking for 1 × 1 raises the size to the scaled minimum. The geometry constraints report
        // the same minimum with the ratio kept.
        editor.bridge->adjustSize(w, h);
        EXPECT_EQ(w, c.minWidth) << c.scale;
        EXPECT_EQ(h, c.minHeight) << c.scale;
        bool keepRatio = false;
        editor.bridge->getGeometryConstraints(w, h, keepRatio);
        EXPECT_EQ(w, c.minWidth) << c.scale;
        EXPECT_EQ(h, c.minHeight) << c.scale;
        EXPECT_TRUE(keepRatio);
    }
}

TEST(UiBridge, ScaleFactorSources)
{
    struct Case {
        const char* env;
        double host, display, expected;
    };
    const Case cases[] = {
        {nullptr, 1.5, 2.0, 1.5},   // the host's content scale first
        {"1.75", 1.25, 2.0, 1.25},  // ... even over the environment
        {"1.75", 0.0, 2.0, 1.75},   // then the environment
        {"0.5", 0.0, 2.0, 1.0},     // which is at least 1
        {"junk", 0.0, 2.0, 1.0},
        {"inf", 0.0, 2.0, 1.0},
        {nullptr, 0.0, 2.0, 2.0},   // then the display
        {nullptr, 0.0, 0.0, 1.0},   // else 1
        {"", 0.0, 1.25, 1.25},      // an empty variable counts as none
        {nullptr, 1e7, 0.0, 16.0},  // absurd factors are limited, so sizes stay whole pixels
        {"1e300", 0.0, 0.0, 16.0},
        {nullptr, 0.0, 1e9, 16.0},
    };
    for (const Case& c : cases) {
        ScaleEnv env(c.env);
        // The order of precedence is the host's factor, then the environment, then the display,
        // then 1. A value from the environment below 1 becomes 1, and one that fails to parse or
        // is infinite falls through. Every source is capped at 16.
        EXPECT_DOUBLE_EQ(DGL::computeWindowScaleFactor(c.host, c.display), c.expected)
            << (c.env ? c.env : "(unset)") << " host " << c.host << " display " << c.display;
    }
}

TEST(UiBridge, ResizeNegotiationKeepsMinimumAndRatio)
{
    ScaleEnv env(nullptr);
    Editor editor(1.0, 0, 0);
    struct Case {
        uint32 w, h, ew, eh;
    };
    const Case cases[] = {
        {500, 300, 600, 400},    {780, 520, 780, 520},    {900, 520, 780, 520},
        {1000, 1000, 1000, 667}, {599, 1200, 600, 400}, {2000, 100, 600, 400},
    };
    for (const Case& c : cases) {
        uint32 w = c.w, h = c.h;
        editor.bridge->adjustSize(w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
        EXPECT_NEAR(double(w) / double(h), 1.5, 0.002);
    }
    // A size the host imposes is applied as given; the widget follows.
    editor.bridge->setSize(900, 520);
    EXPECT_EQ(editor.ui().getWidth(), 900u);
    EXPECT_EQ(editor.ui().getHeight(), 520u);
    EXPECT_EQ(editor.ui().getWindow().getWidth(), 900u);
}

TEST(UiBridge, PointerMappingUndoesTheWindowSize)
{
    struct Case {
        uint32 w, h;
        double px, py;
        float dx, dy;
    };
    const Case cases[] = {
        {780, 520, 390, 260, 480, 320}, {780, 520, 0, 0, 0, 0},         {780, 520, 780, 520, 960, 640},
        {960, 480, 480, 240, 480, 320}, {780, 520, -78, 1040, -96, 1280},
    };
    Editor editor;
    for (const Case& c : cases) {
        editor.bridge->setSize(c.w, c.h);
        EXPECT_FLOAT_EQ(QuorbelUITestAccess::mapX(editor.ui(), c.px), c.dx);
        EXPECT_FLOAT_EQ(QuorbelUITestAccess::mapY(editor.ui(), c.py), c.dy);
    }
}

TEST(UiBridge, ClosingDeletesTheWindowAndAFailedOpenLeavesNothing)
{
    struct WatchedWindow final : KitPlatform::OffscreenWindow {
        bool* gone;
        explicit WatchedWindow(bool* g) : gone(g) {}
        ~WatchedWindow() override { *gone = true; }
    };
    bool windowGone = false;
    FakeSource source;
    std::vector<Event> log;
    RecordingSink sink(log);
    // The bridge takes ownership of the window. WatchedWindow's destructor shows that destroying
    // the bridge deletes it.
    auto bridge = UIBridge::create(source, sink, std::unique_ptr<KitPlatform::PlatformWindow>(new WatchedWindow(&windowGone)),
                                   UIBridge::Options{});
    ASSERT_TRUE(bridge);
    bridge.reset();
    EXPECT_TRUE(windowGone);
    // Without a window, create returns null rather than a bridge.
    EXPECT_EQ(UIBridge::create(source, sink, nullptr, UIBridge::Options{}), nullptr);
}

}  // namespace
