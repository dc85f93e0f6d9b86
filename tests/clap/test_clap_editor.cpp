// The CLAP module's editor through the kit's own interface: the wrapper's
// objects are linked into this program, the plug-in is made through
// clap_entry, and the "clap.gui" table comes from the kit-internal accessor
// (the Linux build's get_extension offers none, having no "win32" windows).
// An offscreen window factory stands in for the platform's windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ClapAbi.hpp"
#include "ClapGui.hpp"
#include "ClapHostObjects.hpp"
#include "EditorHarness.hpp"
#include "OffscreenWindow.hpp"
#include "PlatformWindowFactory.hpp"
#include "StateBytes.hpp"

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

using namespace DISTRHO;

// Every window the factory made, with the parent it was given.
struct MadeWindow {
    KitPlatform::OffscreenWindow* window;
    void* parent;
};
std::vector<MadeWindow> gWindows;

using claphost::InputEvents;
using claphost::OutputEvents;
using testsupport::stateText;

// The events other than the meters' value reports, each of the size of its
// kind; the plug-in pushed nothing but parameter values and gestures.
std::vector<clap_event_param_value_t> editorEvents(const OutputEvents& out)
{
    EXPECT_EQ(out.otherEvents, 0u);
    std::vector<clap_event_param_value_t> events;
    for (const clap_event_param_value_t& e : out.events) {
        EXPECT_EQ(e.header.size, OutputEvents::isValue(e) ? sizeof(clap_event_param_value_t)
                                                          : sizeof(clap_event_param_gesture_t));
        if (e.param_id < kInputParameterCount)
            events.push_back(e);
    }
    return events;
}

// Offscreen windows on a display of the given scale stand in for the
// platform's, each recorded with its parent.
void installOffscreenWindows(double displayScale)
{
    KitPlatform::setPlatformWindowFactory(
        "win32", [displayScale](const char*, void* parent, uint32_t,
                                uint32_t) -> std::unique_ptr<KitPlatform::PlatformWindow> {
            std::unique_ptr<KitPlatform::OffscreenWindow> w(new KitPlatform::OffscreenWindow(displayScale));
            w->setParent(parent);
            gWindows.push_back({w.get(), parent});
            return w;
        });
}

// A host that offers its parameter and GUI extensions, counting what it is
// asked.
class ClapEditor : public ::testing::Test {
protected:
    claphost::Host host{"clap editor test"};
    const clap_plugin_factory_t* factory = nullptr;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_gui_t* gui = kitClapGuiTable();
    bool processing = false;
    int parentTag = 0;  // its address stands for the host's HWND

