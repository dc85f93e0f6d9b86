// "clap.gui" over the kit's editor bridge: one embedded "win32" editor per
// instance. The host's create only records the request; the editor itself is
// made when the host first gives it a parent window or first shows it, and
// deleted (before its window) by destroy.
#include <cmath>
#include <cstring>
#include <memory>

#include "ClapGui.hpp"
#include "ClapInstance.hpp"
#include "ClapPlatform.hpp"
#include "PlatformWindowFactory.hpp"
#include "PluginInstanceUISource.hpp"
#include "UIBridge.hpp"
#include "WindowPrivate.hpp"

namespace DISTRHO {
namespace {

using kitclap::kWindowApiWin32;

// Compares by content, not by pointer, so a host's own copy of the "win32" string matches; a null
// api is refused before strcmp sees it.
bool isWin32(const char* api) noexcept { return api != nullptr && std::strcmp(api, kWindowApiWin32) == 0; }

// Lives in ClapInstance::gui from the host's create to its destroy. As ClapEditorHook it gets the
// wrapper's state and main-thread calls through fClap.editor, which openEditor sets once a bridge
// exists and closeEditor clears. As UIBridgeSink it takes the editor's gestures and values and
// passes them to the plug-in's cache and edit queue and to the host-bound event queue.
class ClapGui final : public ClapEditorHook, public UIBridgeSink {
public:
    // No window is made here; that waits for the first setParent or show.
    explicit ClapGui(ClapInstance& c) noexcept : fClap(c), fSource(*c.instance) {}

    // closeEditor clears fClap.editor before the bridge goes, so the wrapper stops reaching this
    // object before its editor is torn down.
    ~ClapGui() override { closeEditor(); }

    // Null until openEditor succeeds and again after closeEditor; resize hints and adjust_size
    // refuse while it is null.
    UIBridge* bridge() const noexcept { return fBridge.get(); }

    // The scale the editor takes when it is made now.
    double scaleForNewEditor() const noexcept
    {
        // Combines the last scale the host gave (0.0 while none was accepted) with the platform's
        // estimate for the display of fParent, which is null until set_parent; how the two are
        // weighed is up to DGL::computeWindowScaleFactor.
        return DGL::computeWindowScaleFactor(fHostScale, KitPlatform::estimateDisplayScale(kWindowApiWin32, fParent));
    }

    bool setScale(double scale) noexcept
    {
        // Written as !(scale > 0.0) so NaN fails too, since every comparison with NaN is false;
        // infinity fails isfinite. For example 0.0, -1.0 and NaN return false, while 1.5 is
        // stored.
        if (!(scale > 0.0) || !std::isfinite(scale))
            return false;
        // An open editor keeps the scale it was made with.
        fHostScale = scale;
        return true;
    }

    bool setParent(void* parent) noexcept
    {
        // With an editor open the window is re-parented in place and fParent keeps its old value.
        if (fBridge)
            return fBridge->getPlatformWindow().setParent(parent);
        // The new parent is stored before openEditor, so if opening fails a later show retries
        // with it.
        fParent = parent;
        return openEditor();
    }

    bool show() noexcept
    {
        // Show may come before any set_parent; the editor is then made here with fParent still
        // null.
        if (!fBridge && !openEditor())
            return false;
        fBridge->getPlatformWindow().setVisible(true);
        return true;
    }

    bool hide() noexcept
    {
        // Hide never makes an editor; with none open it reports failure.
        if (!fBridge)
            return false;
        fBridge->getPlatformWindow().setVisible(false);
        return true;
    }

    bool setSize(uint32 width, uint32 height) noexcept
    {
        // A zero on either side is refused, because fPendingWidth == 0 is what marks "no size
        // stored".
        if (width == 0 || height == 0)
            return false;
        if (fBridge) {
            fBridge->setSize(width, height);
            return true;
        }
        // A size from an earlier session, given before the window exists.
        fPendingWidth = width;
        fPendingHeight = height;
        return true;
    }

