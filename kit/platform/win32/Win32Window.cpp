/*
 * Makes the Windows editor window: a hidden child of the host's window with an OpenGL context of
 * its own. present uploads each RGBA8 frame into a texture and draws it as one quad over the whole
 * window. windowProc finds the Win32Window through the window's user data and passes messages to
 * handle. handle turns mouse, wheel, size, timer and paint messages into sink calls and forwards
 * keys to the parent. A paint makes the context current, lets the sink draw and present, then
 * swaps buffers. The display scale comes from the thread's DPI awareness and the monitor or system
 * DPI.
 */
#include "Win32Window.hpp"

#include "Win32Api.hpp"
#include <windowsx.h>

#include <GL/gl.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "DistrhoPluginInfo.h"
#include "Win32FrameReadback.hpp"

namespace KitPlatform {
namespace {

// "<brand>-<plug-in name>": one name for every module of the plug-in.
constexpr const wchar_t kClassName[] = L"" DISTRHO_PLUGIN_BRAND "-" DISTRHO_PLUGIN_NAME;
// The only timer this window sets; WM_TIMER with any other id is left to the system.
constexpr UINT_PTR kTimerId = 1;

// ---- display scale --------------------------------------------------------

// Values of the system's DPI_AWARENESS, named here because older SDK
// headers lack them.
constexpr int kDpiUnaware = 0;
// Only system-aware and per-monitor-aware threads get a scale; win32DisplayScale returns 0 for any
// other awareness.
constexpr int kDpiSystemAware = 1;
constexpr int kDpiPerMonitorAware = 2;

template <typename Fn>
Fn lookUp(HMODULE module, const char* name) noexcept
{
    // Null when the module or the export is missing, so each caller falls back to an older
    // interface.
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// shcore.dll (Windows 8.1 on), from the system folder only; released when
// the look-up is done.
class Shcore {
public:
    Shcore() noexcept
    {
        // The search is limited to the system folder, so a shcore.dll elsewhere on the search path
        // is not loaded.
        fModule = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (fModule == nullptr) {
            // Systems without the search flags (Windows 7 before KB2533623).
            wchar_t path[MAX_PATH + 16];
            const UINT n = GetSystemDirectoryW(path, MAX_PATH);
            // The 16 extra characters in the buffer hold the 12 of the appended name and its
            // terminator. A result of 0, or of MAX_PATH and above, is refused.
            if (n > 0 && n < MAX_PATH) {
                std::wcscpy(path + n, L"\\shcore.dll");
                fModule = LoadLibraryW(path);
            }
        }
    }
    ~Shcore()
    {
        if (fModule != nullptr)
            FreeLibrary(fModule);
    }
    Shcore(const Shcore&) = delete;
    Shcore& operator=(const Shcore&) = delete;
    HMODULE get() const noexcept { return fModule; }

private:
    HMODULE fModule = nullptr;
};

// How the calling thread's windows are scaled; the newest interface the
// system has answers.
int threadDpiAwareness(HMODULE user32, const Shcore& shcore) noexcept
{
    using GetThreadContextFn = HANDLE(WINAPI*)();
    using AwarenessFromContextFn = int(WINAPI*)(HANDLE);
    const auto getThreadContext = lookUp<GetThreadContextFn>(user32, "GetThreadDpiAwarenessContext");
    const auto awarenessFromContext = lookUp<AwarenessFromContextFn>(user32, "GetAwarenessFromDpiAwarenessContext");
    // The thread's own awareness is asked only when both exports exist; otherwise the process-wide
    // setting decides.
    if (getThreadContext != nullptr && awarenessFromContext != nullptr)
        return awarenessFromContext(getThreadContext());

    using GetProcessAwarenessFn = HRESULT(WINAPI*)(HANDLE, int*);
    if (const auto getProcessAwareness = lookUp<GetProcessAwarenessFn>(shcore.get(), "GetProcessDpiAwareness")) {
        int awareness = kDpiUnaware;
        // A failed call falls through to the older IsProcessDPIAware question.
        if (SUCCEEDED(getProcessAwareness(nullptr, &awareness)))
            return awareness;
    }

    using IsAwareFn = BOOL(WINAPI*)();
    if (const auto isAware = lookUp<IsAwareFn>(user32, "IsProcessDPIAware"))
        return isAware() ? kDpiSystemAware : kDpiUnaware;
    // With none of the three interfaces, the thread counts as unaware, and no scale is reported.
    return kDpiUnaware;
}

UINT monitorDpi(HMODULE user32, const Shcore& shcore, HWND parent) noexcept
{
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The parent's own DPI is preferred; a GetDpiForWindow result of 0 falls through to the
    // monitor query.
    if (parent != nullptr) {
        if (const auto getDpiForWindow = lookUp<GetDpiForWindowFn>(user32, "GetDpiForWindow")) {
            if (const UINT dpi = getDpiForWindow(parent))
                return dpi;
        }
    }
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (const auto getDpiForMonitor = lookUp<GetDpiForMonitorFn>(shcore.get(), "GetDpiForMonitor")) {
        // Without a parent yet, the display of the window the user works in.
        const HWND around = parent != nullptr ? parent : GetForegroundWindow();
        // MONITOR_DEFAULTTOPRIMARY gives the primary display when the window lies on none.
        const HMONITOR monitor = MonitorFromWindow(around, MONITOR_DEFAULTTOPRIMARY);
        UINT x = 0, y = 0;
        // Only the horizontal DPI is used, and 0 counts as no answer.
        if (monitor != nullptr && SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x > 0)
            return x;
    }
    // 0 makes win32DisplayScale fall back to the system DPI.
    return 0;
}

UINT systemDpi(HMODULE user32) noexcept
{
    using GetDpiForSystemFn = UINT(WINAPI*)();
    if (const auto getDpiForSystem = lookUp<GetDpiForSystemFn>(user32, "GetDpiForSystem")) {
        if (const UINT dpi = getDpiForSystem())
            return dpi;
    }
    // Without GetDpiForSystem, or when it returns 0, the screen DC's horizontal logical DPI is
    // used; 0 if even that fails.
    UINT dpi = 0;
    if (HDC screen = GetDC(nullptr)) {
        const int x = GetDeviceCaps(screen, LOGPIXELSX);
        dpi = x > 0 ? static_cast<UINT>(x) : 0;
        ReleaseDC(nullptr, screen);
    }
    return dpi;
}

// ---- the window class ---------------------------------------------------------

HINSTANCE thisModule() noexcept
{
    HMODULE module = nullptr;
    // Asks for the module that contains this function, so inside a DLL this is the DLL's handle,
    // not the host executable's. The reference count is left unchanged, so nothing needs
    // releasing.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registered with this module's instance handle, so another module of ours
// (or another copy of this one) in the same process owns a class of its own
// under the same name. Unregistered when the module is unloaded.
class WindowClass {
public:
    ~WindowClass()
    {
        if (fRegistered)
            UnregisterClassW(kClassName, fInstance);
    }

    bool ensureRegistered() noexcept
    {
        // The mutex serialises concurrent first registrations; after the first success, every call
        // returns true at once.
        std::lock_guard<std::mutex> lock(fMutex);
        if (fRegistered)
            return true;
        fInstance = thisModule();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // Own DC for OpenGL; no CS_DBLCLKS, so each click of a double click
        // arrives as a press and a release of its own.
        wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = fInstance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kClassName;
        // A class already registered under this name counts as success.
        if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        fRegistered = true;
        return true;
    }

    HINSTANCE instance() const noexcept { return fInstance; }

private:
    std::mutex fMutex;
    bool fRegistered = false;
    HINSTANCE fInstance = nullptr;
};

// One registration per module, undone by its destructor when the module's statics are destroyed.
WindowClass gWindowClass;

// ---- the window -------------------------------------------------------------

uint32_t nextPowerOfTwo(uint32_t v) noexcept
{
    uint32_t p = 1;
    // The loop stops at 2^30, so p cannot overflow. For example, 300 gives 512, 256 stays 256, and
    // 0 or 1 give 1.
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

bool hasNonPowerOfTwoTextures() noexcept
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // A GL_VERSION starting with a digit from 2 to 9 counts as support; otherwise the extension
    // string must list the extension. A context must be current, as createContext arranges.
    if (version != nullptr && version[0] >= '2' && version[0] <= '9')
        return true;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions != nullptr && std::strstr(extensions, "GL_ARB_texture_non_power_of_two") != nullptr;
}

bool readbackAllowed() noexcept
{
    wchar_t value[4] = {};
    const DWORD n = GetEnvironmentVariableW(kFrameReadbackVariable, value, 4);
    // n is the length without the terminator when the value fits, so only the exact value "1"
    // enables readback; "10" gives 2.
    return n == 1 && value[0] == L'1';
}

uint32_t modifiersOf(WPARAM wParam) noexcept
{
    uint32_t mods = 0;
    // Bit 0 is shift, bit 1 is control and bit 2 is alt. Alt is read from the key state because
    // the mouse messages' key flags do not carry it.
    if ((GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0)
        mods |= 1u << 0;
    if ((GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0)
        mods |= 1u << 1;
    if (GetKeyState(VK_MENU) < 0)
        mods |= 1u << 2;
    return mods;
}

class Win32Window final : public PlatformWindow {
public:
    // Registering the name returns the same id wherever it is registered, so the host can send it.
    // 0 means registration failed, and readback is then never answered.
    Win32Window() noexcept : fReadbackMessage(RegisterWindowMessageW(kFrameReadbackMessage)) {}

    ~Win32Window() override
    {
        if (fHwnd != nullptr) {
            // Stopping the timer first means no tick reaches the sink during teardown.
            KillTimer(fHwnd, kTimerId);
            // Give the keyboard back to the host's window rather than to nobody.
            if (GetFocus() == fHwnd)
                SetFocus(GetParent(fHwnd));
        }
        if (fGl != nullptr) {
            // Deleting the texture needs this context current; enter and leave put back whatever
            // context the caller had.
            if (fDc != nullptr && fTexture != 0) {
                enterDrawingContext();
                glDeleteTextures(1, &fTexture);
                leaveDrawingContext();
            }
            if (wglGetCurrentContext() == fGl)
                wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(fGl);
        }
        if (fHwnd != nullptr) {
            // The user data is cleared before DestroyWindow, so messages sent during destruction
            // no longer reach this object and go to DefWindowProcW instead.
            SetWindowLongPtrW(fHwnd, GWLP_USERDATA, 0);
            DestroyWindow(fHwnd);
        }
    }

    // The size is recorded before creation, so a WM_SIZE reporting that same size changes nothing.
    // The this pointer passed as creation data lets windowProc attach at WM_NCCREATE. On failure,
    // the destructor releases whatever was made.
    bool init(HWND parent, uint32_t width, uint32_t height) noexcept
    {
        fDisplayScale = win32DisplayScale(parent);
        fReadbackAllowed = readbackAllowed();
        fWidth = width;
        fHeight = height;
        // Hidden until the host shows it. The pointer's entering and leaving
        // are never tracked (no TrackMouseEvent), so no event comes of them.
        const HWND hwnd = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                          static_cast<int>(width), static_cast<int>(height), parent, nullptr,
                                          gWindowClass.instance(), this);
        if (hwnd == nullptr)
            return false;
        fHwnd = hwnd;
        fDc = GetDC(hwnd);
        if (fDc == nullptr || !createContext())
            return false;
        // The timer is set only once the GL context exists.
        SetTimer(hwnd, kTimerId, kTimerIntervalMs, nullptr);
        return true;
    }

    // PlatformWindow
    void setEventSink(WindowEventSink* sink) noexcept override { fSink = sink; }
    uint32_t getWidth() const noexcept override { return fWidth; }
    uint32_t getHeight() const noexcept override { return fHeight; }

    void setSize(uint32_t width, uint32_t height) override
    {
        // Ignored without a window or at an unchanged size. fWidth and fHeight change only when
        // WM_SIZE arrives, through resized.
        if (fHwnd == nullptr || (width == fWidth && height == fHeight))
            return;
        // WM_SIZE follows at once and brings the new size to the sink.
        SetWindowPos(fHwnd, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }

    double getDisplayScale() const noexcept override { return fDisplayScale; }

    void requestRepaint() noexcept override
    {
        // The whole client area is invalidated without erasing; several requests before the paint
        // merge into one WM_PAINT.
        fRepaintPending = true;
        if (fHwnd != nullptr)
            InvalidateRect(fHwnd, nullptr, FALSE);
    }

    bool isRepaintPending() const noexcept override { return fRepaintPending; }

    void present(const unsigned char* rgba, uint32_t width, uint32_t height) override
    {
        // Must run with the context current, as it is inside paint. A missing frame or a failed
        // texture leaves fPresented false, so paint clears to black instead.
        if (rgba == nullptr || width == 0 || height == 0 || !ensureTexture(width, height))
            return;
        // The viewport is the window size while the quad spans -1..1, so a frame of another size
        // is stretched to fill the window.
        glViewport(0, 0, static_cast<GLsizei>(fWidth), static_cast<GLsizei>(fHeight));
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, fTexture);
        // With GL_REPLACE and blending off, the frame's pixels, alpha included, are written to the
        // buffer as they are.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // Rows of width*4 bytes are always 4-byte aligned, and row length 0 means each row is
        // exactly width pixels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                        GL_UNSIGNED_BYTE, rgba);
        // The frame's first row is the picture's top. It becomes texture row
        // t = 0, which goes to the top edge (y = +1) of the quad.
        const float u = static_cast<float>(width) / static_cast<float>(fTextureWidth);
        const float v = static_cast<float>(height) / static_cast<float>(fTextureHeight);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-1.0f, 1.0f);
        glTexCoord2f(u, 0.0f);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(u, v);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(0.0f, v);
        glVertex2f(-1.0f, -1.0f);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        // Tells paint that a frame was shown, and counts frames for readback.
        fPresented = true;
        ++fFramesPresented;
    }

    bool setParent(void* parent) noexcept override
    {
        // A null parent is refused. SetParent returns the previous parent, which is null only on
        // failure.
        if (parent == nullptr || fHwnd == nullptr)
            return false;
        return SetParent(fHwnd, static_cast<HWND>(parent)) != nullptr;
    }

    void setVisible(bool visible) noexcept override
    {
        if (fHwnd != nullptr)
            ShowWindow(fHwnd, visible ? SW_SHOWNA : SW_HIDE);
    }

    void enterDrawingContext() noexcept override
    {
        // Nested calls only count. The outermost call saves the thread's current DC and context
        // and switches only when they differ. The depth is counted even without a context, so
        // leave stays balanced.
        if (fContextDepth++ > 0 || fGl == nullptr || fDc == nullptr)
            return;
        fOuterDc = wglGetCurrentDC();
        fOuterGl = wglGetCurrentContext();
        if (fOuterGl != fGl || fOuterDc != fDc)
            wglMakeCurrent(fDc, fGl);
    }

    void leaveDrawingContext() noexcept override
    {
        // Only the leave that matches the outermost enter restores the saved context, which may be
        // none.
        if (fContextDepth == 0 || --fContextDepth > 0 || fGl == nullptr || fDc == nullptr)
            return;
        if (fOuterGl != fGl || fOuterDc != fDc)
            wglMakeCurrent(fOuterDc, fOuterGl);
        fOuterDc = nullptr;
        fOuterGl = nullptr;
    }

    // Window messages; false leaves the message to the system.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        result = 0;
        switch (message) {
        case WM_ERASEBKGND:
            result = 1;  // the paint covers the whole window
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint validates the update region; without it WM_PAINT would keep arriving.
            BeginPaint(fHwnd, &ps);
            paint();
            EndPaint(fHwnd, &ps);
            return true;
        }
        case WM_SIZE:
            // LOWORD and HIWORD are the new client width and height.
            resized(LOWORD(lParam), HIWORD(lParam));
            return true;
        case WM_TIMER:
            if (wParam != kTimerId)
                return false;
            if (fSink != nullptr)
                fSink->onPlatformTimer();
            return true;
        case WM_MOUSEMOVE:
            if (fSink != nullptr)
                fSink->onPlatformMotion(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), modifiersOf(wParam), messageTime());
            return true;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            button(buttonNumber(message, wParam), true, wParam, lParam);
            // Side-button messages are answered TRUE when handled; the others 0.
            result = message == WM_XBUTTONDOWN ? TRUE : 0;
            return true;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_XBUTTONUP:
            button(buttonNumber(message, wParam), false, wParam, lParam);
            result = message == WM_XBUTTONUP ? TRUE : 0;
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // The wheel messages carry screen coordinates.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(fHwnd, &p);
            // One notch away from the user is +120, giving a delta of 1; the horizontal wheel is
            // scaled the same and reported as dx.
            const double delta = static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
            if (fSink != nullptr) {
                if (message == WM_MOUSEWHEEL)
                    fSink->onPlatformScroll(p.x, p.y, 0.0, delta, modifiersOf(wParam), messageTime());
                else
                    fSink->onPlatformScroll(p.x, p.y, delta, 0.0, modifiersOf(wParam), messageTime());
            }
            return true;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            // The editor uses no keys: they are the host's.
            if (const HWND parent = GetParent(fHwnd)) {
                // The parent's answer becomes this window's result.
                result = SendMessageW(parent, message, wParam, lParam);
                return true;
            }
            return false;
        case WM_NCDESTROY:
            // The host destroyed its window (and so this one) first.
            fHwnd = nullptr;
            fDc = nullptr;
            return false;
        default:
            // Answered only when the message registered and the environment allowed readback at
            // init.
            if (message == fReadbackMessage && fReadbackMessage != 0 && fReadbackAllowed) {
                result = readBack(reinterpret_cast<FrameReadback*>(wParam));
                return true;
            }
            return false;
        }
    }