    void SetUp() override
    {
        gWindows.clear();
        installOffscreenWindows(1.0);
        host.offersGui = true;
        ASSERT_TRUE(clap_entry.init("/nowhere/Quorbel-Rumbelo.clap"));
        factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(kitclap::kPluginFactoryId));
        ASSERT_NE(factory, nullptr);
        plugin = factory->create_plugin(factory, &host.host, DISTRHO_PLUGIN_CLAP_ID);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->init(plugin));
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, kitclap::kExtParams));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, kitclap::kExtState));
        ASSERT_NE(gui, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr) {
            if (processing) {
                plugin->stop_processing(plugin);
                plugin->deactivate(plugin);
            }
            plugin->destroy(plugin);
        }
        clap_entry.deinit();
        KitPlatform::setPlatformWindowFactory("win32", nullptr);
    }

    clap_window_t parentWindow()
    {
        clap_window_t w{};
        w.api = "win32";
        w.win32 = &parentTag;
        return w;
    }

    // create, set_scale, set_parent: the editor is open afterwards.
    void open(double scale = 1.0)
    {
        ASSERT_TRUE(gui->create(plugin, "win32", false));
        ASSERT_TRUE(gui->set_scale(plugin, scale));
        const clap_window_t w = parentWindow();
        ASSERT_TRUE(gui->set_parent(plugin, &w));
        ASSERT_EQ(gWindows.size(), 1u);
    }

    UIBridge* bridge() { return kitClapEditorBridge(plugin); }
    KitPlatform::OffscreenWindow& window()
    {
        return static_cast<KitPlatform::OffscreenWindow&>(bridge()->getPlatformWindow());
    }
    QuorbelUI& ui() { return *static_cast<QuorbelUI*>(bridge()->getUI()); }
    float* editorValues() { return QuorbelUITestAccess::values(ui()); }
    uint32 editorPreset() { return QuorbelUITestAccess::presetIndex(ui()); }

    double value(clap_id id)
    {
        double v = -12345.0;
        EXPECT_TRUE(params->get_value(plugin, id, &v));
        return v;
    }

    void activate()
    {
        ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
        ASSERT_TRUE(plugin->start_processing(plugin));
        processing = true;
    }

    void process(float level, OutputEvents& out, const InputEvents* in = nullptr)
    {
        std::vector<float> inL(256, level), inR(256, -level), outL(256), outR(256);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        InputEvents none;
        const claphost::OneBusBlock block(ins, 2, outs, 2, 256, in != nullptr ? &in->list : &none.list, &out.list);
        ASSERT_EQ(plugin->process(plugin, &block.process), CLAP_PROCESS_CONTINUE);
    }

    bool loadState(const std::vector<uint8_t>& bytes)
    {
        claphost::MemoryStreams s(bytes);
        return state->load(plugin, &s.in);
    }
};

}  // namespace

namespace {

TEST_F(ClapEditor, OffersOnlyAnEmbeddedWin32Editor)
{
    // Only the Windows build has windows of its own to offer hosts.
#ifdef _WIN32
    EXPECT_EQ(plugin->get_extension(plugin, kitclap::kExtGui), gui);
#else
    EXPECT_EQ(plugin->get_extension(plugin, kitclap::kExtGui), nullptr);
#endif

    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    const Case cases[] = {
        {"win32", false, true}, {"win32", true, false}, {"x11", false, false},
        {"cocoa", false, false}, {"wayland", true, false}, {nullptr, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui->is_api_supported(plugin, c.api, c.floating), c.supported) << (c.api ? c.api : "null");
        if (!c.supported) {
            EXPECT_FALSE(gui->create(plugin, c.api, c.floating)) << (c.api ? c.api : "null");
        }
    }

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin, &api, &floating));
    EXPECT_STREQ(api, "win32");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->set_transient(plugin, nullptr));

    // Nothing answers before create; create once only.
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->get_size(plugin, &w, &h));
    EXPECT_FALSE(gui->show(plugin));
    EXPECT_TRUE(gui->create(plugin, "win32", false));
    EXPECT_FALSE(gui->create(plugin, "win32", false));
}

TEST_F(ClapEditor, WithoutAFactoryOnlyTheBuildsOwnWindowsServe)
{
    KitPlatform::setPlatformWindowFactory("win32", nullptr);
#ifdef _WIN32
    // Win32 windows, which need a real parent window.
    ASSERT_TRUE(gui->create(plugin, "win32", false));
    const clap_window_t notAWindow = parentWindow();
    EXPECT_FALSE(gui->set_parent(plugin, &notAWindow));
    EXPECT_FALSE(gui->show(plugin));
    EXPECT_EQ(bridge(), nullptr);
#else
    EXPECT_FALSE(gui->create(plugin, "win32", false));
#endif
}

