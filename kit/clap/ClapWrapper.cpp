// The CLAP module: maps the CLAP entry, factory, plug-in and extensions onto
// the kit core's PluginInstance and state reader/writer, and nothing more.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "ClapAbi.hpp"
#include "ClapEditorHook.hpp"
#include "ClapInstance.hpp"
#include "ClapPlatform.hpp"
#include "ParameterText.hpp"
#include "PluginInstance.hpp"
#include "State.hpp"

namespace DISTRHO {
namespace {

// ---------------------------------------------------------------------------
// Module-wide data: the path the host gave and the information object.

struct ModuleData {
    // Held by entryInit and entryDeinit while they change the count and the fields below.
    std::mutex mutex;
    // Counts nested entry inits: only the first fills the data and only the matching last deinit
    // clears it.
    int initCount = 0;
    std::string path;
    // An instance made only to supply the descriptor's name, maker and description; deinit resets
    // it together with the descriptor.
    std::unique_ptr<PluginInstance> info;
    clap_plugin_descriptor_t descriptor{};
};

ModuleData& moduleData() {
    // A function-local static, built on the first call; since C++11 that construction is
    // thread-safe.
    static ModuleData data;
    return data;
}

// The features list ends with nullptr, as CLAP requires of this array.
const char* const kFeatures[] = {DISTRHO_PLUGIN_CLAP_FEATURES, nullptr};

// Read after init without the lock: init and deinit never run concurrently
// with any other call into the module.
const clap_plugin_descriptor_t* currentDescriptor() {
    ModuleData& data = moduleData();
    // Null before init and after the last deinit, which factoryCount turns into 0 and
    // factoryCreate into a refusal.
    return data.info ? &data.descriptor : nullptr;
}

ClapInstance* self(const clap_plugin_t* plugin) { return ClapInstance::from(plugin); }

// A bypass parameter gets these flags whatever its kit hints say.
constexpr uint32 kBypassParamFlags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;

// Hands every core-space parameter-value event to the plug-in, whatever its time.
void applyParamEvents(PluginInstance& instance, const clap_input_events_t* in) noexcept {
    // An event list with a missing function is treated as having no events.
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;
    const uint32 count = in->size(in);
    for (uint32 i = 0; i < count; ++i) {
        const clap_event_header_t* header = in->get(in, i);
        // The size check keeps a shorter event from being read as a parameter value; events of
        // other spaces or types are skipped, not treated as errors.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value_t))
            continue;
        const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
        // Parameter ids equal kit indices (paramsGetInfo sets id = index). The value is narrowed
        // from double to float.
        instance.setParameterValue(event->param_id, static_cast<float>(event->value));
        // Host automation reaches an open editor at its next exchange.
        if (instance.isParameterInput(event->param_id))
            instance.markForEditor(event->param_id);
    }
}

// The editor's gestures and values, in the order it made them, for the host.
void pushEditorEvents(ClapInstance& c, const clap_output_events_t* out) noexcept {
    ClapInstance::HostBoundEvent e;
    // Every event is popped even without an output list, so the queue drains and those events are
    // dropped rather than sent late.
    while (c.hostEvents.pop(e)) {
        if (out == nullptr || out->try_push == nullptr)
            continue;
        if (e.type == CLAP_EVENT_PARAM_VALUE) {
            clap_event_param_value_t event{};
            event.header.size = sizeof(event);
            // Time 0 places the event at the start of the block.
            event.header.time = 0;
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.header.flags = 0;
            event.param_id = e.paramId;
            event.cookie = nullptr;
            // -1 in note_id, port_index, channel and key is CLAP's wildcard: the value applies to
            // the parameter as a whole.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = e.value;
            out->try_push(out, &event.header);
        } else {
            clap_event_param_gesture_t event{};
            event.header.size = sizeof(event);
            event.header.time = 0;
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = e.type;
            event.header.flags = 0;
            event.param_id = e.paramId;
            out->try_push(out, &event.header);
        }
    }
}

// Reports every output that moved as a parameter-value event.
void reportOutputs(PluginInstance& instance, const clap_output_events_t* out, uint32 time) noexcept {
    // Called back once for each output PluginInstance counts as moved; both callers pass time 0.
    instance.reportMovedOutputs([out, time](uint32 index, float value) {
        if (out == nullptr || out->try_push == nullptr)
            return;
        clap_event_param_value_t event{};
        event.header.size = sizeof(event);
        event.header.time = time;
        event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        event.header.type = CLAP_EVENT_PARAM_VALUE;
        event.header.flags = 0;
        event.param_id = index;
        event.cookie = nullptr;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        out->try_push(out, &event.header);
    });
}

// ---------------------------------------------------------------------------
// clap.params

uint32_t KITCLAP_ABI paramsCount(const clap_plugin_t* plugin) {
    try {
        ClapInstance* c = self(plugin);
        return c != nullptr ? c->instance->getParameterCount() : 0;
    } catch (...) {
        return 0;
    }
}

// snprintf always terminates within capacity and truncates the rest, and null text becomes empty.
// For example "Bypass" in a 5-byte field becomes "Bypa".
void copyText(char* target, size_t capacity, const char* text) {
    std::snprintf(target, capacity, "%s", text != nullptr ? text : "");
}

bool KITCLAP_ABI paramsGetInfo(const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || info == nullptr || !c->instance->isParameterIndex(index))
            return false;
        const PluginInstance& instance = *c->instance;
        const Parameter& p = instance.getParameter(index);
        // Zeroing also clears the name and module fields before they are written.
        std::memset(info, 0, sizeof(*info));
        info->id = index;
        info->cookie = nullptr;
        // The bypass designation overrides the kit's hints, name and symbol with fixed ones.
        if (p.designation == kParameterDesignationBypass) {
            info->flags = kBypassParamFlags;
            copyText(info->name, sizeof(info->name), "Bypass");
            copyText(info->module, sizeof(info->module), "dpf_bypass");
        } else {
            // Outputs are read-only and never automatable; inputs are automatable only with the
            // kit's hint.
            if (instance.isParameterOutput(index))
                info->flags = CLAP_PARAM_IS_READONLY;
            else
                info->flags = (p.hints & kParameterIsAutomatable) != 0 ? CLAP_PARAM_IS_AUTOMATABLE : 0;
            // Boolean or integer hints make the parameter stepped, for outputs as well.
            if ((p.hints & (kParameterIsBoolean | kParameterIsInteger)) != 0)
                info->flags |= CLAP_PARAM_IS_STEPPED;
            copyText(info->name, sizeof(info->name), p.name.buffer());
            copyText(info->module, sizeof(info->module), p.symbol.buffer());
        }
        // Ranges are plain, not normalized, so a host's value reaches setParameterValue without
        // conversion.
        info->min_value = p.ranges.min;
        info->max_value = p.ranges.max;
        info->default_value = p.ranges.def;
        return true;
    } catch (...) {
        return false;
    }
}