    void attach(HWND hwnd) noexcept { fHwnd = hwnd; }

private:
    static uint32_t messageTime() noexcept { return static_cast<uint32_t>(GetMessageTime()); }

    // Asks for a double-buffered RGBA window format, then checks that the chosen format really has
    // those flags before setting it on the DC.
    bool createContext() noexcept
    {
        PIXELFORMATDESCRIPTOR pfd{};
        pfd.nSize = sizeof(pfd);
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        pfd.cAlphaBits = 8;
        pfd.iLayerType = PFD_MAIN_PLANE;
        const int format = ChoosePixelFormat(fDc, &pfd);
        if (format == 0)
            return false;
        PIXELFORMATDESCRIPTOR chosen{};
        DescribePixelFormat(fDc, format, sizeof(chosen), &chosen);
        const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        if ((chosen.dwFlags & needed) != needed || chosen.iPixelType != PFD_TYPE_RGBA ||
            !SetPixelFormat(fDc, format, &chosen))
            return false;
        fGl = wglCreateContext(fDc);
        if (fGl == nullptr)
            return false;
        // The texture check queries GL strings, which needs the new context current.
        enterDrawingContext();
        fNonPowerOfTwo = hasNonPowerOfTwoTextures();
        leaveDrawingContext();
        return true;
    }

