/*
 * Hosts a plug-in's editor in a top-level Win32 window and drives it through the system's message
 * queue. open creates the editor and makes the host window at the announced size. It then attaches
 * the editor as the window's child. From then on the window's user data points at the session, so
 * hostProc forwards close, size and key messages to it. Input, resizes and read-backs go through
 * pump, which dispatches pending messages and then collects the plug-in's resize requests and
 * edits. close releases the editor before destroying the window.
 */
#include "EditorSession.hpp"

#include "win32/Win32Api.hpp"

#include "Utf8Path.hpp"
#include "win32/Win32FrameReadback.hpp"

namespace plughost {

namespace {
constexpr wchar_t kHostClassName[] = L"plughost editor host";
constexpr DWORD kHostStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// Injected input reaches the thread's queue at once under wine and a moment
// later on Windows; this only bounds the wait when something is wrong.
constexpr DWORD kInputWaitMs = 5000;

HWND asWindow(void* handle) { return static_cast<HWND>(handle); }
}  // namespace

struct EditorSession::Impl {
    static LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The user data is set only after the editor is attached and cleared before the window is
        // destroyed, so messages outside that span, such as the first WM_SIZE during creation, go
        // straight to DefWindowProcW.
        auto* session = reinterpret_cast<EditorSession*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (session != nullptr) {
            switch (message) {
            case WM_CLOSE:
                // Returning 0 keeps the window alive; run sees the flag and stops, and the window
                // is destroyed only by close.
                session->fClosedByUser = true;
                return 0;
            case WM_SIZE:
                session->hostResized(LOWORD(lParam), HIWORD(lParam));
                return 0;
            case WM_KEYDOWN:
            case WM_KEYUP:
                ++session->fKeysReceived;
                return 0;
            default:
                break;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static bool registerClass()
    {
        // The static registers the class once per process; a class already registered by an
        // earlier attempt also counts as success.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = hostProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = kHostClassName;
            return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }();
        return registered;
    }

    // The window rectangle whose client area is width x height at (left, top).
    static RECT outerRect(int left, int top, uint32_t width, uint32_t height)
    {
        RECT r{left, top, left + static_cast<int>(width), top + static_cast<int>(height)};
        AdjustWindowRectEx(&r, kHostStyle, FALSE, 0);
        return r;
    }
};

EditorSession::EditorSession() = default;

EditorSession::~EditorSession() { close(); }

bool EditorSession::open(HostedPlugin& plugin, const EditorSessionOptions& options, std::string& error)
{
    // A session already open is torn down first, so open can be called again on the same object.
    close();
    if (!Impl::registerClass()) {
        error = "cannot register the host's window class";
        return false;
    }
    // Lets the editor's window answer frame read-backs in this process.
    SetEnvironmentVariableW(KitPlatform::kFrameReadbackVariable, L"1");
    uint32_t width = 0, height = 0;
    // Each failure path after editorCreate calls editorClose, so a half-made editor is not left
    // behind.
    if (!plugin.editorCreate(options.hostScale, width, height, error)) {
        plugin.editorClose();
        return false;
    }
    fAnnouncedWidth = width;
    fAnnouncedHeight = height;
    // The requested client area sits at options.left/top, and the outer rectangle grows around it
    // by the frame and caption.
    const RECT r = Impl::outerRect(options.left, options.top, width, height);
    const HWND host = CreateWindowExW(0, kHostClassName, L"plughost", kHostStyle, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (host == nullptr) {
        plugin.editorClose();
        error = "cannot make the host's window";
        return false;
    }
    fHost = host;
    fClosedByUser = false;
    fKeysReceived = 0;
    fEdits.clear();
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);
    SetForegroundWindow(host);
    if (!plugin.editorAttach(host, error)) {
        plugin.editorClose();
        DestroyWindow(host);
        fHost = nullptr;
        return false;
    }
    fPlugin = &plugin;
    // Set only now: resizes caused by creating and attaching the window do not reach hostResized.
    SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    pump();
    return true;
}

void EditorSession::closeEditor()
{
    if (fPlugin == nullptr)
        return;
    // A last pump collects resize requests and edits the editor made before it goes.
    pump();
    fPlugin->editorClose();
    fPlugin = nullptr;
}

void EditorSession::close()
{
    closeEditor();
    if (fHost != nullptr) {
        // Clearing the user data first keeps messages sent during destruction from reaching a
        // session that no longer has the window.
        SetWindowLongPtrW(asWindow(fHost), GWLP_USERDATA, 0);
        DestroyWindow(asWindow(fHost));
        fHost = nullptr;
    }
    // Messages left for the destroyed windows are drained so they do not reach a later session.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void* EditorSession::editorWindow() const
{
    // The editor's window is taken as the host window's first child.
    return fHost != nullptr ? GetWindow(asWindow(fHost), GW_CHILD) : nullptr;
}

bool EditorSession::editorClientSize(uint32_t& width, uint32_t& height) const
{
    RECT r{};
    const HWND editor = asWindow(editorWindow());
    if (editor == nullptr || !GetClientRect(editor, &r))
        return false;
    width = static_cast<uint32_t>(r.right - r.left);
    height = static_cast<uint32_t>(r.bottom - r.top);
    return true;
}

std::string EditorSession::editorWindowClass() const
{
    wchar_t name[256] = {};
    const HWND editor = asWindow(editorWindow());
    if (editor == nullptr || GetClassNameW(editor, name, 256) == 0)
        return std::string();
    return utf8FromWide(name);
}

void EditorSession::pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Resize requests and edits are collected only after the queue is drained, so what the
    // messages just caused is included.
    if (fPlugin == nullptr)
        return;
    uint32_t width = 0, height = 0;
    if (fPlugin->editorTakeResizeRequest(width, height))
        setHostClientSize(width, height);
    fPlugin->editorTakeEdits(fEdits);
}

bool EditorSession::run(uint32_t milliseconds)
{
    // With milliseconds at 0 the wait is INFINITE and only a user close ends the loop. With 500,
    // each pass waits for the time left until the deadline, or for new input, whichever comes
    // first.
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    pump();
    while (!fClosedByUser) {
        DWORD wait = INFINITE;
        if (milliseconds > 0) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                break;
            wait = static_cast<DWORD>(deadline - now);
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        pump();
    }
    return !fClosedByUser;
}

bool EditorSession::inject(void* input, uint32_t queueMask)
{
    pump();
    // A null input only waits and pumps; SendInput's count of 1 means the event entered the input
    // stream.
    if (input != nullptr && SendInput(1, static_cast<INPUT*>(input), sizeof(INPUT)) != 1)
        return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, kInputWaitMs, queueMask, MWMO_INPUTAVAILABLE);
    pump();
    return true;
}

bool EditorSession::moveTo(int x, int y)
{
    const HWND editor = asWindow(editorWindow());
    if (editor == nullptr)
        return false;
    POINT p{x, y};
    ClientToScreen(editor, &p);
    POINT now{};
    GetCursorPos(&now);
    // A pointer already at the point would produce no motion message to wait for, so the move ends
    // here.
    if (now.x == p.x && now.y == p.y)
        return true;
    pump();
    if (!SetCursorPos(p.x, p.y))
        return false;
    // The motion comes to this thread only when one of its windows has the
    // capture or lies under the pointer.
    const HWND under = WindowFromPoint(p);
    const bool ours = GetCapture() != nullptr ||
                      (under != nullptr && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId());
    if (ours)
        MsgWaitForMultipleObjectsEx(0, nullptr, kInputWaitMs, QS_MOUSEMOVE, MWMO_INPUTAVAILABLE);
    pump();
    return true;
}

namespace {
DWORD buttonFlag(int button, bool press)
{
    switch (button) {
    case 1:
        return press ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    case 2:
        return press ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    case 3:
        return press ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    default:
        return 0;
    }
}
}  // namespace

// Button and wheel events happen where the pointer is.
bool EditorSession::mouseEvent(uint32_t flags, int data)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    // A negative wheel delta keeps its bits in the DWORD, which is how the system carries a
    // backward turn.
    in.mi.mouseData = static_cast<DWORD>(data);
    // An unknown button gives flags 0, and the short-circuit returns false without injecting
    // anything.
    return flags != 0 && inject(&in, QS_MOUSEBUTTON);
}

