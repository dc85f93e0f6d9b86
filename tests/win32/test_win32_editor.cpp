// The editor of the built Windows modules in real windows, as a host has
// it: loaded through the host's loaders, embedded in a top-level window,
// driven with input that goes through the system (SendInput, SetCursorPos),
// so capture, focus and the wheel's screen coordinates are the system's.
// The picture is read back through OpenGL after drawing and before the swap
// and compared with the offscreen goldens. Runs under wine with Xvfb (see
// run-window-program.sh), at 96 dots per inch and no DPF_SCALE_FACTOR.
#include <gtest/gtest.h>

#include "win32/Win32Api.hpp"
#include <psapi.h>

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EditorHarness.hpp"
#include "EditorSession.hpp"
#include "HostedPlugin.hpp"
#include "PlatformWindowFactory.hpp"
#include "QuorbelParameters.hpp"
#include "gfx/Image.hpp"
#include "win32/Win32FrameReadback.hpp"
#include "win32/Win32Window.hpp"

namespace plughost {
std::ostream& operator<<(std::ostream& out, const EditorEdit& e)
{
    const char* kind = e.kind == EditorEdit::Begin ? "begin" : e.kind == EditorEdit::End ? "end" : "value";
    out << kind << " " << e.symbol;
    if (e.kind == EditorEdit::Value)
        out << " " << e.plainValue;
    return out;
}
}  // namespace plughost

namespace {

using plughost::EditorEdit;
using plughost::EditorSession;
using plughost::HostedPlugin;

constexpr const char kClassName[] = "Quorbel-Quorbel Rumbelo";
// As the offscreen screenshot tests: rounding room, not a moved edge.
constexpr int kChannelTolerance = 8;

std::unique_ptr<HostedPlugin> loadModule(const std::string& format, std::string& error)
{
    return format == "clap" ? plughost::openClapModule(QR_CLAP_MODULE, error)
                            : plughost::openVst3Module(QR_VST3_BUNDLE, error);
}

HWND asWindow(void* handle) { return static_cast<HWND>(handle); }

HINSTANCE classInstanceOf(void* window)
{
    return reinterpret_cast<HINSTANCE>(GetClassLongPtrW(asWindow(window), GCLP_HMODULE));
}

bool classRegistered(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    return GetClassInfoExW(instance, KitPlatform::win32WindowClassName(), &wc) != 0;
}

// A picture against tests/golden/<name>.png; the difference image goes to
// the build's golden-diff folder on a mismatch.
void expectGolden(const kitgfx::Image& frame, const std::string& name, const std::string& tag)
{
    kitgfx::Image golden;
    ASSERT_TRUE(kitgfx::readPng(std::string(QR_GOLDEN_DIR) + "\\" + name + ".png", golden)) << name;
    std::filesystem::create_directories(QR_DIFF_DIR);
    const std::string base = std::string(QR_DIFF_DIR) + "\\win32-" + tag + "-" + name;
    const kitgfx::CompareResult r = kitgfx::compareImages(frame, golden, kChannelTolerance, 0, base + ".diff.png");
    ASSERT_TRUE(r.sizeMatches) << name << ": " << frame.width << "x" << frame.height << " against "
                               << golden.width << "x" << golden.height;
    if (!r.passed)
        kitgfx::writePng(base + ".actual.png", frame);
    EXPECT_TRUE(r.passed) << name << ": " << r.differingPixels << " pixels over the tolerance, worst "
                          << r.maxDifference << "; see " << base << ".diff.png";
}

class Win32Editor : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        plugin = loadModule(GetParam(), error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        session.close();
        plugin.reset();
    }

    void open(double hostScale = 0.0)
    {
        plughost::EditorSessionOptions options;
        options.hostScale = hostScale;
        ASSERT_TRUE(session.open(*plugin, options, error)) << error;
        ASSERT_TRUE(session.editorClientSize(width, height));
    }

    // Design units (960 x 640 over the window) to editor pixels.
    int px(float x) const { return static_cast<int>(std::lround(x * static_cast<float>(width) / 960.0f)); }
    int py(float y) const { return static_cast<int>(std::lround(y * static_cast<float>(height) / 640.0f)); }
    // Pointer y in editor pixels back to design units, as the editor maps it.
    float designY(int y) const { return (static_cast<float>(y) * 640.0f) / static_cast<float>(height); }

    // The pointer over no knob, so the help line is the one of the goldens
    // whatever earlier cases left under it.
    void parkPointer()
    {
        ASSERT_TRUE(session.moveTo(px(20), py(600) + 1));
        ASSERT_TRUE(session.moveTo(px(20), py(600)));
    }

