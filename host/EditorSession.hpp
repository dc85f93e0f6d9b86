// A plug-in's editor in a top-level window of the host's, on Windows: the
// window, the editor made and embedded as a host does it, the message loop,
// pointer and key input through the system (so the window's capture, focus
// and coordinate rules are the system's), the presented frame read back,
// and the edits that reached the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostedPlugin.hpp"
#include "gfx/Image.hpp"

namespace plughost {

struct EditorSessionOptions {
    double hostScale = 0.0;  // the host's content scale; 0 gives none
    int left = 120;          // where the window's client area lies on the screen
    int top = 90;
};

struct FrameInfo {
    uint32_t framesPresented = 0;
    uint32_t textureAllocations = 0;
};

class EditorSession {
public:
    EditorSession();
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool open(HostedPlugin& plugin, const EditorSessionOptions& options, std::string& error);
    // Closes the editor as a host does, then the window.
    void close();
    // Closes the editor only; the host's window stays until close.
    void closeEditor();
    bool isOpen() const { return fPlugin != nullptr; }

    // The size the editor gave before any window existed.
    uint32_t announcedWidth() const { return fAnnouncedWidth; }
    uint32_t announcedHeight() const { return fAnnouncedHeight; }
    // The plug-in's window inside the host's (an HWND), and what the system
    // says of it.
    void* editorWindow() const;
    void* hostWindow() const { return fHost; }
    bool editorClientSize(uint32_t& width, uint32_t& height) const;
    std::string editorWindowClass() const;

    // Handles the messages there are now; then takes the editor's resize
    // requests and the edits that reached the host.
    void pump();
    // The message loop until the time has passed (0: until the window is
    // closed); false when the user closed the window.
    bool run(uint32_t milliseconds);

    // Input through the system at editor-window pixels (which may lie
    // outside the window), each waited for until the thread has it.
    bool moveTo(int x, int y);
    bool press(int button);  // 1 left, 2 right, 3 middle
    bool release(int button);
    bool wheel(int delta);   // 120 a notch
    bool horizontalWheel(int delta);
    bool key(uint16_t virtualKey);
    // Key messages that reached the host's window.
    uint32_t keysReceived() const { return fKeysReceived; }

    // The editor paints once more and its back buffer is read after drawing.
    bool readFrame(kitgfx::Image& image, FrameInfo* info = nullptr);
    // Time of one paint from the invalidation to the swapped frame, in ms.
    bool timePaint(double& milliseconds);

    // The user drags the host's window to a size: the editor's answer, the
    // window takes it, the editor is given it. The resulting size.
    bool userResize(uint32_t width, uint32_t height, uint32_t& resultWidth, uint32_t& resultHeight);
    // The host gives its window and the editor a size of its own choosing.
    bool imposeSize(uint32_t width, uint32_t height);
    bool setScale(double scale) { return fPlugin != nullptr && fPlugin->editorSetScale(scale); }

    std::vector<EditorEdit> takeEdits();

    struct Impl;

private:
    void setHostClientSize(uint32_t width, uint32_t height);
    bool inject(void* input, uint32_t queueMask);
    bool mouseEvent(uint32_t flags, int data);
    void hostResized(uint32_t width, uint32_t height);

    HostedPlugin* fPlugin = nullptr;
    void* fHost = nullptr;
    bool fClosedByUser = false;
    bool fResizing = false;
    uint32_t fAnnouncedWidth = 0, fAnnouncedHeight = 0;
    uint32_t fKeysReceived = 0;
    std::vector<EditorEdit> fEdits;
};

}  // namespace plughost