    // Answers from three sources in turn: the open editor's size, then a size stored by set_size,
    // then the default size for the scale a new editor would take.
    void getSize(uint32& width, uint32& height) noexcept
    {
        if (fBridge) {
            width = fBridge->getWidth();
            height = fBridge->getHeight();
            return;
        }
        if (fPendingWidth != 0) {
            width = fPendingWidth;
            height = fPendingHeight;
            return;
        }
        // The host makes its window of this size.
        fAnnounced.announce(scaleForNewEditor(), width, height);
    }

    // ClapEditorHook
    void programLoaded(uint32 program) override
    {
        // A program loaded while no editor is open is not recorded here.
        if (fBridge)
            fBridge->reportProgramLoaded(program);
    }

    void stateRestored() override
    {
        // Without an editor nothing is cleared or reported here.
        if (!fBridge)
            return;
        PluginInstance& instance = *fClap.instance;
        // The read marked parameters for the editor (policy.markForEditor); the loop below reports
        // every input anyway, so those marks are cleared first.
        instance.clearEditorMarks();
        const uint32 count = instance.getParameterCount();
        // Output parameters are skipped. For example, with 5 parameters of which 3 are inputs, the
        // bridge gets 3 reports.
        for (uint32 i = 0; i < count; ++i)
            if (instance.isParameterInput(i))
                fBridge->reportParameterChanged(i, instance.getCachedValue(i));
    }

    // The platform window's own 16 ms timer drives the exchange.
    void mainThreadCallback() override {}

