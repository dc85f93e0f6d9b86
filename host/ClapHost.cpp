// plughost's CLAP loader: a minimal host that drives a module through its
// exported clap_entry and the plug-in's extension tables only.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ClapAbi.hpp"
#include "ClapGuiAbi.hpp"
#include "HostedPlugin.hpp"
#include "Json.hpp"
#include "ModuleLibrary.hpp"
#include "StateText.hpp"

namespace plughost {
namespace {

class ClapHostedPlugin;

// The host's side: what the plug-in asked of it.
struct HostRecord {
    uint32_t rescanCount = 0;
    uint32_t lastRescanFlags = 0;
    uint32_t clearCount = 0;
    uint32_t flushRequests = 0;
    // The editor's last request_resize, not yet taken by the host's window.
    bool resizeRequested = false;
    uint32_t requestedWidth = 0, requestedHeight = 0;
};

HostRecord& recordOf(const clap_host_t* host) { return *static_cast<HostRecord*>(host->host_data); }

void KITCLAP_ABI hostRescan(const clap_host_t* host, clap_param_rescan_flags flags) {
    ++recordOf(host).rescanCount;
    recordOf(host).lastRescanFlags = flags;
}
void KITCLAP_ABI hostClear(const clap_host_t* host, clap_id, clap_param_clear_flags) { ++recordOf(host).clearCount; }
void KITCLAP_ABI hostRequestFlush(const clap_host_t* host) { ++recordOf(host).flushRequests; }

const clap_host_params_t kHostParams = {hostRescan, hostClear, hostRequestFlush};

void KITCLAP_ABI hostResizeHintsChanged(const clap_host_t*) {}
bool KITCLAP_ABI hostRequestResize(const clap_host_t* host, uint32_t width, uint32_t height) {
    HostRecord& r = recordOf(host);
    r.resizeRequested = true;
    r.requestedWidth = width;
    r.requestedHeight = height;
    return true;
}
bool KITCLAP_ABI hostRequestShowHide(const clap_host_t*) { return false; }
void KITCLAP_ABI hostGuiClosed(const clap_host_t*, bool) {}

const clap_host_gui_t kHostGui = {hostResizeHintsChanged, hostRequestResize, hostRequestShowHide,
                                  hostRequestShowHide, hostGuiClosed};

const void* KITCLAP_ABI hostGetExtension(const clap_host_t*, const char* id) {
    if (id != nullptr && std::strcmp(id, kitclap::kExtParams) == 0)
        return &kHostParams;
    if (id != nullptr && std::strcmp(id, kitclap::kExtGui) == 0)
        return &kHostGui;
    return nullptr;
}
void KITCLAP_ABI hostRequestNothing(const clap_host_t*) {}

// Event lists over plain vectors (the host may allocate; the plug-in may not).
struct InputEvents {
    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list{};

    InputEvents() {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) -> uint32_t {
            return static_cast<uint32_t>(static_cast<InputEvents*>(l->ctx)->events.size());
        };
        list.get = [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t* {
            auto& ev = static_cast<InputEvents*>(l->ctx)->events;
            return i < ev.size() ? &ev[i].header : nullptr;
        };
    }
    void add(clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header.size = sizeof(e);
        e.header.type = CLAP_EVENT_PARAM_VALUE;
        e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
};

struct OutputEvents {
    std::vector<clap_event_param_value_t> values;
    // Gestures, in order among the values (param_id and the event type;
    // value unused).
    std::vector<clap_event_param_value_t> sequence;
    clap_output_events_t list{};

    OutputEvents() {
        list.ctx = this;
        list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* h) -> bool {
            if (h == nullptr)
                return false;
            auto* self = static_cast<OutputEvents*>(l->ctx);
            if (h->space_id != CLAP_CORE_EVENT_SPACE_ID)
                return true;
            if (h->type == CLAP_EVENT_PARAM_VALUE && h->size >= sizeof(clap_event_param_value_t)) {
                const auto& e = *reinterpret_cast<const clap_event_param_value_t*>(h);
                self->values.push_back(e);
                self->sequence.push_back(e);
            } else if ((h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       h->size >= sizeof(clap_event_param_gesture_t)) {
                clap_event_param_value_t e{};
                e.header = *h;
                e.param_id = reinterpret_cast<const clap_event_param_gesture_t*>(h)->param_id;
                self->sequence.push_back(e);
            }
            return true;
        };
    }
    void clear() {
        values.clear();
        sequence.clear();
    }
};

struct ParamInfo {
    clap_param_info_t info;
    // Inputs: the saved state's key; outputs: the module text, which the kit
    // fills with the symbol (but for bypass, whose module text is the
    // kit's own "dpf_bypass").
    std::string symbol;
};

class ClapHostedPlugin final : public HostedPlugin {
public:
    ~ClapHostedPlugin() override { shutdown(); }