bool EditorSession::press(int button) { return mouseEvent(buttonFlag(button, true), 0); }
bool EditorSession::release(int button) { return mouseEvent(buttonFlag(button, false), 0); }
bool EditorSession::wheel(int delta) { return mouseEvent(MOUSEEVENTF_WHEEL, delta); }
bool EditorSession::horizontalWheel(int delta) { return mouseEvent(MOUSEEVENTF_HWHEEL, delta); }

bool EditorSession::key(uint16_t virtualKey)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = virtualKey;
    // A failed key-down returns before the key-up, so no unmatched release is injected.
    if (!inject(&in, QS_KEY))
        return false;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    return inject(&in, QS_KEY);
}

bool EditorSession::readFrame(kitgfx::Image& image, FrameInfo* info)
{
    const HWND editor = asWindow(editorWindow());
    uint32_t width = 0, height = 0;
    // The client size is checked first so the buffer below can hold exactly width * height
    // four-byte pixels.
    if (editor == nullptr || !editorClientSize(width, height) || width == 0 || height == 0)
        return false;
    pump();
    std::vector<unsigned char> pixels(size_t(width) * height * 4u);
    KitPlatform::FrameReadback request;
    request.pixels = pixels.data();
    request.capacity = pixels.size();
    // The message id is registered once per process and then reused.
    static const UINT message = RegisterWindowMessageW(KitPlatform::kFrameReadbackMessage);
    // The frame is used only when the editor answered 1 and gave the size that was allocated for.
    if (SendMessageW(editor, message, reinterpret_cast<WPARAM>(&request), 0) != 1 || request.width != width ||
        request.height != height)
        return false;
    // The frame is premultiplied; pictures are not.
    image = kitgfx::imageFromPremultiplied(pixels.data(), static_cast<int>(width), static_cast<int>(height));
    if (info != nullptr) {
        info->framesPresented = request.framesPresented;
        info->textureAllocations = request.textureAllocations;
    }
    return true;
}

