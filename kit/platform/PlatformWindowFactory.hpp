// Where the module wrappers get the editor's window: one call that makes a
// platform window of a window API, embedded in the host's parent. A build
// has its own windows only for the API of its operating system ("win32" in
// the Windows build); the Linux build has none, so its modules offer no
// editor to hosts. Tests and tools install a factory of their own (offscreen
// windows) through the kit-internal setter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "PlatformWindow.hpp"

namespace KitPlatform {

using PlatformWindowFactory =
    std::function<std::unique_ptr<PlatformWindow>(const char* api, void* parent, uint32_t width, uint32_t height)>;

// True when this build makes windows of that API by itself.
bool hasBuiltinWindowApi(const char* api) noexcept;

// True when createPlatformWindow can make a window of that API: the
// installed factory is asked first, then the build's own windows.
bool canCreatePlatformWindow(const char* api) noexcept;

// A window of the API inside the parent (which may be null for a window not
// yet embedded), of the given size; null when the API is not available or
// making the window failed. Main thread only.
std::unique_ptr<PlatformWindow> createPlatformWindow(const char* api, void* parent, uint32_t width,
                                                     uint32_t height) noexcept;

// The display scale that a window of the API made now inside the parent
// would report (PlatformWindow::getDisplayScale); with no parent yet, the
// platform's best guess. 0 when unknown, as for installed factories.
double estimateDisplayScale(const char* api, void* parent) noexcept;

// Kit-internal: replaces the build's own windows by a factory (an empty one
// removes it), with the one API it answers for. Main thread only.
void setPlatformWindowFactory(const char* api, PlatformWindowFactory factory);

}  // namespace KitPlatform