    bool open(const std::string& path, std::string& error) {
        if (!fLibrary.open(path, error))
            return false;
        fEntry = static_cast<const clap_plugin_entry_t*>(fLibrary.symbol("clap_entry"));
        if (fEntry == nullptr) {
            error = path + " exports no clap_entry";
            return false;
        }
        if (!kitclap::versionIsCompatible(fEntry->clap_version)) {
            error = "incompatible CLAP version";
            return false;
        }
        if (fEntry->init == nullptr || !fEntry->init(path.c_str())) {
            error = "clap_entry.init failed";
            fEntry = nullptr;
            return false;
        }
        fEntryInitialised = true;
        fFactory = static_cast<const clap_plugin_factory_t*>(fEntry->get_factory(kitclap::kPluginFactoryId));
        if (fFactory == nullptr || fFactory->get_plugin_count(fFactory) < 1) {
            error = "the module offers no plug-in";
            return false;
        }
        fDescriptor = fFactory->get_plugin_descriptor(fFactory, 0);
        if (fDescriptor == nullptr || fDescriptor->id == nullptr) {
            error = "the module gives no descriptor";
            return false;
        }

        fHost.clap_version = kitclap::kKitClapVersion;
        fHost.host_data = &fRecord;
        fHost.name = "plughost";
        fHost.vendor = "Quorbel";
        fHost.url = "";
        fHost.version = "0.1.2";
        fHost.get_extension = hostGetExtension;
        fHost.request_restart = hostRequestNothing;
        fHost.request_process = hostRequestNothing;
        fHost.request_callback = hostRequestNothing;

        fPlugin = fFactory->create_plugin(fFactory, &fHost, fDescriptor->id);
        if (fPlugin == nullptr) {
            error = "create_plugin failed";
            return false;
        }
        if (!fPlugin->init(fPlugin)) {
            error = "plug-in init failed";
            fPlugin->destroy(fPlugin);
            fPlugin = nullptr;
            return false;
        }
        fParams = static_cast<const clap_plugin_params_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtParams));
        fState = static_cast<const clap_plugin_state_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtState));
        fPorts =
            static_cast<const clap_plugin_audio_ports_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtAudioPorts));
        if (fParams != nullptr) {
            const uint32_t count = fParams->count(fPlugin);
            for (uint32_t i = 0; i < count; ++i) {
                ParamInfo p{};
                if (!fParams->get_info(fPlugin, i, &p.info))
                    continue;
                p.symbol = p.info.module;
                fParamInfos.push_back(p);
            }
            nameInputsFromState();
        }
        return true;
    }

    const char* formatName() const override { return "clap"; }

    void writeInfoJson(std::ostream& out) override {
        const clap_plugin_descriptor_t& d = *fDescriptor;
        out << "{\n  \"format\": \"clap\",\n  \"descriptor\": {\n";
        const std::pair<const char*, const char*> fields[] = {
            {"id", d.id},           {"name", d.name},       {"vendor", d.vendor},
            {"url", d.url},         {"manual_url", d.manual_url}, {"support_url", d.support_url},
            {"version", d.version}, {"description", d.description}};
        for (const auto& field : fields) {
            out << "    ";
            writeJsonString(out, field.first);
            out << ": ";
            writeJsonString(out, field.second);
            out << ",\n";
        }
        out << "    \"clap_version\": [" << d.clap_version.major << ", " << d.clap_version.minor << ", "
            << d.clap_version.revision << "],\n";
        out << "    \"features\": [";
        for (const char* const* f = d.features; f != nullptr && *f != nullptr; ++f) {
            out << (f == d.features ? "" : ", ");
            writeJsonString(out, *f);
        }
        out << "]\n  },\n  \"parameters\": [";
        for (size_t i = 0; i < fParamInfos.size(); ++i) {
            const clap_param_info_t& p = fParamInfos[i].info;
            out << (i == 0 ? "\n" : ",\n") << "    {\"id\": " << p.id << ", \"symbol\": ";
            writeJsonString(out, fParamInfos[i].symbol);
            out << ", \"name\": ";
            writeJsonString(out, p.name);
            out << ", \"module\": ";
            writeJsonString(out, p.module);
            out << ", \"min\": ";
            writeJsonNumber(out, p.min_value);
            out << ", \"max\": ";
            writeJsonNumber(out, p.max_value);
            out << ", \"default\": ";
            writeJsonNumber(out, p.default_value);
            out << ", \"flags\": " << p.flags << "}";
        }
        out << "\n  ],\n  \"audio_ports\": {";
        for (int side = 0; side < 2; ++side) {
            const bool input = side == 0;
            out << (input ? "\n    \"inputs\": [" : ",\n    \"outputs\": [");
            const uint32_t count = fPorts != nullptr ? fPorts->count(fPlugin, input) : 0;
            for (uint32_t i = 0; i < count; ++i) {
                clap_audio_port_info_t info{};
                if (!fPorts->get(fPlugin, i, input, &info))
                    continue;
                out << (i == 0 ? "\n" : ",\n") << "      {\"id\": " << info.id << ", \"name\": ";
                writeJsonString(out, info.name);
                out << ", \"flags\": " << info.flags << ", \"channel_count\": " << info.channel_count
                    << ", \"port_type\": ";
                if (info.port_type != nullptr)
                    writeJsonString(out, info.port_type);
                else
                    out << "null";
                out << ", \"in_place_pair\": ";
                if (info.in_place_pair == CLAP_INVALID_ID)
                    out << "null";
                else
                    out << info.in_place_pair;
                out << "}";
            }
            out << (count > 0 ? "\n    ]" : "]");
        }
        out << "\n  }\n}\n";
    }

    TextSetting setParameterText(const std::string& symbol, const std::string& text, std::string& error) override {
        const ParamInfo* p = findInput(symbol);
        if (p == nullptr)
            return TextSetting::NoSuchParameter;
        double value = 0.0;
        if (!fParams->text_to_value(fPlugin, p->info.id, text.c_str(), &value)) {
            error = "the plug-in reads no value in \"" + text + "\"";
            return TextSetting::Refused;
        }
        // Outside processing, through a flush: the value is in place before
        // the first block (and before activation, so no glide).
        InputEvents in;
        in.add(p->info.id, value);
        OutputEvents out;
        fParams->flush(fPlugin, &in.list, &out.list);
        return TextSetting::Applied;
    }

    bool parameterRange(const std::string& symbol, double& min, double& max) override {
        const ParamInfo* p = findInput(symbol);
        if (p == nullptr)
            return false;
        min = p->info.min_value;
        max = p->info.max_value;
        return true;
    }

    bool selectProgram(uint32_t program, std::string& error) override {
        return loadState(programOnlyState(program), error);
    }

    bool saveState(std::vector<uint8_t>& bytes, std::string& error) override {
        if (fState == nullptr) {
            error = "the plug-in offers no clap.state";
            return false;
        }
        bytes.clear();
        clap_ostream_t stream{};
        stream.ctx = &bytes;
        stream.write = [](const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
            auto* target = static_cast<std::vector<uint8_t>*>(s->ctx);
            const auto* p = static_cast<const uint8_t*>(data);
            target->insert(target->end(), p, p + size);
            return static_cast<int64_t>(size);
        };
        if (!fState->save(fPlugin, &stream)) {
            error = "the plug-in failed to save its state";
            return false;
        }
        return true;
    }

    bool loadState(const std::vector<uint8_t>& bytes, std::string& error) override {
        if (fState == nullptr) {
            error = "the plug-in offers no clap.state";
            return false;
        }
        struct Reader {
            const std::vector<uint8_t>* bytes;
            size_t position;
        } reader{&bytes, 0};
        clap_istream_t stream{};
        stream.ctx = &reader;
        stream.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
            auto* r = static_cast<Reader*>(s->ctx);
            const size_t left = r->bytes->size() - r->position;
            const size_t n = size < left ? static_cast<size_t>(size) : left;
            if (n > 0)
                std::memcpy(buffer, r->bytes->data() + r->position, n);
            r->position += n;
            return static_cast<int64_t>(n);
        };
        const uint32_t rescansBefore = fRecord.rescanCount;
        if (!fState->load(fPlugin, &stream)) {
            error = "the plug-in refused the state";
            return false;
        }
        if (fVerbose && fRecord.rescanCount != rescansBefore)
            std::cerr << "plughost: the plug-in asked the host to rescan parameters (flags "
                      << fRecord.lastRescanFlags << ")\n";
        return true;
    }

    void writeParameterValues(std::ostream& out) override {
        for (const ParamInfo& p : fParamInfos) {
            if ((p.info.flags & CLAP_PARAM_IS_READONLY) != 0)
                continue;
            double value = 0.0;
            if (!fParams->get_value(fPlugin, p.info.id, &value))
                continue;
            char text[40];
            std::snprintf(text, sizeof(text), "%.12g", value);
            out << p.symbol << " = " << text << "\n";
        }
    }

    bool startProcessing(double sampleRate, uint32_t maxBlockSize, std::string& error) override {
        if (!fPlugin->activate(fPlugin, sampleRate, 1, maxBlockSize)) {
            error = "activate failed";
            return false;
        }
        fActive = true;
        if (!fPlugin->start_processing(fPlugin)) {
            error = "start_processing failed";
            return false;
        }
        fProcessing = true;
        fSteadyTime = 0;
        return true;
    }

    bool processBlock(const float* const* inputs, float* const* outputs, uint32_t frames,
                      std::vector<ReportedValue>& reported, std::string& error) override {
        float* inChannels[2] = {const_cast<float*>(inputs[0]), const_cast<float*>(inputs[1])};
        float* outChannels[2] = {outputs[0], outputs[1]};
        clap_audio_buffer_t in{};
        in.data32 = inChannels;
        in.channel_count = 2;
        clap_audio_buffer_t out{};
        out.data32 = outChannels;
        out.channel_count = 2;

        fBlockOutEvents.clear();
        clap_process_t process{};
        process.steady_time = fSteadyTime;
        process.frames_count = frames;
        process.audio_inputs = &in;
        process.audio_outputs = &out;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &fBlockInEvents.list;
        process.out_events = &fBlockOutEvents.list;
        const clap_process_status status = fPlugin->process(fPlugin, &process);
        fSteadyTime += frames;
        if (status == CLAP_PROCESS_ERROR) {
            error = "process failed";
            return false;
        }
        for (const clap_event_param_value_t& e : fBlockOutEvents.values)
            reported.push_back(ReportedValue{e.header.time, symbolOf(e.param_id), e.value});
        return true;
    }

    void stopProcessing() override {
        if (fProcessing)
            fPlugin->stop_processing(fPlugin);
        fProcessing = false;
        if (fActive)
            fPlugin->deactivate(fPlugin);
        fActive = false;
    }

    std::vector<std::string> inputParameterSymbols() const override {
        std::vector<std::string> symbols;
        for (const ParamInfo& p : fParamInfos)
            if ((p.info.flags & CLAP_PARAM_IS_READONLY) == 0)
                symbols.push_back(p.symbol);
        return symbols;
    }

    bool parameterValue(const std::string& symbol, double& plainValue) override {
        const ParamInfo* p = findBySymbol(symbol);
        return p != nullptr && fParams->get_value(fPlugin, p->info.id, &plainValue);
    }

    // The order of a CLAP host showing an embedded editor: is_api_supported,
    // create, set_scale, can_resize, get_size, set_parent, show.
    bool editorCreate(double hostScale, uint32_t& width, uint32_t& height, std::string& error) override {
        fGui = static_cast<const clap_plugin_gui_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtGui));
        if (fGui == nullptr) {
            error = "the plug-in offers no clap.gui";
            return false;
        }
        if (!fGui->is_api_supported(fPlugin, "win32", false) || !fGui->create(fPlugin, "win32", false)) {
            error = "the plug-in makes no embedded win32 editor";
            return false;
        }
        fGuiCreated = true;
        if (hostScale > 0.0 && !fGui->set_scale(fPlugin, hostScale))
            std::cerr << "plughost: the plug-in ignores the content scale\n";
        fGui->can_resize(fPlugin);
        if (!fGui->get_size(fPlugin, &width, &height)) {
            error = "the editor gives no size";
            return false;
        }
        return true;
    }

    bool editorAttach(void* parent, std::string& error) override {
        clap_window_t window{};
        window.api = "win32";
        window.win32 = parent;
        if (!fGuiCreated || !fGui->set_parent(fPlugin, &window)) {
            error = "set_parent failed";
            return false;
        }
        if (!fGui->show(fPlugin)) {
            error = "show failed";
            return false;
        }
        return true;
    }

    bool editorSize(uint32_t& width, uint32_t& height) override {
        return fGuiCreated && fGui->get_size(fPlugin, &width, &height);
    }
    bool editorAdjustSize(uint32_t& width, uint32_t& height) override {
        return fGuiCreated && fGui->can_resize(fPlugin) && fGui->adjust_size(fPlugin, &width, &height);
    }
    bool editorSetSize(uint32_t width, uint32_t height) override {
        return fGuiCreated && fGui->set_size(fPlugin, width, height);
    }
    bool editorSetScale(double scale) override { return fGuiCreated && fGui->set_scale(fPlugin, scale); }

    bool editorTakeResizeRequest(uint32_t& width, uint32_t& height) override {
        if (!fRecord.resizeRequested)
            return false;
        fRecord.resizeRequested = false;
        width = fRecord.requestedWidth;
        height = fRecord.requestedHeight;
        return true;
    }

    // The editor's events wait in the plug-in for the next process or
    // flush; outside processing the host flushes when asked to.
    void editorTakeEdits(std::vector<EditorEdit>& edits) override {
        if (fRecord.flushRequests == fFlushesSeen || fParams == nullptr)
            return;
        fFlushesSeen = fRecord.flushRequests;
        InputEvents in;
        OutputEvents out;
        fParams->flush(fPlugin, &in.list, &out.list);
        for (const clap_event_param_value_t& e : out.sequence) {
            const EditorEdit::Kind kind = e.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? EditorEdit::Begin
                                          : e.header.type == CLAP_EVENT_PARAM_GESTURE_END ? EditorEdit::End
                                                                                          : EditorEdit::Value;
            const ParamInfo* p = findById(e.param_id);
            // The meters' reports are not the editor's.
            if (kind == EditorEdit::Value && p != nullptr && (p->info.flags & CLAP_PARAM_IS_READONLY) != 0)
                continue;
            edits.push_back(EditorEdit{kind, symbolOf(e.param_id), kind == EditorEdit::Value ? e.value : 0.0});
        }
    }

    void editorClose() override {
        if (fGuiCreated)
            fGui->destroy(fPlugin);
        fGuiCreated = false;
    }

