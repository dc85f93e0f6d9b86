// The editor's window on Windows: a child of the host's window, drawn with
// OpenGL through WGL. The kit's frame is uploaded into one texture and drawn
// as one quad; input arrives as window messages on the host's UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "PlatformWindow.hpp"

namespace KitPlatform {

// The scale of the display that holds the parent (a host's HWND; null: the
// display the user works on), as this thread sees it: 0 when the thread is
// not aware of display scaling, so that the system scales the window.
double win32DisplayScale(void* parent) noexcept;

// A child window of the parent, hidden, of the given client size; null when
// the parent is null or the window or its OpenGL context cannot be made.
std::unique_ptr<PlatformWindow> createWin32Window(void* parent, uint32_t width, uint32_t height) noexcept;

// The window class name every editor window of this module is made with.
const wchar_t* win32WindowClassName() noexcept;

}  // namespace KitPlatform