bool KITCLAP_ABI paramsGetValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || value == nullptr || !c->instance->isParameterIndex(id))
            return false;
        *value = c->instance->getParameterValue(id);
        return true;
    } catch (...) {
        return false;
    }
}

bool KITCLAP_ABI paramsValueToText(const clap_plugin_t* plugin, clap_id id, double value, char* buffer,
                                   uint32_t capacity) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || buffer == nullptr || capacity == 0 || !c->instance->isParameterIndex(id))
            return false;
        // formatParameterValue writes the text with the parameter's unit; a zero capacity was
        // refused above.
        return formatParameterValue(buffer, capacity, value, c->instance->getParameter(id).unit.buffer());
    } catch (...) {
        return false;
    }
}

// The plain value as typed, also outside the range: the plug-in clamps what
// the host then sends.
bool KITCLAP_ABI paramsTextToValue(const clap_plugin_t* plugin, clap_id id, const char* text, double* value) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || text == nullptr || value == nullptr || !c->instance->isParameterIndex(id))
            return false;
        return parseParameterText(text, *value);
    } catch (...) {
        return false;
    }
}

void KITCLAP_ABI paramsFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                             const clap_output_events_t* out) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr)
            return;
        // Outside processing the flush is where the editor's edits land.
        c->instance->applyQueuedEdits();
        // Editor edits are applied before the host's events, so when both touch one parameter in
        // this flush the host's value is applied last.
        applyParamEvents(*c->instance, in);
        pushEditorEvents(*c, out);
        // Editor events go out before the moved outputs are reported.
        reportOutputs(*c->instance, out, 0);
    } catch (...) {
    }
}