    // A press where the editor has nothing: it takes the keyboard focus.
    void focusEditor()
    {
        ASSERT_TRUE(session.moveTo(px(20), py(600)));
        ASSERT_TRUE(session.press(1));
        ASSERT_TRUE(session.release(1));
        ASSERT_EQ(GetFocus(), asWindow(session.editorWindow()));
        EXPECT_TRUE(session.takeEdits().empty());
    }

    double hostValue(const std::string& symbol)
    {
        double v = -12345.0;
        EXPECT_TRUE(plugin->parameterValue(symbol, v)) << symbol;
        return v;
    }

    void expectEdit(const std::vector<EditorEdit>& edits, const std::string& symbol, double value)
    {
        ASSERT_EQ(edits.size(), 3u) << testing::PrintToString(edits);
        EXPECT_EQ(edits[0].kind, EditorEdit::Begin);
        EXPECT_EQ(edits[1].kind, EditorEdit::Value);
        EXPECT_EQ(edits[2].kind, EditorEdit::End);
        for (const EditorEdit& e : edits)
            EXPECT_EQ(e.symbol, symbol);
        EXPECT_NEAR(edits[1].plainValue, value, 1e-5);
    }

    std::unique_ptr<HostedPlugin> plugin;
    EditorSession session;
    std::string error;
    uint32_t width = 0, height = 0;
};

TEST_P(Win32Editor, ThePresentedFrameIsTheOffscreenPictureAtEverySize)
{
    open();
    EXPECT_EQ(session.editorWindowClass(), kClassName);
    ASSERT_EQ(width, 780u);
    ASSERT_EQ(height, 520u);
    parkPointer();
    kitgfx::Image frame;
    plughost::FrameInfo first, info;
    ASSERT_TRUE(session.readFrame(frame, &first));
    expectGolden(frame, "editor-default", GetParam());

    // Another frame at the same size draws into the same texture.
    ASSERT_TRUE(session.readFrame(frame, &info));
    EXPECT_GT(info.framesPresented, first.framesPresented);
    EXPECT_EQ(info.textureAllocations, first.textureAllocations);

    // Sizes the host gives, off the ratio too: one new texture for each.
    struct Size {
        uint32_t width, height;
        const char* golden;
    };
    uint32_t allocations = first.textureAllocations;
    for (const Size& s : {Size{900, 520, "editor-900x520"}, Size{600, 400, "editor-600x400"}}) {
        SCOPED_TRACE(s.golden);
        ASSERT_TRUE(session.imposeSize(s.width, s.height));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(session.editorClientSize(w, h));
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        ASSERT_TRUE(session.readFrame(frame, &info));
        expectGolden(frame, s.golden, GetParam());
        EXPECT_EQ(info.textureAllocations, allocations + 1);
        allocations = info.textureAllocations;
    }
}

TEST_P(Win32Editor, AtTheHostsScaleOfTwoTheFrameIsTheOffscreenPicture)
{
    open(2.0);
    ASSERT_EQ(width, 1560u);
    ASSERT_EQ(height, 1040u);
    parkPointer();
    kitgfx::Image frame;
    ASSERT_TRUE(session.readFrame(frame));
    expectGolden(frame, "editor-scale2", GetParam());
}

TEST_P(Win32Editor, ADragThatLeavesTheWindowKeepsEditingAsOneGesture)
{
    open();
    // The main knob ("improve", 45 at first), pressed at its centre.
    const int x = px(250), pressY = py(291);
    ASSERT_TRUE(session.moveTo(x, pressY));
    ASSERT_TRUE(session.press(1));
    EXPECT_EQ(GetCapture(), asWindow(session.editorWindow()));
    const auto dragged = [&](int y) {
        const float v = (100.0f * (designY(pressY) - designY(y))) / 180.0f + 45.0f;
        return v < 100.0f ? (v > 0.0f ? v : 0.0f) : 100.0f;
    };
    // Up inside, out past the left edge (only the height counts), up there,
    // then above the top edge (negative coordinates): the top of the range.
    const int path[][2] = {{x, pressY - 20}, {-30, pressY - 10}, {-30, pressY - 40}, {x, -20}};
    std::vector<float> expected;
    for (const auto& p : path) {
        ASSERT_TRUE(session.moveTo(p[0], p[1]));
        expected.push_back(dragged(p[1]));
    }
    ASSERT_EQ(expected.back(), 100.0f);
    ASSERT_TRUE(session.release(1));
    EXPECT_EQ(GetCapture(), nullptr);

    const std::vector<EditorEdit> edits = session.takeEdits();
    ASSERT_GE(edits.size(), 2u + expected.size());
    EXPECT_EQ(edits.front().kind, EditorEdit::Begin);
    EXPECT_EQ(edits.back().kind, EditorEdit::End);
    std::vector<double> values;
    for (size_t i = 0; i < edits.size(); ++i) {
        EXPECT_EQ(edits[i].symbol, "improve") << i;
        if (i > 0 && i + 1 < edits.size()) {
            ASSERT_EQ(edits[i].kind, EditorEdit::Value) << testing::PrintToString(edits);
            if (values.empty() || values.back() != edits[i].plainValue)
                values.push_back(edits[i].plainValue);
        }
    }
    ASSERT_EQ(values.size(), expected.size()) << testing::PrintToString(edits);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-4) << i;
    EXPECT_NEAR(hostValue("improve"), 100.0, 1e-9);

    // Motion after the release edits nothing.
    ASSERT_TRUE(session.moveTo(x, pressY));
    EXPECT_TRUE(session.takeEdits().empty());
}