    // The texture is made again only when the frame's size changes.
    bool ensureTexture(uint32_t width, uint32_t height) noexcept
    {
        // Without non-power-of-two support, the size is rounded up: a 300x200 frame gets 512x256.
        // The texture is reallocated only when this padded size changes.
        const uint32_t tw = fNonPowerOfTwo ? width : nextPowerOfTwo(width);
        const uint32_t th = fNonPowerOfTwo ? height : nextPowerOfTwo(height);
        if (fTexture != 0 && tw == fTextureWidth && th == fTextureHeight)
            return true;
        // The same texture name is reused for every reallocation.
        if (fTexture == 0)
            glGenTextures(1, &fTexture);
        if (fTexture == 0)
            return false;
        glBindTexture(GL_TEXTURE_2D, fTexture);
        // Nearest filtering with clamping keeps texels exact and never samples across the edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        // Older GL errors are drained, so the check after glTexImage2D sees only its own.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Null data only allocates storage; present fills the used part with glTexSubImage2D.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(tw), static_cast<GLsizei>(th), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        // Counted even when the allocation fails; readback reports this count.
        ++fTextureAllocations;
        if (glGetError() != GL_NO_ERROR) {
            // Zero sizes cannot match any frame, so the next present tries again.
            fTextureWidth = fTextureHeight = 0;
            return false;
        }
        fTextureWidth = tw;
        fTextureHeight = th;
        return true;
    }

