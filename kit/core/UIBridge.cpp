/*
 * Runs an open editor for a module wrapper. create builds an Impl, has createUI make the editor
 * while the window data, edit target and sample rate are published for it, then sends the opening
 * reports. Afterwards, each tick of the window's idle callback passes the marked program and
 * values to the editor. The editor's edits come back through Impl, are checked against the source,
 * and go on to the sink. The public methods forward to Impl and swallow whatever the editor
 * throws.
 */
#include "UIBridge.hpp"

#include <cmath>

#include "DistrhoPluginInfo.h"
#include "PlatformWindow.hpp"
#include "UIPrivate.hpp"
#include "WindowPrivate.hpp"

namespace DISTRHO {

void defaultEditorSize(double scale, uint32& width, uint32& height) noexcept
{
    width = DGL::scaleWindowExtent(DISTRHO_UI_DEFAULT_WIDTH, scale);
    height = DGL::scaleWindowExtent(DISTRHO_UI_DEFAULT_HEIGHT, scale);
}

// Serves both as the edit target handed to the editor and as the window's idle callback, so the
// editor's edits and the timer's ticks both arrive here.
struct UIBridge::Impl final : UIEditTarget, DGL::WindowIdleCallback {
    Impl(UIBridgeSource& src, UIBridgeSink& snk, std::unique_ptr<KitPlatform::PlatformWindow> pw,
         const Options& options)
        : source(src), sink(snk), platform(std::move(pw)),
          windowData(new DGL::Window::PrivateData(*platform, options.hostScale)),
          sampleRate(options.sampleRate)
    {
        // The window's timer reaches exchange through windowIdle.
        windowData->idleCallback = this;
    }

    ~Impl() override
    {
        // The editor goes first, while its window still exists and with the
        // window's drawing context current.
        {
            KitPlatform::DrawingContextScope drawing(*platform);
            delete ui;
            ui = nullptr;
        }
        delete windowData;
        // A window closed in the middle of a drag would leave the host's
        // gesture open for good (stuck automation recording): end it.
        try {
            // Each index holds its gesture starts minus its ends; two starts and one end leave 1,
            // so one end is sent. The try keeps the destructor from throwing.
            for (uint32 i = 0; i < kMaxTrackedParameters; ++i)
                for (; openGestures[i] > 0; --openGestures[i])
                    sink.editParameter(i, false);
        } catch (...) {
        }
    }

    void createEditor()
    {
        // The next-window data is cleared on every exit, including when createUI throws, so a
        // later editor never picks up this bridge's window.
        struct NextWindowScope {
            NextWindowScope(DGL::Window::PrivateData* data, UIEditTarget* target, double rate) noexcept
            {
                UI::PrivateData::setNextWindow(data, target, rate);
            }
            ~NextWindowScope() { UI::PrivateData::setNextWindow(nullptr, nullptr, 0.0); }
        } scope(windowData, this, sampleRate);
        KitPlatform::DrawingContextScope drawing(*platform);
        ui = createUI();
    }

    void openingReports()
    {
        // What the editor is given now needs no second delivery at the first tick.
        source.takeProgramMark();
        // Marks are taken before the values are read, so any change that lands after the take sets
        // a fresh mark and reaches the editor at a later tick.
        source.takeEditorMarks();
        ui->programLoaded(source.getCurrentProgram());
        const uint32 count = source.getParameterCount();
        for (uint32 i = 0; i < count; ++i)
            ui->parameterChanged(i, source.getCachedValue(i));
        ui->repaint();
    }

    void exchange()
    {
        if (source.takeProgramMark())
            ui->programLoaded(source.getCurrentProgram());
        uint64 marks = source.takeEditorMarks();
        const uint32 count = source.getParameterCount();
        // Example: marks 0b101 give parameterChanged(0) and then parameterChanged(2), and the loop
        // stops once no bits remain. Marks at or above the count are taken and dropped. uiIdle
        // runs on every tick, marked or not.
        for (uint32 i = 0; marks != 0 && i < count && i < 64; ++i) {
            const uint64 bit = uint64(1) << i;
            if ((marks & bit) == 0)
                continue;
            marks &= ~bit;
            ui->parameterChanged(i, source.getCachedValue(i));
        }
        ui->uiIdle();
    }

    bool acceptsEdit(uint32 index) const noexcept
    {
        // The editor may only edit the host's settable parameters.
        return index < source.getParameterCount() && source.isParameterInput(index);
    }

