// The VST3 module's editor view through the kit's own interface: the
// wrapper's objects are linked into this program, the controller is made
// through GetPluginFactory, and the view comes from the kit-internal
// accessor (the Linux build's createView offers none, having no "win32"
// windows).
// An offscreen window factory stands in for the platform's windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "EditorHarness.hpp"
#include "OffscreenWindow.hpp"
#include "PlatformWindowFactory.hpp"
#include "StateBytes.hpp"
#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"
#include "Vst3View.hpp"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

extern "C" vst3::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace {

using namespace vst3;
using DISTRHO::QuorbelUI;
using DISTRHO::QuorbelUITestAccess;
using DISTRHO::kParameterTable;
using DISTRHO::kPresetValues;
using DISTRHO::kInputParameterCount;

std::vector<void*> gParents;  // the parent of every window made

using Edit = HandlerEdit;

using testsupport::stateText;

// Words 'DPF ', 'ctrl', 'Qrb1', 'Qrbl', each least significant byte first.
const unsigned char kControllerCid[16] = {0x20, 0x46, 0x50, 0x44, 0x6C, 0x72, 0x74, 0x63,
                                          0x31, 0x62, 0x72, 0x51, 0x6C, 0x62, 0x72, 0x51};

// Offscreen windows on a display of the given scale stand in for the
// platform's; their parents are recorded.
void installOffscreenWindows(double displayScale) {
    KitPlatform::setPlatformWindowFactory(
        "win32", [displayScale](const char*, void* parent, uint32_t,
                                uint32_t) -> std::unique_ptr<KitPlatform::PlatformWindow> {
            gParents.push_back(parent);
            return std::unique_ptr<KitPlatform::PlatformWindow>(new KitPlatform::OffscreenWindow(displayScale));
        });
}

class Vst3Editor : public ::testing::Test {
protected:
    HostApplication host;
    ComponentHandler handler;
    IPluginFactory* factory = nullptr;
    IEditController* controller = nullptr;
    IPlugView* view = nullptr;
    int parentTag = 0;  // its address stands for the host's HWND

    void SetUp() override {
        gParents.clear();
        installOffscreenWindows(1.0);
        factory = GetPluginFactory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->createInstance(reinterpret_cast<const char*>(kControllerCid), IEditController_iid.bytes,
                                          reinterpret_cast<void**>(&controller)),
                  kResultOk);
        ASSERT_EQ(controller->initialize(host.unknown()), kResultOk);
        ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
        view = kitVst3CreateEditorView(controller);
        ASSERT_NE(view, nullptr);
    }

    void TearDown() override {
        if (view != nullptr)
            view->release();
        if (controller != nullptr) {
            controller->terminate();
            controller->release();
        }
        if (factory != nullptr)
            factory->release();
        KitPlatform::setPlatformWindowFactory("win32", nullptr);
    }

    DISTRHO::UIBridge* bridge() { return kitVst3EditorBridge(view); }
    KitPlatform::OffscreenWindow& window() {
        return static_cast<KitPlatform::OffscreenWindow&>(bridge()->getPlatformWindow());
    }
    QuorbelUI& ui() { return *static_cast<QuorbelUI*>(bridge()->getUI()); }
    float* editorValues() { return QuorbelUITestAccess::values(ui()); }
    uint32 editorPreset() { return QuorbelUITestAccess::presetIndex(ui()); }

    void attach() {
        ASSERT_EQ(view->attached(&parentTag, "HWND"), kResultOk);
        ASSERT_NE(bridge(), nullptr);
    }

    tresult loadComponentState(const std::vector<uint8_t>& bytes) {
        MemoryStream s(bytes);
        return controller->setComponentState(&s);
    }

    static ViewRect rect(int32 w, int32 h) { return ViewRect{0, 0, w, h}; }
};

TEST_F(Vst3Editor, ViewAnswersBeforeItIsAttached) {
    // Only the Windows build has windows of its own to offer hosts.
    IPlugView* offered = controller->createView("editor");
#ifdef _WIN32
    ASSERT_NE(offered, nullptr);
    offered->release();
#else
    EXPECT_EQ(offered, nullptr);
#endif

    struct Case {
        const char* type;
        tresult result;
    };
    for (const Case& c : {Case{"HWND", kResultTrue}, Case{"X11EmbedWindowID", kResultFalse},
                          Case{"NSView", kResultFalse}, Case{nullptr, kResultFalse}}) {
        EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.result) << (c.type ? c.type : "null");
    }
    EXPECT_EQ(view->attached(&parentTag, "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, "HWND"), kInvalidArgument);
    EXPECT_TRUE(gParents.empty());
    EXPECT_EQ(view->removed(), kResultFalse);

    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect r = rect(10, 10);
    EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);  // no editor, so no constraints yet

    IPlugViewContentScaleSupport* scale = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid.bytes, reinterpret_cast<void**>(&scale)),
              kResultOk);
    struct ScaleCase {
        float factor;
        tresult result;
        int32 width, height;  // getSize afterwards
    };
    const ScaleCase scales[] = {
        {1.0f, kResultTrue, 780, 520}, {1.25f, kResultTrue, 975, 650}, {2.0f, kResultTrue, 1560, 1040},
        {0.0f, kResultFalse, 1560, 1040}, {-1.0f, kResultFalse, 1560, 1040}, {NAN, kResultFalse, 1560, 1040},
    };
    for (const ScaleCase& c : scales) {
        EXPECT_EQ(scale->setContentScaleFactor(c.factor), c.result) << c.factor;
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right - size.left, c.width) << c.factor;
        EXPECT_EQ(size.bottom - size.top, c.height) << c.factor;
    }
    scale->release();
}

