/*
 * Implements the VST3 plug-in view for a win32 HWND parent, joining host calls to the kit's
 * UIBridge and sending the editor's parameter edits back through the host's component handler. An
 * EditorView holds a reference on its Vst3EditorSide from construction until destruction. attached
 * makes the platform window and bridge and hands the bridge to the side through editorChanged;
 * removed and destruction close it again. Before attached, a size sent with onSize is only
 * remembered and applied once the bridge exists. A content scale set by the host affects only the
 * editor made next.
 */
#include "Vst3View.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "PlatformWindowFactory.hpp"
#include "PluginInstanceUISource.hpp"
#include "UIBridge.hpp"
#include "Vst3Com.hpp"
#include "Vst3Module.hpp"
#include "WindowPrivate.hpp"

// The binary interface has no virtual destructors; the view deletes itself
// in release, through its own class.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace vst3 {
namespace {

using wrapper::kFirstPluginParamId;
using wrapper::RefCounted;

// The window backend used both to make the window and to estimate the parent display's scale.
constexpr const char kWindowApi[] = "win32";

class EditorView final : public RefCounted<EditorView, IPlugView, IPlugViewContentScaleSupport>,
                         public DISTRHO::UIBridgeSink {
public:
    explicit EditorView(Vst3EditorSide& side) noexcept : fSide(side), fSource(side.editorInstance())
    {
        fSide.editorSideAddRef();
    }

    DISTRHO::UIBridge* bridge() const noexcept { return fBridge.get(); }

    // IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        return isHwnd(type) ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API attached(void* parent, FIDString type) override
    {
        try {
            if (!isHwnd(type))
                return kResultFalse;
            if (parent == nullptr)
                return kInvalidArgument;
            // A second attached while an editor is open is refused; removed has to come first.
            if (fBridge)
                return kResultFalse;
            uint32 width, height;
            // The default size is worked out for the scale the new window will have on this
            // parent's display.
            DISTRHO::defaultEditorSize(scaleForNewEditor(parent), width, height);
            std::unique_ptr<KitPlatform::PlatformWindow> window =
                KitPlatform::createPlatformWindow(kWindowApi, parent, width, height);
            if (!window)
                return kResultFalse;
            DISTRHO::UIBridge::Options options;
            options.hostScale = fHostScale;
            options.sampleRate = fSide.editorInstance().getSampleRate();
            fBridge = DISTRHO::UIBridge::create(fSource, *this, std::move(window), options);
            if (!fBridge)
                return kResultFalse;
            // The side gets the new bridge here and gets null again from closeEditor.
            fSide.editorChanged(fBridge.get());
            // A size the host set through onSize before attachment wins; otherwise the editor is
            // checked against what getSize announced.
            if (fPendingWidth != 0)
                fBridge->setSize(fPendingWidth, fPendingHeight);
            else
                agreeOnSize();
            fBridge->getPlatformWindow().setVisible(true);
            return kResultOk;
        } catch (...) {
            // A throw after fBridge was set undoes it and clears the side's bridge, so the view
            // can be attached again.
            closeEditor();
            return kInternalError;
        }
    }

    tresult PLUGIN_API removed() override
    {
        if (!fBridge)
            return kResultFalse;
        closeEditor();
        return kResultOk;
    }

    // The editor takes no keyboard input and handles the wheel itself.
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }

    tresult PLUGIN_API getSize(ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        uint32 width, height;
        if (fBridge) {
            width = fBridge->getWidth();
            height = fBridge->getHeight();
        } else if (fPendingWidth != 0) {
            width = fPendingWidth;
            height = fPendingHeight;
        } else {
            // The host makes its window of this size.
            fAnnounced.announce(scaleForNewEditor(nullptr), width, height);
        }
        size->left = 0;
        size->top = 0;
        size->right = static_cast<int32>(width);
        size->bottom = static_cast<int32>(height);
        return kResultOk;
    }

