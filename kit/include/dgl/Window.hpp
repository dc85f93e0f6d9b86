// DGL::Window: the kit's window data around one platform window. The kit
// makes it before the editor and hands it to the editor's top-level widget.
#pragma once

#include "Base.hpp"
#include "Geometry.hpp"

namespace KitPlatform { class PlatformWindow; }

START_NAMESPACE_DGL

class TopLevelWidget;

class Window {
public:
    uint getWidth() const noexcept;
    uint getHeight() const noexcept;
    Size<uint> getSize() const noexcept;
    // Fixed when the window was made (see Window::PrivateData).
    double getScaleFactor() const noexcept;

    // Applies a size as it is (a host may impose one against the constraints);
    // the top-level widget follows.
    void setSize(uint width, uint height);

    void repaint() noexcept;

    struct PrivateData;
    PrivateData* getPrivateData() const noexcept { return pData; }

private:
    friend struct PrivateData;
    explicit Window(PrivateData* data) noexcept : pData(data) {}
    ~Window() = default;
    PrivateData* const pData;

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
};

END_NAMESPACE_DGL