TEST_P(Win32Editor, TheWheelReachesTheFocusedEditorAtItsScreenPosition)
{
    open();
    EXPECT_NE(GetFocus(), asWindow(session.editorWindow()));
    focusEditor();
    // The input knob (range -18 to 18, at 0): the window's client area is
    // far from the screen's corner, so an unconverted position misses it.
    ASSERT_TRUE(session.moveTo(px(170), py(507)));
    ASSERT_TRUE(session.wheel(120));
    expectEdit(session.takeEdits(), "input", 0.36);
    ASSERT_TRUE(session.wheel(-60));
    expectEdit(session.takeEdits(), "input", 0.18);
    EXPECT_NEAR(hostValue("input"), 0.18, 1e-6);
}

// Windows gives WM_MOUSEHWHEEL screen coordinates, which the kit converts;
// wine 8 gives client ones. With the editor at the screen's corner both
// agree, so this case tests what the message carries, not where.
TEST_P(Win32Editor, AHorizontalWheelMovesNothing)
{
    plughost::EditorSessionOptions options;
    options.left = 0;
    options.top = 0;
    ASSERT_TRUE(session.open(*plugin, options, error)) << error;
    ASSERT_TRUE(session.editorClientSize(width, height));
    focusEditor();
    ASSERT_TRUE(session.moveTo(px(790), py(507)));  // "output", 0
    ASSERT_TRUE(session.horizontalWheel(120));
    expectEdit(session.takeEdits(), "output", 0.0);
    ASSERT_TRUE(session.horizontalWheel(-240));
    expectEdit(session.takeEdits(), "output", 0.0);
}

TEST_P(Win32Editor, AMiddlePressResetsAKnobAndKeysGoToTheHost)
{
    open();
    focusEditor();
    ASSERT_TRUE(session.moveTo(px(640), py(235)));  // "punch", 25 by default
    ASSERT_TRUE(session.wheel(120));
    expectEdit(session.takeEdits(), "punch", 26.0);
    ASSERT_TRUE(session.press(3));
    ASSERT_TRUE(session.release(3));
    expectEdit(session.takeEdits(), "punch", 25.0);
    EXPECT_NEAR(hostValue("punch"), 25.0, 1e-6);

    // The editor has the focus but uses no keys.
    const uint32_t before = session.keysReceived();
    ASSERT_TRUE(session.key(VK_SPACE));
    EXPECT_EQ(session.keysReceived(), before + 2);  // down and up
    EXPECT_EQ(GetFocus(), asWindow(session.editorWindow()));
}

TEST_P(Win32Editor, ADoubleClickIsTwoClicksAndStepsTwoPrograms)
{
    open();
    ASSERT_TRUE(session.moveTo(px(380), py(149)));  // the preset bar, on program 0
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(session.press(1));
        ASSERT_TRUE(session.release(1));
    }
    const std::vector<EditorEdit> edits = session.takeEdits();
    const std::vector<std::string> symbols = plugin->inputParameterSymbols();
    ASSERT_EQ(symbols.size(), DISTRHO::kInputParameterCount);
    ASSERT_EQ(edits.size(), 2u * 3u * symbols.size()) << testing::PrintToString(edits);
    size_t at = 0;
    for (uint32_t program = 1; program <= 2; ++program) {
        for (uint32_t p = 0; p < symbols.size(); ++p, at += 3) {
            SCOPED_TRACE(symbols[p]);
            expectEdit(std::vector<EditorEdit>(edits.begin() + at, edits.begin() + at + 3), symbols[p],
                       DISTRHO::kPresetValues[program][p]);
        }
    }
    for (uint32_t p = 0; p < symbols.size(); ++p)
        EXPECT_NEAR(hostValue(symbols[p]), DISTRHO::kPresetValues[2][p], 1e-5) << symbols[p];
}