bool EditorSession::timePaint(double& milliseconds)
{
    const HWND editor = asWindow(editorWindow());
    if (editor == nullptr)
        return false;
    pump();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    // What the kit's repaint request does, then the paint it leads to.
    InvalidateRect(editor, nullptr, FALSE);
    QueryPerformanceCounter(&start);
    // UpdateWindow sends WM_PAINT directly when the area is invalid, so the counters bracket the
    // paint itself.
    UpdateWindow(editor);
    QueryPerformanceCounter(&end);
    milliseconds = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                   static_cast<double>(frequency.QuadPart);
    return true;
}

void EditorSession::setHostClientSize(uint32_t width, uint32_t height)
{
    const HWND host = asWindow(fHost);
    if (host == nullptr)
        return;
    RECT client{};
    GetClientRect(host, &client);
    POINT origin{0, 0};
    ClientToScreen(host, &origin);
    // An unchanged size returns early, so the editor sees no extra WM_SIZE.
    if (static_cast<uint32_t>(client.right) == width && static_cast<uint32_t>(client.bottom) == height)
        return;
    const RECT r = Impl::outerRect(origin.x, origin.y, width, height);
    // SetWindowPos sends WM_SIZE synchronously. The flag keeps hostResized from treating a
    // host-made resize as a user drag and passing it back to the editor.
    fResizing = true;
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    fResizing = false;
}

void EditorSession::hostResized(uint32_t width, uint32_t height)
{
    // The user dragged the window's frame: the editor takes the nearest size
    // it accepts.
    if (fResizing || fPlugin == nullptr || width == 0 || height == 0)
        return;
    if (fPlugin->editorAdjustSize(width, height))
        fPlugin->editorSetSize(width, height);
}

bool EditorSession::userResize(uint32_t width, uint32_t height, uint32_t& resultWidth, uint32_t& resultHeight)
{
    // editorAdjustSize may change width and height in place, so the window and the editor both get
    // the size the editor accepts.
    if (fPlugin == nullptr || !fPlugin->editorAdjustSize(width, height))
        return false;
    setHostClientSize(width, height);
    if (!fPlugin->editorSetSize(width, height))
        return false;
    pump();
    return fPlugin->editorSize(resultWidth, resultHeight);
}

bool EditorSession::imposeSize(uint32_t width, uint32_t height)
{
    if (fPlugin == nullptr)
        return false;
    // No adjustment here: the host's size is given unchanged, and the editor's answer is returned.
    setHostClientSize(width, height);
    const bool accepted = fPlugin->editorSetSize(width, height);
    pump();
    return accepted;
}

std::vector<EditorEdit> EditorSession::takeEdits()
{
    // The swap leaves fEdits empty, so each edit is returned once.
    pump();
    std::vector<EditorEdit> edits;
    edits.swap(fEdits);
    return edits;
}

}  // namespace plughost
