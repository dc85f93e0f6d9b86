// Our own declarations of the VST3 view interfaces (IPlugView, IPlugFrame,
// IPlugViewContentScaleSupport) and ViewRect, beside Vst3Abi.hpp.
#pragma once

#include "Vst3Abi.hpp"

namespace vst3 {

// The 16-byte interface ids are built by makeInterfaceId from four 32-bit words; queryInterface
// implementations compare a requested id against them byte for byte.
static constexpr Tuid16 IPlugFrame_iid = makeInterfaceId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
static constexpr Tuid16 IPlugViewContentScaleSupport_iid =
    makeInterfaceId(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

// The one platform type the editor supports: a Windows window handle.
constexpr const char kPlatformTypeHWND[] = "HWND";

// Four 32-bit edges in host coordinates; a view's width is right minus left and its height is
// bottom minus top.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};
// ViewRect crosses the host boundary by pointer, so its layout must stay four packed int32 fields.
static_assert(sizeof(ViewRect) == 16, "ViewRect");

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class IPlugFrame;

// Every method is pure virtual and their order is the table order hosts call through, so inserting
// or reordering methods breaks binary compatibility.
class IPlugView : public FUnknown {
public:
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
};

// The host-side frame a view calls to ask for a new size for itself.
class IPlugFrame : public FUnknown {
public:
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult PLUGIN_API setContentScaleFactor(float factor) = 0;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace vst3