    // UIBridgeSink
    void editParameter(uint32 index, bool started) override
    {
        // A gesture carries no value: pushEditorEvents builds a gesture event from the id alone,
        // so the 0.0 is never read.
        queueForHost(started ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
        requestFlush();
    }

    // The value takes three paths: the cached copy is updated at once, the plug-in gets it when
    // the next process or flush calls applyQueuedEdits, and the host gets a CLAP_EVENT_PARAM_VALUE
    // from pushEditorEvents in that same call. The float is widened to double for the host.
    void setParameterValue(uint32 index, float value) override
    {
        PluginInstance& instance = *fClap.instance;
        instance.setCachedValue(index, value);
        instance.queueEdit(index, value);
        queueForHost(CLAP_EVENT_PARAM_VALUE, index, value);
        requestFlush();
    }

private:
    // Sizes the new window by default for the current scale. The catch below resets both
    // fClap.editor and fBridge, so a throw never leaves the wrapper pointing at an object without
    // a bridge.
    bool openEditor() noexcept
    {
        try {
            uint32 width, height;
            defaultEditorSize(scaleForNewEditor(), width, height);
            std::unique_ptr<KitPlatform::PlatformWindow> window =
                KitPlatform::createPlatformWindow(kWindowApiWin32, fParent, width, height);
            if (!window)
                return false;
            UIBridge::Options options;
            options.hostScale = fHostScale;
            options.sampleRate = fClap.instance->getSampleRate();
            // The window's ownership moves into the bridge; if create returns null, fBridge stays
            // null and fClap.editor is not set.
            fBridge = UIBridge::create(fSource, *this, std::move(window), options);
            if (!fBridge)
                return false;
            // From here on the wrapper's stateLoad and on_main_thread reach this object.
            fClap.editor = this;
            // A size the host stored through set_size wins over settling the announced size.
            if (fPendingWidth != 0)
                fBridge->setSize(fPendingWidth, fPendingHeight);
            else
                agreeOnSize();
            return true;
        } catch (...) {
            fClap.editor = nullptr;
            fBridge.reset();
            return false;
        }
    }

    // The editor made on a display that scales otherwise than the one
    // get_size answered for asks the host for its size.
    void agreeOnSize() noexcept
    {
        // The callback gets the size to ask for and passes it to the host's "clap.gui"
        // request_resize, looked up at each call. It returns false when the host has no such
        // extension or function, or refuses.
        fAnnounced.settle(*fBridge, [this](uint32 width, uint32 height) {
            const clap_host_t* host = fClap.host;
            const auto* hostGui =
                host != nullptr && host->get_extension != nullptr
                    ? static_cast<const clap_host_gui_t*>(host->get_extension(host, kitclap::kExtGui))
                    : nullptr;
            return hostGui != nullptr && hostGui->request_resize != nullptr &&
                   hostGui->request_resize(host, width, height);
        });
    }

    void closeEditor() noexcept
    {
        fClap.editor = nullptr;
        fBridge.reset();
    }

    // hostEvents has a single producer and a single consumer: this main-thread code pushes, and
    // pushEditorEvents pops during process or flush.
    void queueForHost(uint16_t type, uint32 index, double value) noexcept
    {
        // A full queue means the host has not processed for a long while;
        // the plug-in still has the value, only the host misses the event.
        fClap.hostEvents.push(ClapInstance::HostBoundEvent{type, index, value});
    }

    // Prefers the host's request_flush, which lets the host call paramsFlush outside processing;
    // otherwise request_process gets the events out at the next process. With no host the events
    // wait in the queue.
    void requestFlush() noexcept
    {
        const clap_host_t* host = fClap.host;
        if (host == nullptr)
            return;
        if (fClap.hostParams != nullptr && fClap.hostParams->request_flush != nullptr)
            fClap.hostParams->request_flush(host);
        else if (host->request_process != nullptr)
            host->request_process(host);
    }

    ClapInstance& fClap;
    PluginInstanceUISource fSource;
    std::unique_ptr<UIBridge> fBridge;
    // 0.0 until set_scale accepts a scale.
    double fHostScale = 0.0;
    void* fParent = nullptr;
    // Both are set together; a width of 0 means no size was stored.
    uint32 fPendingWidth = 0, fPendingHeight = 0;
    AnnouncedEditorSize fAnnounced;  // get_size's answer before the editor existed
};

// guiCreate stores a ClapGui in c->gui, which the static_cast relies on. Null before create and
// after destroy.
ClapGui* guiOf(const clap_plugin_t* plugin) noexcept
{
    ClapInstance* c = ClapInstance::from(plugin);
    return c != nullptr ? static_cast<ClapGui*>(c->gui.get()) : nullptr;
}

bool KITCLAP_ABI guiIsApiSupported(const clap_plugin_t*, const char* api, bool isFloating)
{
    // Embedded "win32" only; a floating editor is always refused, like set_transient below.
    return isWin32(api) && !isFloating;
}

bool KITCLAP_ABI guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;
    *api = kWindowApiWin32;
    *isFloating = false;
    return true;
}

bool KITCLAP_ABI guiCreate(const clap_plugin_t* plugin, const char* api, bool isFloating)
{
    try {
        ClapInstance* c = ClapInstance::from(plugin);
        // A second create without a destroy is refused because c->gui is already set. Create is
        // also refused when the platform cannot make "win32" windows.
        if (c == nullptr || c->gui || !isWin32(api) || isFloating ||
            !KitPlatform::canCreatePlatformWindow(kWindowApiWin32))
            return false;
        // An allocation failure throws here and is caught below, returning false.
        c->gui.reset(new ClapGui(*c));
        return true;
    } catch (...) {
        return false;
    }
}

void KITCLAP_ABI guiDestroy(const clap_plugin_t* plugin)
{
    try {
        // Resetting runs ~ClapGui, which closes an open editor and clears c->editor before the
        // bridge and its window go.
        if (ClapInstance* c = ClapInstance::from(plugin))
            c->gui.reset();
    } catch (...) {
    }
}

bool KITCLAP_ABI guiSetScale(const clap_plugin_t* plugin, double scale)
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr && gui->setScale(scale);
}

bool KITCLAP_ABI guiGetSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || width == nullptr || height == nullptr)
        return false;
    // Always true once the pointers are valid, because getSize falls back to the default size.
    gui->getSize(*width, *height);
    return true;
}

