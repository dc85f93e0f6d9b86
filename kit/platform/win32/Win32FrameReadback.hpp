// Reading back what an editor window presents, for tools and tests in the
// host's own process. Under some OpenGL stacks (wine's) a child window's GL
// picture never reaches the screen, so a screenshot of the screen proves
// nothing; instead the window paints once more and reads its back buffer
// after drawing, before the swap.
//
// The window answers only when the process asked for it before the window
// was made: the environment variable kFrameReadbackVariable set to "1". The
// host sends (SendMessageW, same thread) the registered message
// kFrameReadbackMessage with WPARAM pointing at a FrameReadback; the result
// is 1 when the frame was read into it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KitPlatform {

constexpr const wchar_t kFrameReadbackVariable[] = L"KIT_FRAME_READBACK";
constexpr const wchar_t kFrameReadbackMessage[] = L"KitPlatform.FrameReadback";

struct FrameReadback {
    uint32_t structSize = sizeof(FrameReadback);
    // Filled by the window: the client size in pixels.
    uint32_t width = 0;
    uint32_t height = 0;
    // Given by the host: room for width * height * 4 bytes of RGBA8, top row
    // first. When it is too small only width and height are filled in.
    unsigned char* pixels = nullptr;
    size_t capacity = 0;
    // Filled by the window when the frame was read: frames presented so far
    // (this one included) and how often the frame's texture was made.
    uint32_t framesPresented = 0;
    uint32_t textureAllocations = 0;
};

}  // namespace KitPlatform