// What a host can see of the process's resources: GUI handles (Windows;
// wine counts none) and memory.
struct Resources {
    DWORD gdi = 0;
    DWORD user = 0;
    size_t memory = 0;

    static Resources now()
    {
        Resources r;
        r.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
        r.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
        PROCESS_MEMORY_COUNTERS_EX pmc{};
        pmc.cb = sizeof(pmc);
        if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                                 sizeof(pmc)))
            // Private bytes where the system counts them (wine does not).
            r.memory = pmc.PrivateUsage != 0 ? pmc.PrivateUsage : pmc.WorkingSetSize;
        return r;
    }
};

TEST_P(Win32Editor, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    constexpr int kTimes = 100, kWarmUp = 5;
    // Far less than one editor's frame (780 x 520 x 4 bytes): a leak per
    // opening shows; the allocator's and GL's own caches do not.
    constexpr size_t kMemorySlack = 16u << 20;
    constexpr DWORD kHandleSlack = 4;
    Resources settled;
    for (int i = 0; i < kTimes; ++i) {
        SCOPED_TRACE(i);
        plughost::EditorSessionOptions options;
        ASSERT_TRUE(session.open(*plugin, options, error)) << error;
        double ms = 0.0;
        ASSERT_TRUE(session.timePaint(ms));
        session.closeEditor();
        ASSERT_EQ(session.editorWindow(), nullptr) << "the editor left its window in the host's";
        session.close();
        if (i + 1 == kWarmUp)
            settled = Resources::now();
    }
    const Resources last = Resources::now();
    EXPECT_LE(last.gdi, settled.gdi + kHandleSlack);
    EXPECT_LE(last.user, settled.user + kHandleSlack);
    EXPECT_LE(last.memory, settled.memory + kMemorySlack) << settled.memory << " then " << last.memory;
}

// The host draws with OpenGL itself: the editor's context is current only
// inside the editor's calls, and the host's is current again afterwards.
TEST_P(Win32Editor, TheHostsOwnDrawingContextStaysCurrent)
{
    const HWND own = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);
    const HDC dc = GetDC(own);
    // The first format the system lists for OpenGL in a window, whatever
    // the editor's is.
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    PIXELFORMATDESCRIPTOR pfd{};
    int format = 0;
    const int count = DescribePixelFormat(dc, 1, sizeof(pfd), &pfd);
    for (int i = 1; i <= count && format == 0; ++i)
        if (DescribePixelFormat(dc, i, sizeof(pfd), &pfd) && (pfd.dwFlags & needed) == needed)
            format = i;
    ASSERT_NE(format, 0);
    ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
    const HGLRC gl = wglCreateContext(dc);
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, gl));

    open();
    EXPECT_EQ(wglGetCurrentContext(), gl) << "after opening";
    kitgfx::Image frame;
    ASSERT_TRUE(session.readFrame(frame));
    EXPECT_EQ(wglGetCurrentContext(), gl) << "after painting";
    EXPECT_EQ(wglGetCurrentDC(), dc);
    session.close();
    EXPECT_EQ(wglGetCurrentContext(), gl) << "after closing";

    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(gl);
    ReleaseDC(own, dc);
    DestroyWindow(own);
}

INSTANTIATE_TEST_SUITE_P(Module, Win32Editor, testing::Values("clap", "vst3"));