TEST_F(ClapEditor, ScaleSizeAndResizeNegotiation)
{
    struct Case {
        double scale;
        uint32_t width, height;        // get_size, before and after the editor exists
        uint32_t minWidth, minHeight;  // the editor's minimum, the hints' aspect
        uint32_t offRatioIn[2], offRatioOut[2];
    };
    const Case cases[] = {
        {1.0, 780, 520, 600, 400, {2000, 700}, {1050, 700}},
        {1.25, 975, 650, 750, 500, {900, 1000}, {900, 600}},
        {2.0, 1560, 1040, 1200, 800, {1500, 1500}, {1500, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ASSERT_TRUE(gui->create(plugin, "win32", false));
        ASSERT_TRUE(gui->set_scale(plugin, c.scale));
        EXPECT_TRUE(gui->can_resize(plugin));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(plugin, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(bridge(), nullptr);

        const clap_window_t parent = parentWindow();
        ASSERT_TRUE(gui->set_parent(plugin, &parent));
        ASSERT_NE(bridge(), nullptr);
        EXPECT_EQ(bridge()->getScaleFactor(), c.scale);
        ASSERT_TRUE(gui->get_size(plugin, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);

        clap_gui_resize_hints_t hints{};
        ASSERT_TRUE(gui->get_resize_hints(plugin, &hints));
        EXPECT_TRUE(hints.can_resize_horizontally);
        EXPECT_TRUE(hints.can_resize_vertically);
        EXPECT_TRUE(hints.preserve_aspect_ratio);
        EXPECT_EQ(hints.aspect_ratio_width, c.minWidth);
        EXPECT_EQ(hints.aspect_ratio_height, c.minHeight);

        // Below the minimum: the minimum; off the ratio: the largest 3:2 size
        // inside the request.
        w = 10, h = 10;
        ASSERT_TRUE(gui->adjust_size(plugin, &w, &h));
        EXPECT_EQ(w, c.minWidth);
        EXPECT_EQ(h, c.minHeight);
        w = c.offRatioIn[0], h = c.offRatioIn[1];
        ASSERT_TRUE(gui->adjust_size(plugin, &w, &h));
        EXPECT_EQ(w, c.offRatioOut[0]);
        EXPECT_EQ(h, c.offRatioOut[1]);
        // adjust_size only answers; the window keeps its size.
        EXPECT_EQ(window().getWidth(), c.width);

        ASSERT_TRUE(gui->set_size(plugin, c.offRatioOut[0], c.offRatioOut[1]));
        ASSERT_TRUE(gui->get_size(plugin, &w, &h));
        EXPECT_EQ(w, c.offRatioOut[0]);
        EXPECT_EQ(h, c.offRatioOut[1]);
        EXPECT_EQ(ui().getWidth(), c.offRatioOut[0]);

        gui->destroy(plugin);
        EXPECT_EQ(bridge(), nullptr);
    }

    ASSERT_TRUE(gui->create(plugin, "win32", false));
    EXPECT_FALSE(gui->set_scale(plugin, 0.0));
    EXPECT_FALSE(gui->set_scale(plugin, -1.0));
    EXPECT_FALSE(gui->set_scale(plugin, std::nan("")));
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->adjust_size(plugin, &w, &h));  // no editor yet, so no constraints
    EXPECT_FALSE(gui->set_size(plugin, 0, 400));
}

// get_size answers before the window exists; the window may land on a
// display that scales otherwise (the host gives no scale here).
TEST_F(ClapEditor, AnEditorOnADisplayOfAnotherScaleAsksTheHostForItsSize)
{
    installOffscreenWindows(1.5);
    for (const bool accepts : {true, false}) {
        SCOPED_TRACE(accepts ? "accepted" : "declined");
        host.grantsResize = accepts;
        const uint32_t resizes = host.requests.resizes;
        ASSERT_TRUE(gui->create(plugin, "win32", false));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(gui->get_size(plugin, &w, &h));
        EXPECT_EQ(w, 780u);
        EXPECT_EQ(h, 520u);
        const clap_window_t parent = parentWindow();
        ASSERT_TRUE(gui->set_parent(plugin, &parent));
        EXPECT_EQ(bridge()->getScaleFactor(), 1.5);
        ASSERT_EQ(host.requests.resizes, resizes + 1);
        EXPECT_EQ(host.requests.lastWidth, 1170u);
        EXPECT_EQ(host.requests.lastHeight, 780u);
        // Declined, the editor takes the size the host's window has.
        ASSERT_TRUE(gui->get_size(plugin, &w, &h));
        EXPECT_EQ(w, accepts ? 1170u : 780u);
        EXPECT_EQ(h, accepts ? 780u : 520u);
        EXPECT_EQ(ui().getWidth(), w);
        gui->destroy(plugin);
    }

    // A host that asked no size before the parent is not asked either.
    const uint32_t resizes = host.requests.resizes;
    ASSERT_TRUE(gui->create(plugin, "win32", false));
    const clap_window_t parent = parentWindow();
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    EXPECT_EQ(host.requests.resizes, resizes);
}

TEST_F(ClapEditor, ASizeGivenBeforeTheParentIsTakenByTheNewEditor)
{
    ASSERT_TRUE(gui->create(plugin, "win32", false));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    ASSERT_TRUE(gui->set_size(plugin, 900, 600));
    const clap_window_t parent = parentWindow();
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(plugin, &w, &h));
    EXPECT_EQ(w, 900u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(ui().getWidth(), 900u);
}

TEST_F(ClapEditor, TheEditorIsMadeAtTheFirstParentOrShow)
{
    // set_parent makes it, embedded in the host's window.
    ASSERT_TRUE(gui->create(plugin, "win32", false));
    EXPECT_TRUE(gWindows.empty());
    EXPECT_EQ(bridge(), nullptr);
    const clap_window_t parent = parentWindow();
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    ASSERT_EQ(gWindows.size(), 1u);
    EXPECT_EQ(gWindows[0].parent, &parentTag);
    ASSERT_TRUE(gui->show(plugin));
    EXPECT_TRUE(window().isVisible());
    ASSERT_TRUE(gui->hide(plugin));
    EXPECT_FALSE(window().isVisible());
    ASSERT_TRUE(gui->show(plugin));
    EXPECT_EQ(gWindows.size(), 1u);
    gui->destroy(plugin);
    EXPECT_EQ(bridge(), nullptr);

    // show makes it when no parent came first; a later parent embeds the same window.
    ASSERT_TRUE(gui->create(plugin, "win32", false));
    ASSERT_TRUE(gui->show(plugin));
    ASSERT_EQ(gWindows.size(), 2u);
    EXPECT_EQ(gWindows[1].parent, nullptr);
    ASSERT_TRUE(gui->set_parent(plugin, &parent));
    EXPECT_EQ(gWindows.size(), 2u);
    EXPECT_EQ(window().getParent(), &parentTag);

    // A parent of another API or without a window is refused.
    clap_window_t other = parentWindow();
    other.api = "x11";
    EXPECT_FALSE(gui->set_parent(plugin, &other));
    other = parentWindow();
    other.win32 = nullptr;
    EXPECT_FALSE(gui->set_parent(plugin, &other));
    EXPECT_FALSE(gui->set_parent(plugin, nullptr));
}

TEST_F(ClapEditor, OpeningReportsShowTheRestoredProgramAndValues)
{
    ASSERT_TRUE(loadState(stateText(2, {{"low", "80"}})));
    open();
    EXPECT_EQ(editorPreset(), 2u);
    for (uint32 i = 0; i < kInputParameterCount; ++i)
        EXPECT_EQ(editorValues()[i], i == kLow ? 80.0f : kPresetValues[2][i]) << i;
    EXPECT_EQ(editorValues()[kInPeak], -90.0f);
}

TEST_F(ClapEditor, ADragReachesTheHostAsOneGestureAndThePluginsValue)
{
    struct Case {
        const char* name;
        bool processing;
    };
    for (const Case& c : {Case{"flush outside processing", false}, Case{"next process", true}}) {
        SCOPED_TRACE(c.name);
        if (c.processing)
            activate();
        open();
        window().paintIfPending();
        const uint32_t flushRequests = host.requests.flushes;

        // The low knob's centre at 780 x 520, dragged far up: the value clamps at 100.
        const double x = 492.0 * 780.0 / 960.0, y = 235.0 * 520.0 / 640.0;
        window().mousePress(1, x, y);
        window().mouseMotion(x, y - 40.0);
        const float firstValue = editorValues()[kLow];
        window().mouseMotion(x, -2000.0);
        window().mouseRelease(1, x, -2000.0);
        ASSERT_EQ(editorValues()[kLow], 100.0f);
        EXPECT_GT(host.requests.flushes, flushRequests);

        OutputEvents out;
        if (c.processing) {
            process(0.0f, out);
        } else {
            InputEvents none;
            params->flush(plugin, &none.list, &out.list);
        }
        const std::vector<clap_event_param_value_t> events = editorEvents(out);
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(events[1].header.type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(events[1].value, static_cast<double>(firstValue));
        EXPECT_EQ(events[2].header.type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(events[2].value, 100.0);
        EXPECT_EQ(events[3].header.type, CLAP_EVENT_PARAM_GESTURE_END);
        for (const clap_event_param_value_t& e : events)
            EXPECT_EQ(e.param_id, static_cast<clap_id>(kLow));
        EXPECT_EQ(value(kLow), 100.0);

        // Each event goes to the host once.
        OutputEvents again;
        InputEvents none;
        params->flush(plugin, &none.list, &again.list);
        EXPECT_TRUE(editorEvents(again).empty());
        gui->destroy(plugin);
        gWindows.clear();
    }
}

TEST_F(ClapEditor, MetersAndHostAutomationReachTheEditorAtTheNextTick)
{
    activate();
    open();
    window().paintIfPending();
    OutputEvents out;
    InputEvents in;
    in.add(kPunch, 70.0);
    process(0.5f, out, &in);
    const double meter = value(kInPeak);
    ASSERT_GT(meter, -90.0);

    // Nothing before the tick...
    EXPECT_EQ(editorValues()[kInPeak], -90.0f);
    EXPECT_EQ(editorValues()[kPunch], kParameterTable[kPunch].def);
    const uint32 frames = bridge()->getFramesDrawn();
    window().advanceTime(15);
    EXPECT_EQ(editorValues()[kInPeak], -90.0f);
    // ...and both at it, with one frame drawn.
    window().advanceTime(1);
    EXPECT_EQ(editorValues()[kInPeak], static_cast<float>(meter));
    EXPECT_EQ(editorValues()[kPunch], 70.0f);
    EXPECT_EQ(bridge()->getFramesDrawn(), frames + 1);
}

TEST_F(ClapEditor, StateLoadedWhileOpenReachesTheEditorAtOnce)
{
    open();
    editorValues()[kMix] = -1.0f;  // stands for a stale value on screen
    ASSERT_TRUE(loadState(stateText(3, {{"mix", "60"}, {"low", "12.5"}})));
    // Without waiting for a tick: the program, then every input's value.
    EXPECT_EQ(editorPreset(), 3u);
    for (uint32 i = 0; i < kInputParameterCount; ++i) {
        const float expected = i == kMix ? 60.0f : i == kLow ? 12.5f : kPresetValues[3][i];
        EXPECT_EQ(editorValues()[i], expected) << i;
    }
    EXPECT_EQ(host.requests.rescans, 1);

    // The marks were cleared: the tick repeats nothing over a newer edit.
    editorValues()[kMix] = 33.0f;
    window().advanceTime(16);
    EXPECT_EQ(editorValues()[kMix], 33.0f);
}

TEST_F(ClapEditor, DestroyClosesTheEditorAndAReopenStartsAfresh)
{
    open();
    window().paintIfPending();
    editorValues()[kLow] = 99.0f;
    gui->destroy(plugin);
    EXPECT_EQ(bridge(), nullptr);
    // A state load with the editor closed reaches no editor and crashes nothing.
    ASSERT_TRUE(loadState(stateText(1, {})));

    gWindows.clear();
    open();
    EXPECT_EQ(editorPreset(), 1u);
    EXPECT_EQ(editorValues()[kLow], kPresetValues[1][kLow]);
    // The plug-in is destroyed with its editor still open (TearDown).
}

}  // namespace