// Positional, in the field order of clap_plugin_params_t.
const clap_plugin_params_t kParams = {paramsCount,       paramsGetInfo,     paramsGetValue,
                                      paramsValueToText, paramsTextToValue, paramsFlush};

// ---------------------------------------------------------------------------
// clap.state

bool KITCLAP_ABI stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || stream == nullptr || stream->write == nullptr)
            return false;
        // The whole state is built in memory first; the lambda hands the host's write result back
        // to writeStateBytes unchanged.
        const std::string bytes = buildStateBytes(*c->instance);
        return writeStateBytes(bytes, [stream](const char* data, uint64_t size) -> int64_t {
            return stream->write(stream, data, size);
        });
    } catch (...) {
        return false;
    }
}

// Passes program entries met during the read on to the open editor; with a null editor it does
// nothing.
class EditorProgramListener final : public StateReadListener {
public:
    explicit EditorProgramListener(ClapEditorHook* editor) : fEditor(editor) {}
    void programEntryRead(uint32 program) override {
        if (fEditor != nullptr)
            fEditor->programLoaded(program);
    }

private:
    ClapEditorHook* fEditor;
};

bool KITCLAP_ABI stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || stream == nullptr || stream->read == nullptr)
            return false;
        // Read once, so the marks, the listener and stateRestored all refer to the editor that was
        // open when the load began.
        ClapEditorHook* const editor = c->editor;
        StateReadPolicy policy;
        // No per-parameter marks are made for the host; after a complete read the host is told
        // through rescan instead.
        policy.markForHost = false;
        // Marks for the editor only when one is open; stateRestored later clears them and reports
        // every input.
        policy.markForEditor = editor != nullptr;
        EditorProgramListener listener(editor);
        const StateReadResult result = readState(
            *c->instance,
            [stream](unsigned char* buffer, uint32 size) -> int64_t { return stream->read(stream, buffer, size); },
            policy, &listener);
        switch (result.outcome) {
        case StateReadOutcome::Complete:
            // Asks the host to reread every value and its text.
            if (c->hostParams != nullptr && c->hostParams->rescan != nullptr)
                c->hostParams->rescan(c->host, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
            if (editor != nullptr)
                editor->stateRestored();
            return true;
        case StateReadOutcome::StreamEnded:
            // What it held stays applied; nobody is told.
            return result.deliveredBytes;
        case StateReadOutcome::ReadError:
        case StateReadOutcome::FormatError:
            return false;
        }
        // Reached only if the outcome holds a value none of the cases above lists.
        return false;
    } catch (...) {
        return false;
    }
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

// ---------------------------------------------------------------------------
// clap.audio-ports: the ports form one stereo bus per side.

uint32_t KITCLAP_ABI audioPortsCount(const clap_plugin_t* plugin, bool isInput) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr)
            return 0;
        // The kit's count is of channels; any channel at all makes one bus, so the answer is 0 or
        // 1.
        return c->instance->getAudioPortCount(isInput) > 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

bool KITCLAP_ABI audioPortsGet(const clap_plugin_t* plugin, uint32_t index, bool isInput,
                               clap_audio_port_info_t* info) {
    try {
        ClapInstance* c = self(plugin);
        // Index 0 is the only bus, and a side without channels has none.
        if (c == nullptr || info == nullptr || index != 0 || c->instance->getAudioPortCount(isInput) == 0)
            return false;
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        copyText(info->name, sizeof(info->name), isInput ? "Audio Input" : "Audio Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = c->instance->getAudioPortCount(isInput);
        // For example 2 channels give stereo, 1 gives mono, and any other count gives a null port
        // type.
        info->port_type = info->channel_count == 2 ? kitclap::kPortStereo
                          : info->channel_count == 1 ? kitclap::kPortMono
                                                     : nullptr;
        // 0 pairs this bus with the other side's bus of id 0 when that side has channels.
        info->in_place_pair = c->instance->getAudioPortCount(!isInput) > 0 ? 0 : CLAP_INVALID_ID;
        return true;
    } catch (...) {
        return false;
    }
}

const clap_plugin_audio_ports_t kAudioPorts = {audioPortsCount, audioPortsGet};

// ---------------------------------------------------------------------------
// The plug-in object

bool KITCLAP_ABI pluginInit(const clap_plugin_t* plugin) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr)
            return false;
        // Looked up once; when the host lacks "clap.params", rescan is skipped and flush requests
        // fall back to request_process.
        if (c->host != nullptr && c->host->get_extension != nullptr)
            c->hostParams =
                static_cast<const clap_host_params_t*>(c->host->get_extension(c->host, kitclap::kExtParams));
        return true;
    } catch (...) {
        return false;
    }
}

