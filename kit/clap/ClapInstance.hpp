// One CLAP plug-in instance as the wrapper keeps it: the table the host
// calls, the host's tables, the kit's object, and the open editor's hook.
// The GUI extension of a build with a window API reaches the instance
// through plugin_data.
#pragma once

#include <memory>

#include "ClapAbi.hpp"
#include "ClapEditorHook.hpp"
#include "PluginInstance.hpp"
#include "SpscQueue.hpp"

namespace DISTRHO {

struct ClapInstance {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    const clap_host_params_t* hostParams = nullptr;  // taken in plugin init
    std::unique_ptr<PluginInstance> instance;
    ClapEditorHook* editor = nullptr;  // set by the editor bridge while an editor is open

    // An editor's gesture or value on its way to the host: queued on the main
    // thread, taken into the output events of the next process or flush.
    struct HostBoundEvent {
        uint16_t type;  // CLAP_EVENT_PARAM_GESTURE_BEGIN, _END or CLAP_EVENT_PARAM_VALUE
        clap_id paramId;
        double value;
    };
    SpscQueue<HostBoundEvent, 1024> hostEvents;

    // The GUI extension's state from its create to its destroy; declared
    // after the kit's object so that it (and an editor still open) goes first.
    std::unique_ptr<ClapEditorHook> gui;

    static ClapInstance* from(const clap_plugin_t* plugin) noexcept {
        return plugin != nullptr ? static_cast<ClapInstance*>(plugin->plugin_data) : nullptr;
    }
};

}  // namespace DISTRHO