TEST_F(Vst3Editor, AttachedOpensTheEditorWithItsReportsAndRemovedClosesIt) {
    ASSERT_EQ(loadComponentState(stateText(2, {{"low", "80"}})), kResultOk);
    attach();
    ASSERT_EQ(gParents.size(), 1u);
    EXPECT_EQ(gParents[0], &parentTag);
    EXPECT_EQ(editorPreset(), 2u);
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        EXPECT_EQ(editorValues()[i], i == DISTRHO::kLow ? 80.0f : kPresetValues[2][i]) << i;
    EXPECT_EQ(view->attached(&parentTag, "HWND"), kResultFalse);  // already attached

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(bridge(), nullptr);
    EXPECT_EQ(view->removed(), kResultFalse);

    // Attaching again makes a new editor from the controller's values.
    attach();
    EXPECT_EQ(gParents.size(), 2u);
    EXPECT_EQ(editorPreset(), 2u);
    EXPECT_EQ(editorValues()[DISTRHO::kLow], 80.0f);
}

TEST_F(Vst3Editor, SizeNegotiationAtTheScaleGivenBeforeAttaching) {
    struct Case {
        float scale;
        int32 width, height, minWidth, minHeight;
        ViewRect offRatio, offRatioFitted;
    };
    const Case cases[] = {
        {1.0f, 780, 520, 600, 400, {5, 7, 2005, 707}, {5, 7, 1055, 707}},
        {2.0f, 1560, 1040, 1200, 800, {0, 0, 1500, 1500}, {0, 0, 1500, 1000}},
        // The float 1.15f is taken as the 1.15 the host meant, as CLAP's double.
        {1.15f, 896, 598, 690, 459, {0, 0, 1000, 1000}, {0, 0, 1000, 665}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        IPlugViewContentScaleSupport* scale = nullptr;
        ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid.bytes, reinterpret_cast<void**>(&scale)),
                  kResultOk);
        EXPECT_EQ(scale->setContentScaleFactor(c.scale), kResultTrue);
        scale->release();
        attach();
        EXPECT_NEAR(bridge()->getScaleFactor(), static_cast<double>(c.scale), 1e-6);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right, c.width);
        EXPECT_EQ(size.bottom, c.height);

        ViewRect small = rect(10, 10);
        ASSERT_EQ(view->checkSizeConstraint(&small), kResultTrue);
        EXPECT_EQ(small.right, c.minWidth);
        EXPECT_EQ(small.bottom, c.minHeight);
        ViewRect off = c.offRatio;
        ASSERT_EQ(view->checkSizeConstraint(&off), kResultTrue);
        EXPECT_EQ(off.left, c.offRatioFitted.left);
        EXPECT_EQ(off.top, c.offRatioFitted.top);
        EXPECT_EQ(off.right, c.offRatioFitted.right);
        EXPECT_EQ(off.bottom, c.offRatioFitted.bottom);
        EXPECT_EQ(window().getWidth(), static_cast<uint32_t>(c.width));  // only answered

        ViewRect next = c.offRatioFitted;
        ASSERT_EQ(view->onSize(&next), kResultOk);
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right, next.right - next.left);
        EXPECT_EQ(size.bottom, next.bottom - next.top);
        EXPECT_EQ(ui().getWidth(), static_cast<uint32>(next.right - next.left));
        ASSERT_EQ(view->removed(), kResultOk);
    }
}

// getSize answers before the window exists; the window may land on a
// display that scales otherwise (the host gives no scale here).
TEST_F(Vst3Editor, AnEditorOnADisplayOfAnotherScaleAsksTheFrameForItsSize) {
    installOffscreenWindows(1.5);
    for (const bool withFrame : {true, false}) {
        SCOPED_TRACE(withFrame ? "frame" : "no frame");
        PlugFrame frame;
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right, 780);
        EXPECT_EQ(size.bottom, 520);
        if (withFrame) {
            ASSERT_EQ(view->setFrame(&frame), kResultOk);
        }
        attach();
        EXPECT_EQ(bridge()->getScaleFactor(), 1.5);
        EXPECT_EQ(frame.resizeRequested, withFrame);
        // The frame gave the size back through onSize; without a frame the
        // editor takes the size the host's window has.
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right, withFrame ? 1170 : 780);
        EXPECT_EQ(size.bottom, withFrame ? 780 : 520);
        EXPECT_EQ(ui().getWidth(), static_cast<uint32>(size.right));
        ASSERT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
    }
}

