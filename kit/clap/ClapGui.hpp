// Kit-internal access to the CLAP module's "clap.gui" table. The module
// publishes it through get_extension only in builds whose platform makes
// "win32" windows; tests on other builds take it from here and install a
// window factory of their own (KitPlatform::setPlatformWindowFactory).
#pragma once

#include "ClapGuiAbi.hpp"

namespace DISTRHO {

class UIBridge;

const clap_plugin_gui_t* kitClapGuiTable() noexcept;

// The bridge of the instance's open editor, or null while none is open.
UIBridge* kitClapEditorBridge(const clap_plugin_t* plugin) noexcept;

}  // namespace DISTRHO
