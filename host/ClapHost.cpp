// plughost's CLAP loader: a minimal host that drives a module through its
// exported clap_entry and the plug-in's extension tables only.
#include <cstdio>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ClapAbi.hpp"
#include "ClapGuiAbi.hpp"
#include "ClapHostObjects.hpp"
#include "HostedPlugin.hpp"
#include "Json.hpp"
#include "ModuleLibrary.hpp"
#include "StateText.hpp"

namespace plughost {
namespace {

using claphost::InputEvents;
using claphost::MemoryStreams;
using claphost::OutputEvents;

// Pairs what get_info answers with the symbol the host uses to find the parameter.
struct ParamInfo {
    clap_param_info_t info;
    // Inputs: the saved state's key; outputs: the module text, which the kit
    // fills with the symbol (but for bypass, whose module text is the
    // kit's own "dpf_bypass").
    std::string symbol;
};

// Wraps one CLAP plug-in behind HostedPlugin; open must succeed before any other call, since the
// others dereference fPlugin and fDescriptor; a hosting run goes through state or parameter setup,
// startProcessing, processBlock per block, then stopProcessing, and the destructor tears down
// whatever open managed to make.
class ClapHostedPlugin final : public HostedPlugin {
public:
    // Set before open creates the plug-in, so the plug-in finds clap.gui through the host's
    // get_extension.
    ClapHostedPlugin() { fHost.offersGui = true; }
    ~ClapHostedPlugin() override { shutdown(); }

    // Each step that fails leaves the later fields null, so shutdown undoes only what was made:
    // deinit runs only once init succeeded, and destroy only while fPlugin is set.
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
            // fEntryInitialised stays false here, so shutdown does not call deinit on an entry
            // whose init failed.
            fEntry = nullptr;
            return false;
        }
        fEntryInitialised = true;
        fFactory = static_cast<const clap_plugin_factory_t*>(fEntry->get_factory(kitclap::kPluginFactoryId));
        // Only the first plug-in the factory lists is hosted.
        if (fFactory == nullptr || fFactory->get_plugin_count(fFactory) < 1) {
            error = "the module offers no plug-in";
            return false;
        }
        fDescriptor = fFactory->get_plugin_descriptor(fFactory, 0);
        if (fDescriptor == nullptr || fDescriptor->id == nullptr) {
            error = "the module gives no descriptor";
            return false;
        }