// Each module registers the class under its own instance handle the first
// time it makes an editor window, and unregisters it when it is unloaded;
// two modules and two instances at once do not disturb each other.
TEST(Win32EditorClass, EveryModuleOwnsItsClassUntilItIsUnloaded)
{
    std::string error;
    std::unique_ptr<HostedPlugin> clapA = loadModule("clap", error);
    ASSERT_NE(clapA, nullptr) << error;
    const HINSTANCE clapModule = GetModuleHandleW(L"Quorbel-Rumbelo.clap");
    ASSERT_NE(clapModule, nullptr);
    EXPECT_FALSE(classRegistered(clapModule)) << "registered before any editor window";

    std::unique_ptr<HostedPlugin> clapB = loadModule("clap", error);
    std::unique_ptr<HostedPlugin> vst3 = loadModule("vst3", error);
    ASSERT_NE(clapB, nullptr) << error;
    ASSERT_NE(vst3, nullptr) << error;
    EditorSession a, b, v;
    plughost::EditorSessionOptions options;
    ASSERT_TRUE(a.open(*clapA, options, error)) << error;
    options.left = 200;
    ASSERT_TRUE(b.open(*clapB, options, error)) << error;
    options.left = 280;
    ASSERT_TRUE(v.open(*vst3, options, error)) << error;

    for (EditorSession* s : {&a, &b, &v}) {
        EXPECT_EQ(s->editorWindowClass(), kClassName);
        const LONG_PTR style = GetClassLongPtrW(asWindow(s->editorWindow()), GCL_STYLE);
        EXPECT_EQ(style & CS_DBLCLKS, 0) << "double clicks would replace the second press";
    }
    EXPECT_EQ(classInstanceOf(a.editorWindow()), clapModule);
    EXPECT_EQ(classInstanceOf(b.editorWindow()), clapModule);
    const HINSTANCE vst3Module = classInstanceOf(v.editorWindow());
    EXPECT_NE(vst3Module, clapModule);

    // One CLAP instance closes; the other and the VST3 editor go on.
    a.close();
    EXPECT_TRUE(classRegistered(clapModule));
    kitgfx::Image frame;
    EXPECT_TRUE(b.readFrame(frame));

    // The CLAP module unloads with its last instance; the VST3 editor still
    // paints and takes input.
    b.close();
    clapA.reset();
    clapB.reset();
    HMODULE still = nullptr;
    ASSERT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    reinterpret_cast<LPCWSTR>(clapModule), &still))
        << "the CLAP module stayed loaded";
    EXPECT_FALSE(classRegistered(clapModule)) << "the class outlived its module";
    EXPECT_TRUE(v.readFrame(frame));
    const uint32_t w = static_cast<uint32_t>(frame.width), h = static_cast<uint32_t>(frame.height);
    ASSERT_TRUE(v.moveTo(static_cast<int>(20 * w / 960), static_cast<int>(600 * h / 640)));
    ASSERT_TRUE(v.press(1));
    ASSERT_TRUE(v.release(1));
    ASSERT_TRUE(v.moveTo(static_cast<int>(170 * w / 960), static_cast<int>(507 * h / 640)));
    ASSERT_TRUE(v.wheel(120));
    EXPECT_EQ(v.takeEdits().size(), 3u);

    v.close();
    vst3.reset();
    EXPECT_FALSE(classRegistered(vst3Module));
}

// The kit's window before its editor exists: a WM_SIZE then reaches no
// widget, and the editor made afterwards takes the window's size as the
// system has it.
TEST(Win32Window, ASizeChangeBeforeTheEditorExistsIsKept)
{
    const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 50, 50, 1000,
                                        700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    std::unique_ptr<KitPlatform::PlatformWindow> window = KitPlatform::createPlatformWindow("win32", parent, 780, 520);
    ASSERT_NE(window, nullptr);
    const HWND child = GetWindow(parent, GW_CHILD);
    ASSERT_NE(child, nullptr);
    window->setVisible(true);
    SetWindowPos(child, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(window->getWidth(), 900u);
    EXPECT_EQ(window->getHeight(), 600u);
    // A paint with nothing to draw yet.
    UpdateWindow(child);

    uitest::FakeSource source;
    std::vector<uitest::Event> log;
    uitest::RecordingSink sink(log);
    std::unique_ptr<DISTRHO::UIBridge> bridge =
        DISTRHO::UIBridge::create(source, sink, std::move(window), DISTRHO::UIBridge::Options{});
    ASSERT_NE(bridge, nullptr);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(bridge->getWidth(), static_cast<uint32_t>(client.right));
    EXPECT_EQ(bridge->getHeight(), static_cast<uint32_t>(client.bottom));
    EXPECT_EQ(bridge->getUI()->getWidth(), static_cast<uint32_t>(client.right));
    EXPECT_EQ(bridge->getUI()->getHeight(), static_cast<uint32_t>(client.bottom));

    // The host sizes the window itself: the editor follows and paints.
    SetWindowPos(child, nullptr, 0, 0, 960, 640, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(bridge->getUI()->getWidth(), 960u);
    const uint32_t drawn = bridge->getFramesDrawn();
    UpdateWindow(child);
    EXPECT_EQ(bridge->getFramesDrawn(), drawn + 1);
    bridge.reset();
    EXPECT_FALSE(IsWindow(child));
    DestroyWindow(parent);
}

}  // namespace