bool KITCLAP_ABI guiCanResize(const clap_plugin_t* plugin)
{
    // Depends on a build-time flag and on create having happened, not on an open editor.
    return guiOf(plugin) != nullptr && DISTRHO_UI_USER_RESIZABLE != 0;
}

// The constraints are the editor's own, so they are known once it exists.
bool KITCLAP_ABI guiGetResizeHints(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || hints == nullptr || gui->bridge() == nullptr)
        return false;
    uint32 minWidth = 0, minHeight = 0;
    bool keepAspectRatio = false;
    gui->bridge()->getGeometryConstraints(minWidth, minHeight, keepAspectRatio);
    const bool resizable = gui->bridge()->canResize();
    hints->can_resize_horizontally = resizable;
    hints->can_resize_vertically = resizable;
    // Keeps the ratio only when both minima are positive, and uses the minimum size as the ratio.
    // For example a 400x300 minimum with keepAspectRatio gives 400:300, while a 0x300 minimum
    // gives no ratio and zeros.
    hints->preserve_aspect_ratio = keepAspectRatio && minWidth > 0 && minHeight > 0;
    hints->aspect_ratio_width = hints->preserve_aspect_ratio ? minWidth : 0;
    hints->aspect_ratio_height = hints->preserve_aspect_ratio ? minHeight : 0;
    return true;
}

bool KITCLAP_ABI guiAdjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
{
    ClapGui* gui = guiOf(plugin);
    if (gui == nullptr || width == nullptr || height == nullptr || gui->bridge() == nullptr || *width == 0 ||
        *height == 0)
        return false;
    uint32 w = *width, h = *height;
    // The bridge rewrites w and h in place to a size it accepts; the host's values are replaced
    // only after it returns.
    gui->bridge()->adjustSize(w, h);
    *width = w;
    *height = h;
    return true;
}

bool KITCLAP_ABI guiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height)
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr && gui->setSize(width, height);
}

bool KITCLAP_ABI guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window)
{
    ClapGui* gui = guiOf(plugin);
    // window->win32 is read only after api is checked to be "win32", since it shares the union
    // with the other handles.
    if (gui == nullptr || window == nullptr || !isWin32(window->api) || window->win32 == nullptr)
        return false;
    return gui->setParent(window->win32);
}

// The editor is embedded, never floating.
bool KITCLAP_ABI guiSetTransient(const clap_plugin_t*, const clap_window_t*) { return false; }

// The title is ignored; an embedded editor has no title bar of its own.
void KITCLAP_ABI guiSuggestTitle(const clap_plugin_t*, const char*) {}

bool KITCLAP_ABI guiShow(const clap_plugin_t* plugin)
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr && gui->show();
}

bool KITCLAP_ABI guiHide(const clap_plugin_t* plugin)
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr && gui->hide();
}

// Positional initializer: the order must match the fields of clap_plugin_gui_t, whose offsets of
// set_parent and hide are checked by static_assert.
const clap_plugin_gui_t kGui = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,    guiDestroy,   guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle, guiShow,      guiHide,
};

}  // namespace

// Returns the table whatever the platform, unlike kitClapGuiExtension below.
const clap_plugin_gui_t* kitClapGuiTable() noexcept { return &kGui; }

UIBridge* kitClapEditorBridge(const clap_plugin_t* plugin) noexcept
{
    ClapGui* gui = guiOf(plugin);
    return gui != nullptr ? gui->bridge() : nullptr;
}

const void* kitClapGuiExtension() noexcept
{
    // Hosts see the table only when the platform has a built-in "win32" window API; otherwise
    // get_extension answers null for "clap.gui".
    return KitPlatform::hasBuiltinWindowApi(kWindowApiWin32) ? &kGui : nullptr;
}

}  // namespace DISTRHO