        fPlugin = fFactory->create_plugin(fFactory, &fHost.host, fDescriptor->id);
        if (fPlugin == nullptr) {
            error = "create_plugin failed";
            return false;
        }
        if (!fPlugin->init(fPlugin)) {
            error = "plug-in init failed";
            // Destroyed and cleared here, so shutdown does not destroy it a second time.
            fPlugin->destroy(fPlugin);
            fPlugin = nullptr;
            return false;
        }
        // Any extension may be null; without clap.params fParamInfos stays empty, so findInput and
        // findBySymbol find nothing and the calls that reach fParams never run.
        fParams = static_cast<const clap_plugin_params_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtParams));
        fState = static_cast<const clap_plugin_state_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtState));
        fPorts =
            static_cast<const clap_plugin_audio_ports_t*>(fPlugin->get_extension(fPlugin, kitclap::kExtAudioPorts));
        if (fParams != nullptr) {
            const uint32_t count = fParams->count(fPlugin);
            for (uint32_t i = 0; i < count; ++i) {
                ParamInfo p{};
                // A parameter whose info cannot be read is left out of fParamInfos.
                if (!fParams->get_info(fPlugin, i, &p.info))
                    continue;
                // Every parameter starts with its module text as symbol; nameInputsFromState then
                // gives the inputs their state keys.
                p.symbol = p.info.module;
                fParamInfos.push_back(p);
            }
            nameInputsFromState();
        }
        return true;
    }

    const char* formatName() const override { return "clap"; }

    // Every descriptor field ends with a comma because clap_version follows; an empty parameter
    // list prints "[\n  ]" and an empty port list "[]", both valid JSON.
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
        // Features form a null-terminated array; a null array prints as an empty list.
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
                // CLAP_INVALID_ID marks a port with no in-place partner and is written as null.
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

    // The text goes through the plug-in's own text_to_value, so it is read as the plug-in reads
    // it, units included.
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
        // The flush's output events are not needed here and are dropped with `out`.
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
        // The program is selected by loading a state built by programOnlyState, so it takes the
        // same path and checks as any loaded state.
        return loadState(programOnlyState(program), error);
    }

    bool saveState(std::vector<uint8_t>& bytes, std::string& error) override {
        if (fState == nullptr) {
            error = "the plug-in offers no clap.state";
            return false;
        }
        MemoryStreams stream;
        const bool saved = fState->save(fPlugin, &stream.out);
        // The bytes are handed back even when the save failed, so the caller sees how far it got.
        bytes = std::move(stream.bytes);
        if (!saved) {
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
        MemoryStreams stream(bytes);
        // The rescan counter is read before the load so that a rescan the load asked for can be
        // told apart; it is only reported when verbose.
        const uint32_t rescansBefore = fHost.requests.rescans;
        if (!fState->load(fPlugin, &stream.in)) {
            error = "the plug-in refused the state";
            return false;
        }
        if (fVerbose && fHost.requests.rescans != rescansBefore)
            std::cerr << "plughost: the plug-in asked the host to rescan parameters (flags "
                      << fHost.requests.lastRescanFlags << ")\n";
        return true;
    }

    void writeParameterValues(std::ostream& out) override {
        for (const ParamInfo& p : fParamInfos) {
            // Read-only parameters such as meters are skipped, so the list holds only values that
            // can be set again.
            if ((p.info.flags & CLAP_PARAM_IS_READONLY) != 0)
                continue;
            double value = 0.0;
            if (!fParams->get_value(fPlugin, p.info.id, &value))
                continue;
            char text[40];
            // %.12g keeps twelve significant digits: 0.5 prints as "0.5", one third as
            // "0.333333333333".
            std::snprintf(text, sizeof(text), "%.12g", value);
            out << p.symbol << " = " << text << "\n";
        }
    }

    bool startProcessing(double sampleRate, uint32_t maxBlockSize, std::string& error) override {
        // One frame is the minimum block size passed to activate and maxBlockSize the maximum.
        if (!fPlugin->activate(fPlugin, sampleRate, 1, maxBlockSize)) {
            error = "activate failed";
            return false;
        }
        // Set before start_processing, so a failed start still gets deactivated by stopProcessing.
        fActive = true;
        if (!fPlugin->start_processing(fPlugin)) {
            error = "start_processing failed";
            return false;
        }
        fProcessing = true;
        // Steady time restarts at 0 on each start and advances by the frame count of every block.
        fSteadyTime = 0;
        return true;
    }

    bool processBlock(const float* const* inputs, float* const* outputs, uint32_t frames,
                      std::vector<ReportedValue>& reported, std::string& error) override {
        // clap_audio_buffer_t holds non-const channel pointers; only two channels are passed on
        // each side, so the caller's buffers must hold at least two.
        float* inChannels[2] = {const_cast<float*>(inputs[0]), const_cast<float*>(inputs[1])};
        float* outChannels[2] = {outputs[0], outputs[1]};
        // The output list is reused across blocks and emptied first, so a block reports only its
        // own events; the input list is passed as it is, with nothing added here.
        fBlockOutEvents.clear();
        const claphost::OneBusBlock block(inChannels, 2, outChannels, 2, frames, &fBlockInEvents.list,
                                          &fBlockOutEvents.list, fSteadyTime);
        const clap_process_status status = fPlugin->process(fPlugin, &block.process);
        // Advanced even on a failed block, so the next block's time keeps counting the frames
        // handed over.
        fSteadyTime += frames;
        if (status == CLAP_PROCESS_ERROR) {
            error = "process failed";
            return false;
        }
        // Gesture events are dropped; each value is reported with its frame offset in the block
        // and its symbol.
        for (const clap_event_param_value_t& e : fBlockOutEvents.events)
            if (OutputEvents::isValue(e))
                reported.push_back(ReportedValue{e.header.time, symbolOf(e.param_id), e.value});
        return true;
    }

    // The two flags make a repeated call do nothing, which lets shutdown call this after the
    // caller already stopped.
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
        // The order follows fParamInfos, which is the order the plug-in listed its parameters.
        for (const ParamInfo& p : fParamInfos)
            if ((p.info.flags & CLAP_PARAM_IS_READONLY) == 0)
                symbols.push_back(p.symbol);
        return symbols;
    }

    bool parameterValue(const std::string& symbol, double& plainValue) override {
        // Unlike setParameterText this finds read-only parameters too, so meter values can be read
        // by symbol.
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
        // Only an embedded editor under the win32 API is asked for; either refusal ends the
        // creation.
        if (!fGui->is_api_supported(fPlugin, "win32", false) || !fGui->create(fPlugin, "win32", false)) {
            error = "the plug-in makes no embedded win32 editor";
            return false;
        }
        fGuiCreated = true;
        // A refused scale is only warned about; the editor still opens at its own scale.
        if (hostScale > 0.0 && !fGui->set_scale(fPlugin, hostScale))
            std::cerr << "plughost: the plug-in ignores the content scale\n";
        // Called for its place in the order a host keeps; its answer is not used here.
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
        // Needs a successful editorCreate first; without it fGui may be null, so the flag is
        // checked before any call.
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

    // Compares the counter with the last count taken: several requests since the previous call
    // give only the last size, once.
    bool editorTakeResizeRequest(uint32_t& width, uint32_t& height) override {
        if (fHost.requests.resizes == fResizesTaken)
            return false;
        fResizesTaken = fHost.requests.resizes;
        width = fHost.requests.lastWidth;
        height = fHost.requests.lastHeight;
        return true;
    }

    // The editor's events wait in the plug-in for the next process or
    // flush; outside processing the host flushes when asked to.
    void editorTakeEdits(std::vector<EditorEdit>& edits) override {
        // The host's flush request only bumps a counter; the flush itself runs here, on the host's
        // side, when that counter moved since the last look.
        if (fHost.requests.flushes == fFlushesSeen || fParams == nullptr)
            return;
        fFlushesSeen = fHost.requests.flushes;
        InputEvents in;
        OutputEvents out;
        fParams->flush(fPlugin, &in.list, &out.list);
        for (const clap_event_param_value_t& e : out.events) {
            // Gesture begin and end are kept as their own kinds; any other type counts as a value.
            const EditorEdit::Kind kind = e.header.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? EditorEdit::Begin
                                          : e.header.type == CLAP_EVENT_PARAM_GESTURE_END ? EditorEdit::End
                                                                                          : EditorEdit::Value;
            const ParamInfo* p = findById(e.param_id);
            // The meters' reports are not the editor's.
            if (kind == EditorEdit::Value && p != nullptr && (p->info.flags & CLAP_PARAM_IS_READONLY) != 0)
                continue;
            // Gestures carry no value, so 0 goes with them.
            edits.push_back(EditorEdit{kind, symbolOf(e.param_id), kind == EditorEdit::Value ? e.value : 0.0});
        }
    }

    void editorClose() override {
        // Clearing the flag makes a second close do nothing, and makes editorAttach and the size
        // calls refuse until a new create.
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
        // Example: with parameters listed as input, meter, input and a state holding keys a and b,
        // the first input takes a, the meter keeps its module text and the last input takes b; if
        // the state holds fewer keys, the remaining inputs keep their module text.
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
        // An id with no known parameter is reported as its number, e.g. 42 becomes "42".
        return p != nullptr ? p->symbol : std::to_string(id);
    }

    // Order matters: the editor closes before processing stops, the plug-in is destroyed before
    // the entry's deinit, and the library is closed last, since the plug-in's code lives in it.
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
    // The plug-in is made with a pointer into this Host, and the Host points back at itself, so
    // this object must stay where it was made; it lives on the heap behind openClapModule's
    // pointer.
    claphost::Host fHost{"plughost", "Quorbel", "0.1.2"};
    const clap_plugin_t* fPlugin = nullptr;
    const clap_plugin_params_t* fParams = nullptr;
    const clap_plugin_state_t* fState = nullptr;
    const clap_plugin_audio_ports_t* fPorts = nullptr;
    std::vector<ParamInfo> fParamInfos;
    const clap_plugin_gui_t* fGui = nullptr;
    bool fGuiCreated = false;
    // The flush and resize counts already acted on, compared with fHost.requests to spot new
    // requests.
    uint32_t fFlushesSeen = 0;
    uint32_t fResizesTaken = 0;
    bool fActive = false;
    bool fProcessing = false;
    int64_t fSteadyTime = 0;
    // A block's event lists, kept so that their room is made once.
    InputEvents fBlockInEvents;
    OutputEvents fBlockOutEvents;
};

}  // namespace

// Returns null with `error` set when open fails; the half-opened plug-in is torn down by its
// destructor as the pointer goes out of scope.
std::unique_ptr<HostedPlugin> openClapModule(const std::string& path, std::string& error) {
    std::unique_ptr<ClapHostedPlugin> plugin(new ClapHostedPlugin);
    if (!plugin->open(path, error))
        return nullptr;
    return plugin;
}

}  // namespace plughost