    tresult PLUGIN_API onSize(ViewRect* newSize) override
    {
        // Empty or inverted rectangles are rejected, so the differences below are positive.
        if (newSize == nullptr || newSize->right <= newSize->left || newSize->bottom <= newSize->top)
            return kInvalidArgument;
        const uint32 width = static_cast<uint32>(newSize->right - newSize->left);
        const uint32 height = static_cast<uint32>(newSize->bottom - newSize->top);
        if (fBridge) {
            fBridge->setSize(width, height);
        } else {
            fPendingWidth = width;
            fPendingHeight = height;
        }
        return kResultOk;
    }

    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }

    // Kept for resizeView (see agreeOnSize).
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override
    {
        wrapper::setHeld(fFrame, frame);
        return kResultOk;
    }

    tresult PLUGIN_API canResize() override { return DISTRHO_UI_USER_RESIZABLE != 0 ? kResultTrue : kResultFalse; }

    tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) override
    {
        if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
            return kInvalidArgument;
        // The constraints are the editor's own, known once it exists.
        if (!fBridge)
            return kResultFalse;
        uint32 width = static_cast<uint32>(rect->right - rect->left);
        uint32 height = static_cast<uint32>(rect->bottom - rect->top);
        // adjustSize may change both numbers to fit the editor's limits; the rectangle keeps its
        // left and top and takes the adjusted width and height.
        fBridge->adjustSize(width, height);
        rect->right = rect->left + static_cast<int32>(width);
        rect->bottom = rect->top + static_cast<int32>(height);
        return kResultTrue;
    }

    // IPlugViewContentScaleSupport: the scale of the editor made next; an
    // open editor keeps the scale it was made with.
    tresult PLUGIN_API setContentScaleFactor(float factor) override
    {
        // Rejects zero, negatives, infinity and NaN, which fails `factor > 0.0f`.
        if (!(factor > 0.0f) || !std::isfinite(factor))
            return kResultFalse;
        fHostScale = decimalOf(factor);
        return kResultTrue;
    }

    // UIBridgeSink
    void editParameter(uint32 index, bool started) override
    {
        IComponentHandler* handler = fSide.editorHandler();
        if (handler == nullptr)
            return;
        if (started)
            handler->beginEdit(index + kFirstPluginParamId);
        else
            handler->endEdit(index + kFirstPluginParamId);
    }

    void setParameterValue(uint32 index, float value) override
    {
        DISTRHO::PluginInstance& instance = fSide.editorInstance();
        // The editor's instance is updated even when no handler is set; the host receives the same
        // value normalised.
        instance.setParameterValue(index, value);
        if (IComponentHandler* handler = fSide.editorHandler())
            handler->performEdit(index + kFirstPluginParamId, instance.plainToNormalised(index, value));
    }

private:
    friend RefCounted;
    ~EditorView()
    {
        // The editor is closed while the side is still held, so editorChanged(nullptr) reaches it
        // before the side's reference is released.
        closeEditor();
        setFrame(nullptr);
        fSide.editorSideRelease();
    }

    // The scale the host meant: its float's shortest decimal, read as a
    // double. 1.15f is 1.14999997615814..., whose products the minimum size
    // would truncate a pixel short (689 x 459 where CLAP gives 690 x 459).
    static double decimalOf(float factor) noexcept
    {
        char text[32];
        // to_chars without a precision writes the shortest text that reads back as the same float,
        // so 1.15f becomes "1.15" and from_chars gives the double 1.15; if either step fails, the
        // widened float is kept.
        const auto written = std::to_chars(text, text + sizeof(text), factor);
        double value = static_cast<double>(factor);
        if (written.ec == std::errc())
            std::from_chars(text, written.ptr, value);
        return value;
    }

    static bool isHwnd(FIDString type) noexcept { return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0; }

    double scaleForNewEditor(void* parent) const noexcept
    {
        return DGL::computeWindowScaleFactor(fHostScale, KitPlatform::estimateDisplayScale(kWindowApi, parent));
    }

    // The editor made on a display that scales otherwise than the one
    // getSize answered for asks the host for its size.
    void agreeOnSize() noexcept
    {
        fAnnounced.settle(*fBridge, [this](uint32 width, uint32 height) {
            ViewRect wanted{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
            // Without a frame, the request to the host counts as refused.
            return fFrame != nullptr && fFrame->resizeView(this, &wanted) == kResultTrue;
        });
    }

    void closeEditor() noexcept
    {
        // Only an open editor is reported gone, so repeated closes tell the side once.
        if (fBridge)
            fSide.editorChanged(nullptr);
        fBridge.reset();
    }

    Vst3EditorSide& fSide;
    DISTRHO::PluginInstanceUISource fSource;
    std::unique_ptr<DISTRHO::UIBridge> fBridge;
    IPlugFrame* fFrame = nullptr;
    double fHostScale = 0.0;
    uint32 fPendingWidth = 0, fPendingHeight = 0;
    DISTRHO::AnnouncedEditorSize fAnnounced;  // getSize's answer before attached
};

}  // namespace

IPlugView* newVst3EditorView(Vst3EditorSide& side) noexcept
{
    try {
        // A failed allocation yields null instead of an exception crossing the interface.
        return new EditorView(side);
    } catch (...) {
        return nullptr;
    }
}

DISTRHO::UIBridge* kitVst3EditorBridge(IPlugView* view) noexcept
{
    // `view` has to be one made by newVst3EditorView, since the cast assumes an EditorView; null
    // gives null.
    return view != nullptr ? static_cast<EditorView*>(view)->bridge() : nullptr;
}

}  // namespace vst3