void KITCLAP_ABI pluginDestroy(const clap_plugin_t* plugin) {
    try {
        ClapInstance* c = self(plugin);
        if (c != nullptr)
            c->instance->deactivate();
        // The clap_plugin_t the host holds is a member of *c, so it is gone after this line.
        delete c;
    } catch (...) {
    }
}

bool KITCLAP_ABI pluginActivate(const clap_plugin_t* plugin, double sampleRate, uint32_t, uint32_t maxFrames) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr)
            return false;
        // The host's minimum frame count is ignored; only the rate and the maximum reach the kit.
        c->instance->activateWith(sampleRate, maxFrames);
        return true;
    } catch (...) {
        return false;
    }
}

void KITCLAP_ABI pluginDeactivate(const clap_plugin_t* plugin) {
    try {
        ClapInstance* c = self(plugin);
        if (c != nullptr)
            c->instance->deactivate();
    } catch (...) {
    }
}

bool KITCLAP_ABI pluginStartProcessing(const clap_plugin_t* plugin) { return self(plugin) != nullptr; }

void KITCLAP_ABI pluginStopProcessing(const clap_plugin_t*) {}

// The plug-in keeps no buffers the kit could clear for it.
void KITCLAP_ABI pluginReset(const clap_plugin_t*) {}

bool isStereoBuffer(const clap_audio_buffer_t& buffer) {
    // Only 32-bit buffers are accepted; both channel pointers must be present.
    return buffer.channel_count == 2 && buffer.data32 != nullptr && buffer.data32[0] != nullptr &&
           buffer.data32[1] != nullptr;
}

clap_process_status KITCLAP_ABI pluginProcess(const clap_plugin_t* plugin, const clap_process_t* process) {
    try {
        ClapInstance* c = self(plugin);
        if (c == nullptr || process == nullptr)
            return CLAP_PROCESS_ERROR;
        PluginInstance& instance = *c->instance;

        // Editor edits and host events are applied before the buffer checks, so they take effect
        // even when this block is then refused with CLAP_PROCESS_ERROR.
        instance.applyQueuedEdits();
        applyParamEvents(instance, process->in_events);
        instance.activateIfInactive();

        const uint32 frames = process->frames_count;
        // Needs at least one frame and exactly one input and one output bus, each stereo with
        // 32-bit data.
        if (frames < 1 || process->audio_inputs_count != 1 || process->audio_outputs_count != 1 ||
            process->audio_inputs == nullptr || process->audio_outputs == nullptr ||
            !isStereoBuffer(process->audio_inputs[0]) || !isStereoBuffer(process->audio_outputs[0]))
            return CLAP_PROCESS_ERROR;

        const float* inputs[2] = {process->audio_inputs[0].data32[0], process->audio_inputs[0].data32[1]};
        float* outputs[2] = {process->audio_outputs[0].data32[0], process->audio_outputs[0].data32[1]};
        instance.run(inputs, outputs, frames);
        // A zero mask tells the host that no output channel holds a constant value.
        process->audio_outputs[0].constant_mask = 0;

        // Editor events and moved outputs go out after run, all at time 0.
        pushEditorEvents(*c, process->out_events);
        reportOutputs(instance, process->out_events, 0);
        return CLAP_PROCESS_CONTINUE;
    } catch (...) {
        return CLAP_PROCESS_ERROR;
    }
}

