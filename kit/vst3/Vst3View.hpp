// The VST3 module's editor view over the kit's editor bridge. The controller
// hands out one view per createView("editor") in builds whose platform
// makes "win32" windows; the view makes the editor when the host attaches
// it to a parent and deletes it when the host removes it.
#pragma once

#include "PluginInstance.hpp"
#include "Vst3ViewAbi.hpp"

namespace DISTRHO { class UIBridge; }

namespace vst3 {

// What a view needs of its controller.
class Vst3EditorSide {
public:
    virtual DISTRHO::PluginInstance& editorInstance() noexcept = 0;
    virtual IComponentHandler* editorHandler() noexcept = 0;
    // The open editor's bridge, or null once it is closed.
    virtual void editorChanged(DISTRHO::UIBridge* bridge) noexcept = 0;
    // The view keeps its controller alive.
    virtual void editorSideAddRef() noexcept = 0;
    virtual void editorSideRelease() noexcept = 0;

protected:
    ~Vst3EditorSide() = default;
};

// A new view with one reference, or null when it could not be made.
IPlugView* newVst3EditorView(Vst3EditorSide& side) noexcept;

// Kit-internal, for tests: the bridge of a view's open editor (null while
// detached), and a view from a controller of this module whatever the
// build's windows.
DISTRHO::UIBridge* kitVst3EditorBridge(IPlugView* view) noexcept;
IPlugView* kitVst3CreateEditorView(IEditController* controller) noexcept;

}  // namespace vst3
