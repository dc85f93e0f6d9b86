// The editor bridge: everything both module wrappers do alike around an open
// editor. It makes the window data and the editor (through createUI), sends
// the opening reports, runs the 16 ms exchange of values marked for the
// editor, routes the editor's gestures and values to the wrapper, answers
// the resize negotiation, and deletes the editor before its window.
#pragma once

#include <cstdint>
#include <memory>

#include "DistrhoPlugin.hpp"

namespace KitPlatform { class PlatformWindow; }
namespace DGL { class Window; }

namespace DISTRHO {

class UI;

// Where the editor's reports come from: the kit's side of the plug-in object
// (see PluginInstanceUISource.hpp for the one the modules use).
class UIBridgeSource {
public:
    virtual ~UIBridgeSource() = default;
    virtual uint32 getParameterCount() const noexcept = 0;
    virtual bool isParameterInput(uint32 index) const noexcept = 0;
    // The kit's cached value, which the editor is given.
    virtual float getCachedValue(uint32 index) const noexcept = 0;
    virtual uint32 getCurrentProgram() const noexcept = 0;
    // Marks set since the last call, cleared by taking them: one bit per
    // parameter index (index < 64), and the program mark.
    virtual uint64 takeEditorMarks() noexcept = 0;
    virtual bool takeProgramMark() noexcept = 0;
};

// What a module wrapper does with the editor's edits. CLAP: gesture and value
// events to the host, the value into the queue to the audio thread. VST3:
// beginEdit/performEdit/endEdit on the component handler and the value to
// the controller-side object.
class UIBridgeSink {
public:
    virtual ~UIBridgeSink() = default;
    virtual void editParameter(uint32 index, bool started) = 0;
    virtual void setParameterValue(uint32 index, float value) = 0;
};

class UIBridge {
public:
    struct Options {
        double hostScale = 0.0;   // the host's content scale; 0 when it gave none
        double sampleRate = 0.0;
    };

    // Makes the window data around the platform window (which the bridge
    // then owns), the editor through createUI, and sends the opening reports:
    // programLoaded(current program), then parameterChanged(i, cached value)
    // for every index in order. Returns null when anything failed; nothing is
    // left behind then. Call on the UI thread.
    static std::unique_ptr<UIBridge> create(UIBridgeSource& source, UIBridgeSink& sink,
                                            std::unique_ptr<KitPlatform::PlatformWindow> platformWindow,
                                            const Options& options) noexcept;

    // Deletes the editor while the window still exists, then the window.
    ~UIBridge();

    UI* getUI() const noexcept;
    KitPlatform::PlatformWindow& getPlatformWindow() const noexcept;
    DGL::Window& getWindow() const noexcept;
    uint32 getWidth() const noexcept;
    uint32 getHeight() const noexcept;
    double getScaleFactor() const noexcept;

    // The 16 ms exchange: a marked program change through programLoaded
    // (current program), then each marked parameter's cached value through
    // parameterChanged, in index order; then the editor's idle tick. The
    // platform window's timer calls it; a wrapper whose host drives the
    // timer may call it instead.
    void idle() noexcept;

    // Resize negotiation: the size the editor takes for a requested one (no
    // smaller than its minimum; its minimum's width:height ratio when it
    // asked to keep it).
    void adjustSize(uint32& width, uint32& height) const noexcept;
    bool canResize() const noexcept;
    // The editor's constraints as it set them, for hosts that ask for resize
    // hints (the aspect ratio is the minimum's width:height).
    void getGeometryConstraints(uint32& minWidth, uint32& minHeight, bool& keepAspectRatio) const noexcept;
    // Applies a size as given (the host's word is final); the editor follows.
    void setSize(uint32 width, uint32 height) noexcept;

    // Reports that some hosts' calls deliver at once rather than at the
    // next exchange (a loaded state's program and values).
    void reportProgramLoaded(uint32 program) noexcept;
    void reportParameterChanged(uint32 index, float value) noexcept;
    void setSampleRate(double sampleRate) noexcept;

    // Frames the editor has drawn so far.
    uint32 getFramesDrawn() const noexcept;

    struct Impl;

private:
    explicit UIBridge(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> fImpl;
};

// The editor's default size at a scale factor, in pixels, each product
// truncated: the size of a window made for it before it says otherwise.
void defaultEditorSize(double scale, uint32& width, uint32& height) noexcept;

// The size a wrapper tells the host before the editor exists, kept so that
// the editor, once made, agrees with the window the host made of that size.
class AnnouncedEditorSize {
public:
    // The default size at the scale the editor will take, remembered.
    void announce(double scale, uint32& width, uint32& height) noexcept
    {
        defaultEditorSize(scale, width, height);
        fWidth = width;
        fHeight = height;
    }

    // The editor was made on a display that scales otherwise than the one
    // the announcement was for: askHost(width, height) asks the host for
    // the editor's size and says whether it agreed; when it declines, the
    // editor takes the size the host has.
    template <typename AskHost>
    void settle(UIBridge& bridge, AskHost&& askHost) noexcept
    {
        const uint32 width = bridge.getWidth(), height = bridge.getHeight();
        if (fWidth == 0 || (width == fWidth && height == fHeight))
            return;
        if (askHost(width, height))
            return;
        bridge.setSize(fWidth, fHeight);
    }

private:
    uint32 fWidth = 0, fHeight = 0;  // the last announcement; 0 before any
};

}  // namespace DISTRHO
