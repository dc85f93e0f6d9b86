// Where the CLAP wrapper meets an open editor. The editor bridge attaches an
// object of this kind to an instance while its editor is open; with none
// attached the wrapper behaves as with a closed editor.
#pragma once

#include "DistrhoPlugin.hpp"

namespace DISTRHO {

class ClapEditorHook {
public:
    virtual ~ClapEditorHook() = default;
    // A restored state's program entry set the current program.
    virtual void programLoaded(uint32 program) = 0;
    // A restored state completed: the marks are cleared and the editor is
    // given every input parameter's cached value, in index order.
    virtual void stateRestored() = 0;
    // The host's main-thread callback (on_main_thread), e.g. for the 16 ms idle.
    virtual void mainThreadCallback() = 0;
};

}  // namespace DISTRHO