    void paint()
    {
        // Cleared first, so a requestRepaint made by the sink while drawing marks it again.
        fRepaintPending = false;
        if (fGl == nullptr || fDc == nullptr)
            return;
        // This window's context is current while the sink draws, and the thread's previous one
        // comes back when paint returns.
        DrawingContextScope scope(*this);
        fPresented = false;
        if (fSink != nullptr)
            fSink->onPlatformDisplay();
        if (!fPresented) {
            // Nothing to show yet: black rather than whatever the buffer held.
            glViewport(0, 0, static_cast<GLsizei>(fWidth), static_cast<GLsizei>(fHeight));
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Read before SwapBuffers, while the back buffer still holds this frame.
        if (fReadback != nullptr)
            readBackBuffer(*fReadback);
        SwapBuffers(fDc);
    }

    void resized(uint32_t width, uint32_t height)
    {
        // The size is kept even with no sink yet (a WM_SIZE before the
        // editor exists): the editor's widget takes it when it is made.
        if (takeSize(fWidth, fHeight, width, height, fSink))
            requestRepaint();
    }

    // 1 left, 2 right, 3 middle, 4 and 5 the side buttons.
    static uint32_t buttonNumber(UINT message, WPARAM wParam) noexcept
    {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return 1;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return 2;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return 3;
        default:
            // Every message that reaches here is an X-button message. XBUTTON1 is 4, and any other
            // X button is 5.
            return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? 4 : 5;
        }
    }