    // UIEditTarget
    void uiEditParameter(uint32 index, bool started) override
    {
        if (!acceptsEdit(index))
            return;
        // Only the first 64 indices are counted. A start for a higher index, or an end with no
        // open start, still reaches the sink.
        if (index < kMaxTrackedParameters) {
            if (started)
                ++openGestures[index];
            else if (openGestures[index] > 0)
                --openGestures[index];
        }
        sink.editParameter(index, started);
    }

    void uiSetParameterValue(uint32 index, float value) override
    {
        // A value that is not finite would reach the host's automation as is.
        if (acceptsEdit(index) && std::isfinite(value))
            sink.setParameterValue(index, value);
    }

    // DGL::WindowIdleCallback
    void windowIdle() override
    {
        try {
            exchange();
        } catch (...) {
        }
    }

    static constexpr uint32 kMaxTrackedParameters = 64;

    UIBridgeSource& source;
    UIBridgeSink& sink;
    uint32 openGestures[kMaxTrackedParameters] = {};
    // Members are destroyed after the destructor body, so the platform window outlives both the
    // editor and the window data.
    std::unique_ptr<KitPlatform::PlatformWindow> platform;
    DGL::Window::PrivateData* windowData;
    UI* ui = nullptr;
    double sampleRate;
};

std::unique_ptr<UIBridge> UIBridge::create(UIBridgeSource& source, UIBridgeSink& sink,
                                           std::unique_ptr<KitPlatform::PlatformWindow> platformWindow,
                                           const Options& options) noexcept
{
    if (!platformWindow)
        return nullptr;
    try {
        // Held in a unique_ptr, so a throw or a null editor deletes the Impl; its destructor
        // handles a null ui.
        std::unique_ptr<Impl> impl(new Impl(source, sink, std::move(platformWindow), options));
        impl->createEditor();
        if (impl->ui == nullptr)
            return nullptr;
        impl->openingReports();
        return std::unique_ptr<UIBridge>(new UIBridge(std::move(impl)));
    } catch (...) {
        return nullptr;
    }
}

UIBridge::UIBridge(std::unique_ptr<Impl> impl) noexcept : fImpl(std::move(impl)) {}

UIBridge::~UIBridge() = default;

UI* UIBridge::getUI() const noexcept { return fImpl->ui; }
KitPlatform::PlatformWindow& UIBridge::getPlatformWindow() const noexcept { return *fImpl->platform; }
DGL::Window& UIBridge::getWindow() const noexcept { return fImpl->windowData->getWindow(); }
uint32 UIBridge::getWidth() const noexcept { return fImpl->platform->getWidth(); }
uint32 UIBridge::getHeight() const noexcept { return fImpl->platform->getHeight(); }
double UIBridge::getScaleFactor() const noexcept { return fImpl->windowData->scaleFactor; }
uint32 UIBridge::getFramesDrawn() const noexcept { return fImpl->windowData->framesDrawn; }

void UIBridge::idle() noexcept
{
    fImpl->windowIdle();
}

void UIBridge::adjustSize(uint32& width, uint32& height) const noexcept
{
    fImpl->windowData->adjustSize(width, height);
}

bool UIBridge::canResize() const noexcept
{
    return DISTRHO_UI_USER_RESIZABLE != 0;
}

void UIBridge::getGeometryConstraints(uint32& minWidth, uint32& minHeight, bool& keepAspectRatio) const noexcept
{
    minWidth = fImpl->windowData->minWidth;
    minHeight = fImpl->windowData->minHeight;
    keepAspectRatio = fImpl->windowData->keepAspectRatio;
}

void UIBridge::setSize(uint32 width, uint32 height) noexcept
{
    try {
        fImpl->windowData->setSize(width, height);
    } catch (...) {
    }
}

void UIBridge::reportProgramLoaded(uint32 program) noexcept
{
    try {
        fImpl->ui->programLoaded(program);
    } catch (...) {
    }
}

void UIBridge::reportParameterChanged(uint32 index, float value) noexcept
{
    try {
        fImpl->ui->parameterChanged(index, value);
    } catch (...) {
    }
}

void UIBridge::setSampleRate(double sampleRate) noexcept
{
    // An unchanged rate produces no call. The editor's stored rate is written before it is told,
    // and Impl's copy is kept for the next comparison.
    if (sampleRate == fImpl->sampleRate)
        return;
    fImpl->sampleRate = sampleRate;
    fImpl->ui->uiData->sampleRate = sampleRate;
    try {
        fImpl->ui->sampleRateChanged(sampleRate);
    } catch (...) {
    }
}

}  // namespace DISTRHO