private:
    const ParamInfo* findById(clap_id id) const {
        for (const ParamInfo& p : fParamInfos)
            if (p.info.id == id)
                return &p;
        return nullptr;
    }

    const ParamInfo* findBySymbol(const std::string& symbol) const {
        for (const ParamInfo& p : fParamInfos)
            if (p.symbol == symbol)
                return &p;
        return nullptr;
    }

    const ParamInfo* findInput(const std::string& symbol) const {
        const ParamInfo* p = findBySymbol(symbol);
        return p != nullptr && (p->info.flags & CLAP_PARAM_IS_READONLY) == 0 ? p : nullptr;
    }

    // The saved state names the input parameters by symbol in index order;
    // CLAP ids are the indices, so the inputs in id order take its keys.
    void nameInputsFromState() {
        std::vector<uint8_t> state;
        std::string error;
        if (!saveState(state, error))
            return;
        const auto pairs = stateParameters(state);
        size_t next = 0;
        for (ParamInfo& p : fParamInfos)
            if ((p.info.flags & CLAP_PARAM_IS_READONLY) == 0 && next < pairs.size())
                p.symbol = pairs[next++].first;
    }

    std::string symbolOf(clap_id id) const {
        const ParamInfo* p = findById(id);
        return p != nullptr ? p->symbol : std::to_string(id);
    }

    void shutdown() {
        if (fPlugin != nullptr) {
            editorClose();
            stopProcessing();
            fPlugin->destroy(fPlugin);
            fPlugin = nullptr;
        }
        if (fEntryInitialised)
            fEntry->deinit();
        fEntryInitialised = false;
        fLibrary.close();
    }

    ModuleLibrary fLibrary;
    const clap_plugin_entry_t* fEntry = nullptr;
    bool fEntryInitialised = false;
    const clap_plugin_factory_t* fFactory = nullptr;
    const clap_plugin_descriptor_t* fDescriptor = nullptr;
    clap_host_t fHost{};
    HostRecord fRecord;
    const clap_plugin_t* fPlugin = nullptr;
    const clap_plugin_params_t* fParams = nullptr;
    const clap_plugin_state_t* fState = nullptr;
    const clap_plugin_audio_ports_t* fPorts = nullptr;
    std::vector<ParamInfo> fParamInfos;
    const clap_plugin_gui_t* fGui = nullptr;
    bool fGuiCreated = false;
    uint32_t fFlushesSeen = 0;
    bool fActive = false;
    bool fProcessing = false;
    int64_t fSteadyTime = 0;
    // A block's event lists, kept so that their room is made once.
    InputEvents fBlockInEvents;
    OutputEvents fBlockOutEvents;
};

}  // namespace

std::unique_ptr<HostedPlugin> openClapModule(const std::string& path, std::string& error) {
    std::unique_ptr<ClapHostedPlugin> plugin(new ClapHostedPlugin);
    if (!plugin->open(path, error))
        return nullptr;
    return plugin;
}

}  // namespace plughost