    void button(uint32_t number, bool press, WPARAM wParam, LPARAM lParam)
    {
        // The signed extraction keeps negative coordinates while the pointer is captured outside
        // the window.
        const double x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (press) {
            // The keyboard focus, so that wheel messages come here; the
            // capture, so that motion and the release come while held.
            if (GetFocus() != fHwnd)
                SetFocus(fHwnd);
            SetCapture(fHwnd);
        }
        if (fSink != nullptr)
            fSink->onPlatformMouse(number, press, x, y, modifiersOf(wParam), messageTime());
        // The capture is released only after the sink has seen the release.
        if (!press && GetCapture() == fHwnd)
            ReleaseCapture();
    }

    LRESULT readBack(FrameReadback* request)
    {
        // Refused for a mismatched structSize, a destroyed window or a hidden one.
        if (request == nullptr || request->structSize != sizeof(FrameReadback) || fHwnd == nullptr ||
            !IsWindowVisible(fHwnd))
            return 0;
        // The size is reported even when the pixels are not read, for example when the capacity is
        // too small.
        request->width = fWidth;
        request->height = fHeight;
        fReadbackDone = false;
        fReadback = request;
        // fReadback is set only around this synchronous paint, so the back buffer is read just
        // this once.
        InvalidateRect(fHwnd, nullptr, FALSE);
        UpdateWindow(fHwnd);  // paints now, through WM_PAINT
        fReadback = nullptr;
        return fReadbackDone ? 1 : 0;
    }