const void* KITCLAP_ABI pluginGetExtension(const clap_plugin_t* plugin, const char* id) {
    try {
        if (self(plugin) == nullptr || id == nullptr)
            return nullptr;
        if (std::strcmp(id, kitclap::kExtParams) == 0)
            return &kParams;
        if (std::strcmp(id, kitclap::kExtState) == 0)
            return &kState;
        if (std::strcmp(id, kitclap::kExtAudioPorts) == 0)
            return &kAudioPorts;
        // The answer depends on the build: null where there is no window API.
        if (std::strcmp(id, kitclap::kExtGui) == 0)
            return kitClapGuiExtension();
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

void KITCLAP_ABI pluginOnMainThread(const clap_plugin_t* plugin) {
    try {
        ClapInstance* c = self(plugin);
        // Forwarded only while an editor is open.
        if (c != nullptr && c->editor != nullptr)
            c->editor->mainThreadCallback();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Factory

uint32_t KITCLAP_ABI factoryCount(const clap_plugin_factory_t*) { return currentDescriptor() != nullptr ? 1 : 0; }

const clap_plugin_descriptor_t* KITCLAP_ABI factoryDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    // Index 0 is the only plug-in.
    return index == 0 ? currentDescriptor() : nullptr;
}

const clap_plugin_t* KITCLAP_ABI factoryCreate(const clap_plugin_factory_t*, const clap_host_t* host,
                                               const char* pluginId) {
    try {
        const clap_plugin_descriptor_t* descriptor = currentDescriptor();
        // Refused before init or for any id but this build's one.
        if (descriptor == nullptr || pluginId == nullptr || std::strcmp(pluginId, DISTRHO_PLUGIN_CLAP_ID) != 0)
            return nullptr;
        // Held in a unique_ptr so a throw during setup frees it; release hands it to the host, and
        // pluginDestroy deletes it through plugin_data.
        std::unique_ptr<ClapInstance> c(new ClapInstance);
        c->host = host;
        c->instance.reset(new PluginInstance);
        c->plugin.desc = descriptor;
        // The back pointer that ClapInstance::from reads in every callback.
        c->plugin.plugin_data = c.get();
        c->plugin.init = pluginInit;
        c->plugin.destroy = pluginDestroy;
        c->plugin.activate = pluginActivate;
        c->plugin.deactivate = pluginDeactivate;
        c->plugin.start_processing = pluginStartProcessing;
        c->plugin.stop_processing = pluginStopProcessing;
        c->plugin.reset = pluginReset;
        c->plugin.process = pluginProcess;
        c->plugin.get_extension = pluginGetExtension;
        c->plugin.on_main_thread = pluginOnMainThread;
        return &c.release()->plugin;
    } catch (...) {
        return nullptr;
    }
}

const clap_plugin_factory_t kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// ---------------------------------------------------------------------------
// Entry

bool KITCLAP_ABI entryInit(const char* pluginPath) {
    try {
        ModuleData& data = moduleData();
        std::lock_guard<std::mutex> lock(data.mutex);
        // Later inits only count, and keep the first path.
        if (data.initCount > 0) {
            ++data.initCount;
            return true;
        }
        data.path = pluginPath != nullptr ? pluginPath : "";
        data.info.reset(new PluginInstance);
        clap_plugin_descriptor_t& d = data.descriptor;
        d.clap_version = kitclap::kKitClapVersion;
        d.id = DISTRHO_PLUGIN_CLAP_ID;
        d.name = data.info->getName();
        d.vendor = data.info->getMaker();
        d.url = "";
        d.manual_url = "";
        d.support_url = "";
        d.version = "";
        d.description = data.info->getDescription();
        d.features = kFeatures;
        // Set only after everything above succeeded, so a throw leaves the count at 0 and the next
        // init starts over.
        data.initCount = 1;
        return true;
    } catch (...) {
        return false;
    }
}

void KITCLAP_ABI entryDeinit() {
    try {
        ModuleData& data = moduleData();
        std::lock_guard<std::mutex> lock(data.mutex);
        // A deinit with the count at 0 is ignored. For example init, init, deinit leaves the count
        // at 1 with nothing cleared; the second deinit clears.
        if (data.initCount == 0 || --data.initCount > 0)
            return;
        data.info.reset();
        data.descriptor = clap_plugin_descriptor_t{};
        data.path.clear();
    } catch (...) {
    }
}

const void* KITCLAP_ABI entryGetFactory(const char* factoryId) {
    // The plug-in factory is the only factory offered.
    if (factoryId != nullptr && std::strcmp(factoryId, kitclap::kPluginFactoryId) == 0)
        return &kFactory;
    return nullptr;
}

}  // namespace
}  // namespace DISTRHO

// The symbol hosts look up in the module; its first member is the CLAP version the entry declares.
extern "C" KITCLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    {1, 1, 1},
    DISTRHO::entryInit,
    DISTRHO::entryDeinit,
    DISTRHO::entryGetFactory,
};