TEST_F(Vst3Editor, ADragEditsThroughTheComponentHandlerAndTheController) {
    attach();
    window().paintIfPending();
    // The punch knob's centre at 780 x 520, dragged far down: 0 at the end.
    const double x = 640.0 * 780.0 / 960.0, y = 235.0 * 520.0 / 640.0;
    window().mousePress(1, x, y);
    window().mouseMotion(x, y + 36.0);
    const float first = editorValues()[DISTRHO::kPunch];
    window().mouseMotion(x, 3000.0);
    window().mouseRelease(1, x, 3000.0);
    ASSERT_LT(first, kParameterTable[DISTRHO::kPunch].def);

    const ParamID id = DISTRHO::kPunch + 3;
    const std::vector<Edit> expected = {
        {'b', id, 0.0}, {'p', id, first / 100.0}, {'p', id, 0.0}, {'e', id, 0.0}};
    ASSERT_EQ(handler.edits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(handler.edits[i].kind, expected[i].kind) << i;
        EXPECT_EQ(handler.edits[i].id, expected[i].id) << i;
        EXPECT_NEAR(handler.edits[i].value, expected[i].value, 1e-7) << i;
    }
    // The controller holds the value.
    EXPECT_EQ(controller->getParamNormalized(id), 0.0);
}

TEST_F(Vst3Editor, HostChangesReachTheEditorAtTheNextTick) {
    attach();
    window().paintIfPending();

    // The program parameter (id 2) set to program 3, and the input meter sent
    // back by the host after the processor reported it.
    ASSERT_EQ(controller->setParamNormalized(2, 0.75), kResultOk);
    const double meterNormalised = 0.5;
    ASSERT_EQ(controller->setParamNormalized(DISTRHO::kInPeak + 3, meterNormalised), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(DISTRHO::kOutput + 3, 1.0), kResultOk);
    EXPECT_EQ(editorPreset(), 0u);
    EXPECT_EQ(editorValues()[DISTRHO::kInPeak], -90.0f);

    window().advanceTime(16);
    EXPECT_EQ(editorPreset(), 3u);
    for (uint32 i = 0; i < kInputParameterCount; ++i) {
        const float expected = i == DISTRHO::kOutput ? 6.0f : kPresetValues[3][i];
        EXPECT_EQ(editorValues()[i], expected) << i;
    }
    EXPECT_EQ(editorValues()[DISTRHO::kInPeak], -90.0f + 0.5f * 102.0f);
}

// The values the editor shows stay those the processor keeps: the host
// re-sending the program it shows reloads nothing.
struct ShownProgramCase {
    const char* what;
    int restored;         // a state with low 80 and this program, or -1: low 80 from the host
    double programValue;  // the program the host shows for it
    uint32 preset;        // the editor's preset bar
};

void PrintTo(const ShownProgramCase& c, std::ostream* os) { *os << c.what; }

class Vst3EditorShownProgram : public Vst3Editor, public ::testing::WithParamInterface<ShownProgramCase> {};

TEST_P(Vst3EditorShownProgram, LeavesTheEditorAlone) {
    const ShownProgramCase& k = GetParam();
    attach();
    if (k.restored >= 0)
        ASSERT_EQ(loadComponentState(stateText(k.restored, {{"low", "80"}})), kResultOk);
    else
        ASSERT_EQ(controller->setParamNormalized(DISTRHO::kLow + 3, 0.8), kResultOk);
    window().advanceTime(16);
    const std::vector<float> before(editorValues(), editorValues() + kInputParameterCount);
    ASSERT_EQ(before[DISTRHO::kLow], 80.0f);

    EXPECT_EQ(controller->setParamNormalized(2, k.programValue), kResultOk);
    window().advanceTime(16);
    EXPECT_EQ(editorPreset(), k.preset);
    EXPECT_EQ(std::vector<float>(editorValues(), editorValues() + kInputParameterCount), before);
    EXPECT_TRUE(handler.restarts.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Vst3EditorShownProgram,
                         ::testing::Values(ShownProgramCase{"edited on program 0", -1, 0.0, 0},
                                           ShownProgramCase{"restored program 3", 3, 0.75, 3},
                                           // the editor ignores 9; the host is shown 4
                                           ShownProgramCase{"restored program 9", 9, 1.0, 0}));

TEST_F(Vst3Editor, ComponentStateLoadedWhileOpenReachesTheEditorAtOnce) {
    attach();
    ASSERT_EQ(loadComponentState(stateText(4, {{"mix", "60"}})), kResultOk);
    EXPECT_EQ(editorPreset(), 4u);
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        EXPECT_EQ(editorValues()[i], i == DISTRHO::kMix ? 60.0f : kPresetValues[4][i]) << i;
    // A load that fails later (a second program entry) has shown the first
    // program at once all the same.
    std::vector<uint8_t> bad = stateText(1, {});
    bad.pop_back();
    bad.pop_back();
    for (const char* s : {"__dpf_program__", "2"})
        bad.insert(bad.end(), s, s + std::strlen(s) + 1);
    EXPECT_NE(loadComponentState(bad), kResultOk);
    EXPECT_EQ(editorPreset(), 1u);
}

}  // namespace