    void readBackBuffer(FrameReadback& request)
    {
        const size_t row = static_cast<size_t>(fWidth) * 4u;
        // The capacity must hold width*height*4 bytes; 800x600 needs 1,920,000.
        if (request.pixels == nullptr || request.capacity < row * fHeight || fWidth == 0 || fHeight == 0)
            return;
        std::vector<unsigned char> bottomUp(row * fHeight);
        while (glGetError() != GL_NO_ERROR) {
        }
        // Must run with the context current, as it is inside paint.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, static_cast<GLsizei>(fWidth), static_cast<GLsizei>(fHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                     bottomUp.data());
        if (glGetError() != GL_NO_ERROR)
            return;
        // glReadPixels gives the bottom row first, so rows are flipped to put the top first. For a
        // height of 3, output row 0 is buffer row 2.
        for (uint32_t y = 0; y < fHeight; ++y)
            std::memcpy(request.pixels + row * y, bottomUp.data() + row * (fHeight - 1u - y), row);
        request.framesPresented = fFramesPresented;
        request.textureAllocations = fTextureAllocations;
        fReadbackDone = true;
    }

    WindowEventSink* fSink = nullptr;
    HWND fHwnd = nullptr;
    HDC fDc = nullptr;
    HGLRC fGl = nullptr;
    HDC fOuterDc = nullptr;
    HGLRC fOuterGl = nullptr;
    // Nesting depth of enterDrawingContext; only the outermost call switches contexts.
    uint32_t fContextDepth = 0;
    GLuint fTexture = 0;
    // Allocated texture size, larger than the frame when padded to powers of two; 0 after a failed
    // allocation.
    uint32_t fTextureWidth = 0, fTextureHeight = 0;
    bool fNonPowerOfTwo = false;
    uint32_t fWidth = 0, fHeight = 0;
    double fDisplayScale = 0.0;
    bool fRepaintPending = false;
    bool fPresented = false;
    uint32_t fFramesPresented = 0;
    uint32_t fTextureAllocations = 0;
    const UINT fReadbackMessage;
    bool fReadbackAllowed = false;
    // Non-null only while readBack's synchronous paint runs.
    FrameReadback* fReadback = nullptr;
    bool fReadbackDone = false;
};

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The Win32Window passed to CreateWindowExW is stored in the user data, and fHwnd is set. From
    // then on, handle can act before CreateWindowExW returns.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* window = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        if (window != nullptr)
            window->attach(hwnd);
    }
    if (auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        try {
            LRESULT result = 0;
            if (window->handle(message, wParam, lParam, result))
                return result;
        } catch (...) {
            // Nothing may escape into the host's message loop.
        }
        // The user data is cleared at the last message, so nothing reaches the object once the
        // window is gone.
        if (message == WM_NCDESTROY)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

double win32DisplayScale(void* parent) noexcept
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const Shcore shcore;
    const int awareness = threadDpiAwareness(user32, shcore);
    // Threads of any other awareness get 0, meaning unknown.
    if (awareness != kDpiSystemAware && awareness != kDpiPerMonitorAware)
        return 0.0;
    UINT dpi = 0;
    // Only per-monitor-aware threads ask for the parent's or monitor's DPI; system-aware threads
    // and failed monitor queries use the system DPI.
    if (awareness == kDpiPerMonitorAware)
        dpi = monitorDpi(user32, shcore, static_cast<HWND>(parent));
    if (dpi == 0)
        dpi = systemDpi(user32);
    // 96 DPI is scale 1: 144 DPI gives 1.5 and 192 gives 2.
    return dpi > 0 ? static_cast<double>(dpi) / 96.0 : 0.0;
}

std::unique_ptr<PlatformWindow> createWin32Window(void* parent, uint32_t width, uint32_t height) noexcept
{
    try {
        const HWND parentWindow = static_cast<HWND>(parent);
        // The window is always embedded, so a null or dead parent, or a zero size, is refused.
        if (parentWindow == nullptr || !IsWindow(parentWindow) || width == 0 || height == 0)
            return nullptr;
        if (!gWindowClass.ensureRegistered())
            return nullptr;
        std::unique_ptr<Win32Window> window(new Win32Window());
        // On failure the unique_ptr deletes the partial window, and its destructor releases
        // whatever init made.
        if (!window->init(parentWindow, width, height))
            return nullptr;
        return window;
    } catch (...) {
        return nullptr;
    }
}

// The class name shared by every window that this module makes.
const wchar_t* win32WindowClassName() noexcept { return kClassName; }

}  // namespace KitPlatform
