// plughost's VST3 loader: loads a bundle (or a bare module file), drives the
// factory, the audio module and the controller through their interfaces as
// a host does, and offers them through HostedPlugin.
#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "HostedPlugin.hpp"
#include "Json.hpp"
#include "ModuleLibrary.hpp"
#include "ProductTable.hpp"
#include "StateText.hpp"
#include "Utf8Path.hpp"
#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"
#include "Vst3PluginPair.hpp"
#include "Vst3Text.hpp"

namespace plughost {

namespace {

using namespace vst3;

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// Encodes each UTF-16 code unit on its own as one to three UTF-8 bytes. It stops at a zero unit or
// after capacity units, so a full fixed-size field without a terminator is still bounded. For
// example, 0x00E9 becomes C3 A9.
std::string toUtf8(const char16_t* text, size_t capacity) {
    std::string out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) {
        const uint32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Exactly 16 bytes, each written as two uppercase hex digits, giving 32 characters.
std::string hexBytes(const char* bytes) {
    std::string out;
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof(two), "%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
        out += two;
    }
    return out;
}

bool isDirectory(const std::string& path) {
    // The error_code overload gives false for a missing or unreadable path instead of throwing.
    std::error_code ec;
    return std::filesystem::is_directory(pathFromUtf8(path), ec);
}

// The module file inside a bundle folder, as the SDK host finds it.
std::string moduleFileOf(std::string path) {
    // Trailing separators are removed first so that the last component is the bundle's name; a
    // lone "/" is kept. A path that is not a folder is taken as the module file itself.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    if (!isDirectory(path))
        return path;
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
#ifdef _WIN32
    return path + "\\Contents\\x86_64-win\\" + name;
#else
    // On Linux, "Foo.vst3" on an x86_64 machine gives Foo.vst3/Contents/x86_64-linux/Foo.so. On
    // Windows the name keeps its extension.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.erase(name.size() - 5);
    struct utsname u{};
    // If uname fails, the architecture folder falls back to x86_64.
    const std::string machine = uname(&u) == 0 ? u.machine : "x86_64";
    return path + "/Contents/" + machine + "-linux/" + name + ".so";
#endif
}

// Owns a loaded module, its factory, the component/controller pair and an editor view. open must
// succeed before any other member is used, and close, which the destructor runs, releases
// everything in reverse order. Host-side parameter changes wait in fPending until saveState,
// loadState or startProcessing delivers them in a block of zero frames.
class Vst3Plugin final : public HostedPlugin {
public:
    ~Vst3Plugin() override { close(); }

    bool open(const std::string& path, std::string& error) {
        // Any early return below leaves what was acquired so far in the members, for close to
        // release.
        fModulePath = moduleFileOf(path);
        if (!fLibrary.open(fModulePath, error))
            return false;
        using GetFactoryFn = IPluginFactory* (PLUGIN_API*)();
        auto getFactory = reinterpret_cast<GetFactoryFn>(fLibrary.symbol("GetPluginFactory"));
        if (getFactory == nullptr) {
            error = "the module exports no GetPluginFactory";
            return false;
        }
#ifdef _WIN32
        using InitFn = bool (*)();
        // On Windows InitDll is optional, and a missing ExitDll leaves fExit null, so nothing runs
        // at close.
        auto init = reinterpret_cast<InitFn>(fLibrary.symbol("InitDll"));
        fExit = reinterpret_cast<ExitFn>(fLibrary.symbol("ExitDll"));
        if (init != nullptr && !init()) {
            error = "InitDll failed";
            return false;
        }
#else
        using EntryFn = bool (*)(void*);
        auto entry = reinterpret_cast<EntryFn>(fLibrary.symbol("ModuleEntry"));
        fExit = reinterpret_cast<ExitFn>(fLibrary.symbol("ModuleExit"));
        if (entry == nullptr || fExit == nullptr) {
            error = "the module exports no ModuleEntry/ModuleExit";
            return false;
        }
        // On Linux both entry points must exist; ModuleEntry is called here with a null handle.
        if (!entry(nullptr)) {
            // Cleared so that close does not call ModuleExit after an entry that failed.
            fExit = nullptr;
            error = "ModuleEntry failed";
            return false;
        }
#endif
        fFactory = getFactory();
        if (fFactory == nullptr) {
            error = "GetPluginFactory gave no factory";
            return false;
        }
        // These interfaces are optional. The pointers start null and stay null when unsupported,
        // and writeInfoJson and close check them before use.
        fFactory->queryInterface(IPluginFactory2_iid.bytes, reinterpret_cast<void**>(&fFactory2));
        fFactory->queryInterface(IPluginFactory3_iid.bytes, reinterpret_cast<void**>(&fFactory3));
        // The factory gets fPair's host object before fPair creates the plug-in's objects from it.
        if (fFactory3 != nullptr)
            fFactory3->setHostContext(fPair.host.unknown());

        if (!fPair.open(fFactory, error))
            return false;
        // IUnitInfo is optional; without it the info output lists no program lists.
        fPair.controller->queryInterface(IUnitInfo_iid.bytes, reinterpret_cast<void**>(&fUnitInfo));
        const std::vector<uint8_t>& state = fPair.handedState;

        // The input symbols are the keys of the parameter section of the state fPair kept, in
        // their order. symbolOfId and idOfSymbol map that order to ids from kFirstParamId onwards.
        readParameterInfos();
        for (const auto& pair : stateParameters(state))
            fSymbols.push_back(pair.first);
        // Named once here, so that a block's reports convert no text.
        for (const ParameterInfo& info : fParams)
            fReportSymbols.push_back(symbolOfId(info.id));
        return true;
    }

    const char* formatName() const override { return "vst3"; }

    void writeInfoJson(std::ostream& out) override {
        // Writes one JSON object by hand, in this order: factory, classes, audio buses, event bus
        // count, latency and tail, parameters, then program lists.
        out << "{\n  \"format\": \"vst3\",\n  \"module\": ";
        writeJsonString(out, fModulePath);
        PFactoryInfo f{};
        fFactory->getFactoryInfo(&f);
        out << ",\n  \"factory\": {\"vendor\": ";
        writeJsonString(out, f.vendor);
        out << ", \"url\": ";
        writeJsonString(out, f.url);
        out << ", \"email\": ";
        writeJsonString(out, f.email);
        out << ", \"flags\": " << f.flags << "},\n  \"classes\": [";
        const int32 count = fFactory->countClasses();
        for (int32 i = 0; i < count; ++i) {
            PClassInfo info{};
            fFactory->getClassInfo(i, &info);
            // A separator goes before every entry except the first.
            out << (i == 0 ? "\n" : ",\n") << "    {\"cid\": \"" << hexBytes(info.cid) << "\", \"category\": ";
            writeJsonString(out, info.category);
            out << ", \"name\": ";
            writeJsonString(out, info.name);
            out << ", \"cardinality\": " << info.cardinality;
            PClassInfo2 info2{};
            // The IPluginFactory2 fields and the IPluginFactory3 Unicode names appear only when
            // that interface exists and answers kResultOk for this class.
            if (fFactory2 != nullptr && fFactory2->getClassInfo2(i, &info2) == kResultOk) {
                out << ", \"class_flags\": " << info2.classFlags << ", \"sub_categories\": ";
                writeJsonString(out, info2.subCategories);
                out << ", \"vendor\": ";
                writeJsonString(out, info2.vendor);
                out << ", \"version\": ";
                writeJsonString(out, info2.version);
                out << ", \"sdk_version\": ";
                writeJsonString(out, info2.sdkVersion);
            }
            PClassInfoW infoW{};
            if (fFactory3 != nullptr && fFactory3->getClassInfoUnicode(i, &infoW) == kResultOk) {
                out << ", \"unicode\": {\"name\": ";
                // Each of these fields is read up to 64 UTF-16 units.
                writeJsonString(out, toUtf8(infoW.name, 64));
                out << ", \"vendor\": ";
                writeJsonString(out, toUtf8(infoW.vendor, 64));
                out << ", \"version\": ";
                writeJsonString(out, toUtf8(infoW.version, 64));
                out << ", \"sdk_version\": ";
                writeJsonString(out, toUtf8(infoW.sdkVersion, 64));
                out << "}";
            }
            out << "}";
        }
        out << "\n  ],\n  \"buses\": [";
        bool first = true;
        // Input buses are listed before output buses. A bus whose info fails is skipped, and first
        // keeps the separators right across both directions.
        for (int32 dir = kInput; dir <= kOutput; ++dir) {
            const int32 n = fPair.component->getBusCount(kAudio, dir);
            for (int32 b = 0; b < n; ++b) {
                BusInfo bus{};
                if (fPair.component->getBusInfo(kAudio, dir, b, bus) != kResultOk)
                    continue;
                out << (first ? "\n" : ",\n") << "    {\"direction\": \"" << (dir == kInput ? "input" : "output")
                    << "\", \"name\": ";
                writeJsonString(out, toUtf8(bus.name, 128));
                out << ", \"channels\": " << bus.channelCount << ", \"bus_type\": " << bus.busType
                    << ", \"flags\": " << bus.flags << "}";
                first = false;
            }
        }
        // Only a count is given, with input and output event buses added together.
        out << "\n  ],\n  \"event_buses\": " << (fPair.component->getBusCount(kEvent, kInput) + fPair.component->getBusCount(kEvent, kOutput));
        out << ",\n  \"latency\": " << fPair.processor->getLatencySamples() << ", \"tail\": " << fPair.processor->getTailSamples();
        out << ",\n  \"parameters\": [";
        for (size_t i = 0; i < fParams.size(); ++i) {
            const ParameterInfo& p = fParams[i];
            out << (i == 0 ? "\n" : ",\n") << "    {\"id\": " << p.id << ", \"symbol\": ";
            // The program parameter has no symbol and is written as null.
            const std::string symbol = symbolOfId(p.id);
            if (symbol.empty())
                out << "null";
            else
                writeJsonString(out, symbol);
            out << ", \"title\": ";
            writeJsonString(out, toUtf8(p.title, 128));
            out << ", \"short_title\": ";
            writeJsonString(out, toUtf8(p.shortTitle, 128));
            out << ", \"units\": ";
            writeJsonString(out, toUtf8(p.units, 128));
            out << ", \"flags\": " << p.flags << ", \"step_count\": " << p.stepCount << ", \"default\": ";
            // Defaults stay normalised, from 0 to 1; a non-finite value comes out as null.
            writeJsonNumber(out, p.defaultNormalizedValue);
            out << "}";
        }
        out << "\n  ],\n  \"program_lists\": [";
        // Without IUnitInfo the loop does not run, and the array is empty.
        const int32 lists = fUnitInfo != nullptr ? fUnitInfo->getProgramListCount() : 0;
        for (int32 l = 0; l < lists; ++l) {
            ProgramListInfo list{};
            if (fUnitInfo->getProgramListInfo(l, list) != kResultOk)
                continue;
            out << (l == 0 ? "\n" : ",\n") << "    {\"id\": " << list.id << ", \"name\": ";
            writeJsonString(out, toUtf8(list.name, 128));
            out << ", \"programs\": [";
            for (int32 p = 0; p < list.programCount; ++p) {
                String128 name{};
                // The name buffer starts zeroed, so a failed getProgramName writes an empty
                // string.
                fUnitInfo->getProgramName(list.id, p, name);
                out << (p == 0 ? "" : ", ");
                writeJsonString(out, toUtf8(name, 128));
            }
            out << "]}";
        }
        // An empty array closes on the same line, as "program_lists": [].
        out << (lists > 0 ? "\n  ]\n}\n" : "]\n}\n");
    }

    // The controller reads the text (getParamValueByString). VST3 passes a
    // host's value only in normalised form, which cannot carry every value
    // (a change of less than 1e-7 of the range is dropped, -0 becomes 0), so
    // the value goes in through the state, as a host restoring a project
    // sets values: exactly as the text gives it, in place before activation
    // with no glide, and the same value as the CLAP module takes. The number
    // taken from the text is the one the controller read: its normalised
    // form must be the controller's answer.
    TextSetting setParameterText(const std::string& symbol, const std::string& text, std::string& error) override {
        // Input ids start at 3, so an id of 0 marks an unknown symbol.
        const ParamID id = idOfSymbol(symbol);
        if (id == 0)
            return TextSetting::NoSuchParameter;
        String128 text16{};
        // The limit counts bytes of the UTF-8 text. 128 or more cannot fit in a String128 together
        // with its terminator.
        if (text.size() >= 128) {
            error = "the text is longer than a host's 128-character field";
            return TextSetting::Refused;
        }
        copyText16(text16, 128, text.c_str());
        ParamValue normalised = 0.0;
        if (fPair.controller->getParamValueByString(id, text16, normalised) != kResultOk) {
            error = "the plug-in reads no value in \"" + text + "\"";
            return TextSetting::Refused;
        }
        // plughost never changes its locale: strtod reads the C conventions.
        const double plain = std::strtod(text.c_str(), nullptr);
        // The comparison is exact. The controller's normalised answer must equal the normalisation
        // of the number strtod reads; for example, "-6" is read as -6.0.
        if (fPair.controller->plainParamToNormalized(id, plain) != normalised) {
            error = "the plug-in reads \"" + text + "\" as another value than " + std::to_string(plain);
            return TextSetting::Refused;
        }
        std::vector<uint8_t> state;
        // saveState first delivers any pending change, so the state edited here is current.
        if (!saveState(state, error))
            return TextSetting::Refused;
        char number[40];
        // 17 significant digits bring any double back unchanged when the state is read again.
        std::snprintf(number, sizeof(number), "%.17g", plain);
        if (!replaceStateValue(state, symbol, number)) {
            error = "the state holds no \"" + symbol + "\"";
            return TextSetting::Refused;
        }
        // Loading the edited state sets both the audio module and the controller.
        return loadState(state, error) ? TextSetting::Applied : TextSetting::Refused;
    }

    bool parameterRange(const std::string& symbol, double& min, double& max) override {
        const ParamID id = idOfSymbol(symbol);
        if (id == 0)
            return false;
        // The range is the pair of plain values at the ends of the normalised range, 0 and 1.
        min = fPair.controller->normalizedParamToPlain(id, 0.0);
        max = fPair.controller->normalizedParamToPlain(id, 1.0);
        return true;
    }

    // A host's program change: the controller's program parameter, and the
    // same value to the processor.
    bool selectProgram(uint32_t program, std::string& error) override {
        // If several parameters carry kIsProgramChange, the last one in fParams is used.
        const ParameterInfo* info = nullptr;
        for (const ParameterInfo& p : fParams)
            if ((p.flags & kIsProgramChange) != 0)
                info = &p;
        // program counts from 0, and a step count of N has N + 1 values, so programs 0 to N are
        // accepted; the message numbers them from 1.
        if (info == nullptr || info->stepCount < 1 || program > static_cast<uint32_t>(info->stepCount)) {
            error = "the module has no program " + std::to_string(program + 1);
            return false;
        }
        // For example, program 2 with a step count of 4 becomes 0.5.
        const ParamValue normalised = static_cast<double>(program) / info->stepCount;
        const tresult r = fPair.controller->setParamNormalized(info->id, normalised);
        if (r != kResultOk) {
            error = "the controller refused program " + std::to_string(program + 1) + " (result " +
                    std::to_string(r) + ")";
            return false;
        }
        // The processor applies a block's program change before the block's
        // other changes, as the controller had them.
        fPending[info->id] = normalised;
        return true;
    }

    bool saveState(std::vector<uint8_t>& bytes, std::string& error) override {
        // Pending changes reach the processor first, so the saved state holds them. A failure of
        // either step returns false with its message.
        return deliverPending(error) && componentState(bytes, error);
    }

    bool loadState(const std::vector<uint8_t>& bytes, std::string& error) override {
        if (!deliverPending(error))
            return false;
        // The component gets the bytes first, then the controller gets the same bytes from the
        // start, so both sides hold the same values.
        MemoryStream stream(bytes);
        const tresult r = fPair.component->setState(&stream);
        if (r != kResultOk) {
            error = "the audio module refused the state (result " + std::to_string(r) + ")";
            return false;
        }
        stream.rewind();
        const tresult c = fPair.controller->setComponentState(&stream);
        if (c != kResultOk) {
            error = "the controller refused the state (result " + std::to_string(c) + ")";
            return false;
        }
        return true;
    }

    void writeParameterValues(std::ostream& out) override {
        std::vector<uint8_t> state;
        std::string error;
        // On failure nothing is written, and the error message is dropped.
        if (!saveState(state, error))
            return;
        for (const auto& pair : stateParameters(state))
            out << pair.first << " = " << pair.second << "\n";
    }

    bool startProcessing(double sampleRate, uint32_t maxBlockSize, std::string& error) override {
        // Pending changes are delivered at the real rate and block size before the processor is
        // started for the render.
        return deliverPending(error, sampleRate, maxBlockSize) && beginProcessing(sampleRate, maxBlockSize, error);
    }

    bool processBlock(const float* const* inputs, float* const* outputs, uint32_t frames,
                      std::vector<ReportedValue>& reported, std::string& error) override {
        // No host parameter changes go into rendered blocks; fInChanges stays empty here.
        fInChanges.clear();
        return process(inputs, outputs, frames, reported, error);
    }

    void stopProcessing() override {
        // The flags make each step run only if it was done, undoing setProcessing before
        // setActive, in reverse of beginProcessing; a second call does nothing.
        if (fProcessing)
            fPair.processor->setProcessing(0);
        fProcessing = false;
        if (fActive)
            fPair.component->setActive(0);
        fActive = false;
    }

    std::vector<std::string> inputParameterSymbols() const override { return fSymbols; }

    bool parameterValue(const std::string& symbol, double& plainValue) override {
        const ParamID id = idOfSymbol(symbol);
        if (id == 0)
            return false;
        // The controller's current normalised value, turned into the plain value.
        plainValue = fPair.controller->normalizedParamToPlain(id, fPair.controller->getParamNormalized(id));
        return true;
    }

    // The order of a VST3 host opening an editor: createView, the content
    // scale, getSize (the host makes its window), isPlatformTypeSupported,
    // setFrame, attached.
    bool editorCreate(double hostScale, uint32_t& width, uint32_t& height, std::string& error) override {
        // "editor" is the view type a VST3 host asks for to get a plug-in's main editor.
        fView = fPair.controller->createView("editor");
        if (fView == nullptr) {
            error = "the controller has no editor view";
            return false;
        }
        // Edits from an earlier editor session are dropped, so editorTakeEdits reports only this
        // session's edits.
        fPair.handler.edits.clear();
        // A view without content-scale support still opens; a warning goes to stderr.
        if (hostScale > 0.0 && !editorSetScale(hostScale))
            std::cerr << "plughost: the view ignores the content scale\n";
        if (!editorSize(width, height)) {
            error = "the view gives no size";
            return false;
        }
        return true;
    }

    bool editorAttach(void* parent, std::string& error) override {
        // Only a Windows window handle is offered as the parent.
        if (fView == nullptr || fView->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) {
            error = "the view takes no HWND";
            return false;
        }
        // The frame is set before attached, so a resize request made while attaching reaches
        // fFrame.
        fView->setFrame(&fFrame);
        if (fView->attached(parent, kPlatformTypeHWND) != kResultOk) {
            error = "attached failed";
            return false;
        }
        // Recorded so that editorClose calls removed only for an attached view.
        fAttached = true;
        return true;
    }

    bool editorSize(uint32_t& width, uint32_t& height) override {
        ViewRect r{};
        if (fView == nullptr || fView->getSize(&r) != kResultOk)
            return false;
        // The size is the rect's extent, whatever its origin.
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
        return true;
    }

    bool editorAdjustSize(uint32_t& width, uint32_t& height) override {
        // The wanted size goes in; a resizable view may correct it in place, and the corrected
        // size is handed back.
        ViewRect r{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
        if (fView == nullptr || fView->canResize() != kResultTrue || fView->checkSizeConstraint(&r) != kResultTrue)
            return false;
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
        return true;
    }

    bool editorSetSize(uint32_t width, uint32_t height) override {
        ViewRect r{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
        // onSize sets the view's size to the rect, with no check against the view's constraints.
        return fView != nullptr && fView->onSize(&r) == kResultOk;
    }

    bool editorSetScale(double scale) override {
        IPlugViewContentScaleSupport* support = nullptr;
        // queryInterface adds a reference on success; it is released right after the call.
        if (fView == nullptr || fView->queryInterface(IPlugViewContentScaleSupport_iid.bytes,
                                                      reinterpret_cast<void**>(&support)) != kResultOk)
            return false;
        const bool handled = support->setContentScaleFactor(static_cast<float>(scale)) == kResultTrue;
        support->release();
        return handled;
    }

    bool editorTakeResizeRequest(uint32_t& width, uint32_t& height) override {
        // fFrame records the view's resize request. Each request is handed out once, then cleared.
        if (!fFrame.resizeRequested)
            return false;
        fFrame.resizeRequested = false;
        width = static_cast<uint32_t>(fFrame.requested.right - fFrame.requested.left);
        height = static_cast<uint32_t>(fFrame.requested.bottom - fFrame.requested.top);
        return true;
    }

    void editorTakeEdits(std::vector<EditorEdit>& edits) override {
        for (const HandlerEdit& e : fPair.handler.edits) {
            const std::string symbol = symbolOfId(e.id);
            // 'b' and 'e' mark the start and end of a gesture. Any other kind carries a normalised
            // value, which is turned into the plain value here.
            if (e.kind == 'b')
                edits.push_back(EditorEdit{EditorEdit::Begin, symbol, 0.0});
            else if (e.kind == 'e')
                edits.push_back(EditorEdit{EditorEdit::End, symbol, 0.0});
            else
                edits.push_back(EditorEdit{EditorEdit::Value, symbol, fPair.controller->normalizedParamToPlain(e.id, e.value)});
        }
        // Cleared so that the same edit is never handed out twice.
        fPair.handler.edits.clear();
    }

    // A host closing the editor: setFrame(null), removed, release.
    void editorClose() override {
        // Does nothing without a view, so close may always call it.
        if (fView == nullptr)
            return;
        fView->setFrame(nullptr);
        if (fAttached)
            fView->removed();
        fAttached = false;
        fView->release();
        fView = nullptr;
    }

private:
    using ExitFn = bool (*)();

    // The symbol of a host id: the inputs' from the saved state's keys (key
    // p names the parameter with id 3 + p), the meters' from the plug-in's
    // own table where the title there matches; otherwise the title. Empty
    // for the program parameter, which has none.
    std::string symbolOfId(ParamID id) const {
        // Input ids map straight into fSymbols: with four inputs, id 5 gives fSymbols[2]. The id
        // >= 3 test keeps the unsigned subtraction from wrapping.
        if (id >= kFirstParamId && id - kFirstParamId < fSymbols.size())
            return fSymbols[id - kFirstParamId];
        const ParameterInfo* info = findParam(id);
        if (info == nullptr)
            return std::to_string(id);
        if ((info->flags & kIsProgramChange) != 0)
            return std::string();
        const std::string title = toUtf8(info->title, 128);
        // For an id from 3 onwards that is past the inputs, this gives the table's symbol at id -
        // 3 when the table's name there equals the title, otherwise the title itself.
        const std::string builtIn = id >= kFirstParamId ? builtInSymbol(id - kFirstParamId, title) : std::string();
        return builtIn.empty() ? title : builtIn;
    }

    // The host id of an input parameter (3 onwards, in the state's order), or 0.
    ParamID idOfSymbol(const std::string& symbol) const {
        // A linear search; the first match wins.
        for (size_t i = 0; i < fSymbols.size(); ++i)
            if (fSymbols[i] == symbol)
                return static_cast<ParamID>(i + kFirstParamId);
        return 0;
    }

    // Ids 0 to 2 are the kit's; the plug-in's parameters follow in index order.
    static constexpr ParamID kFirstParamId = 3;

    bool beginProcessing(double sampleRate, uint32_t maxBlockSize, std::string& error) {
        // One stereo bus in each direction. The return value of setBusArrangements is not checked,
        // but 32-bit support is.
        SpeakerArrangement in = kStereo, out = kStereo;
        fPair.processor->setBusArrangements(&in, 1, &out, 1);
        if (fPair.processor->canProcessSampleSize(kSample32) != kResultTrue) {
            error = "the plug-in cannot process 32-bit samples";
            return false;
        }
        ProcessSetup setup{};
        // Realtime mode with 32-bit samples; the block size given here bounds every later process
        // call.
        setup.processMode = kRealtime;
        setup.symbolicSampleSize = kSample32;
        setup.maxSamplesPerBlock = static_cast<int32>(maxBlockSize);
        setup.sampleRate = sampleRate;
        if (fPair.processor->setupProcessing(setup) != kResultOk) {
            error = "setupProcessing failed";
            return false;
        }
        // The first audio bus of each direction is activated before the component itself.
        fPair.component->activateBus(kAudio, kInput, 0, 1);
        fPair.component->activateBus(kAudio, kOutput, 0, 1);
        if (fPair.component->setActive(1) != kResultOk) {
            error = "setActive(true) failed";
            return false;
        }
        // Each flag is set as soon as its step succeeds, so stopProcessing undoes exactly what was
        // done, even when a later step fails.
        fActive = true;
        if (fPair.processor->setProcessing(1) != kResultOk) {
            error = "setProcessing(true) failed";
            return false;
        }
        fProcessing = true;
        return true;
    }

    // One block with the changes in fInChanges; what the processor reports
    // goes to the controller, and the meters to reported.
    bool process(const float* const* inputs, float* const* outputs, uint32_t frames,
                 std::vector<ReportedValue>& reported, std::string& error) {
        // The block takes non-const pointers, hence the cast of the inputs.
        float* in[2] = {const_cast<float*>(inputs[0]), const_cast<float*>(inputs[1])};
        float* out[2] = {outputs[0], outputs[1]};
        // Cleared for each block, so a block's reports are only its own.
        fOutChanges.clear();
        OneBusBlock block(in, 2, out, 2, static_cast<int32>(frames), &fInChanges, &fOutChanges);
        const tresult r = fPair.processor->process(block.data);
        if (r != kResultOk) {
            error = "process failed (result " + std::to_string(r) + ")";
            return false;
        }
        for (int32 q = 0; q < fOutChanges.getParameterCount(); ++q) {
            IParamValueQueue* queue = fOutChanges.getParameterData(q);
            const ParamID id = queue->getParameterId();
            for (int32 p = 0; p < queue->getPointCount(); ++p) {
                int32 offset = 0;
                ParamValue value = 0.0;
                // A point that cannot be read is skipped.
                if (queue->getPoint(p, offset, value) != kResultOk)
                    continue;
                // As a host does: the controller hears every change.
                fPair.controller->setParamNormalized(id, value);
                const size_t index = paramIndex(id);
                // Only read-only parameters, the meters, are reported; ids missing from fParams
                // are skipped.
                if (index == fParams.size() || (fParams[index].flags & kIsReadOnly) == 0)
                    continue;
                // The frame is the point's offset within this block; renderWav adds the block's
                // start.
                reported.push_back(ReportedValue{static_cast<uint32_t>(offset), fReportSymbols[index],
                                                 fPair.controller->normalizedParamToPlain(id, value)});
            }
        }
        return true;
    }

    // The host's changes on the controller reach the processor as a host
    // passes them on: in a block, here one of no frames (a VST3 host's
    // parameter flush), a program change first. The processor is then
    // deactivated, so the next activation starts from the new values, as
    // from restored ones, where a change in a playing block would glide.
    bool deliverPending(std::string& error, double sampleRate = 48000.0, uint32_t maxBlockSize = 256) {
        // With nothing pending, no activation happens.
        if (fPending.empty())
            return true;
        fInChanges.clear();
        // Every change goes at offset 0, in ascending id order, since fPending is a map.
        for (const auto& change : fPending)
            fInChanges.add(change.first, 0, change.second);
        fPending.clear();
        // Single samples give the processor valid buffer pointers, although the block has no
        // frames.
        float silence[2] = {0.0f, 0.0f};
        const float* in[2] = {&silence[0], &silence[1]};
        float discard[2] = {0.0f, 0.0f};
        float* out[2] = {&discard[0], &discard[1]};
        std::vector<ReportedValue> reported;
        // When called from saveState or loadState, the defaults of 48000 Hz and 256 frames set up
        // the processor for this one block.
        const bool delivered =
            beginProcessing(sampleRate, maxBlockSize, error) && process(in, out, 0, reported, error);
        // Runs even when a step failed, so the processor is not left active.
        stopProcessing();
        fInChanges.clear();
        return delivered;
    }

    bool componentState(std::vector<uint8_t>& bytes, std::string& error) {
        // The component writes its state into the stream, and bytes then takes the stream's
        // content.
        bytes.clear();
        MemoryStream stream(bytes);
        const tresult r = fPair.component->getState(&stream);
        if (r != kResultOk) {
            error = "the audio module failed to save its state (result " + std::to_string(r) + ")";
            return false;
        }
        bytes = stream.bytes();
        return true;
    }

    void readParameterInfos() {
        const int32 count = fPair.controller->getParameterCount();
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            // A parameter whose info fails is left out, so positions in fParams can differ from
            // the controller's indices; paramIndex searches by id for that reason.
            if (fPair.controller->getParameterInfo(i, info) == kResultOk)
                fParams.push_back(info);
        }
    }

    const ParameterInfo* findParam(ParamID id) const {
        const size_t index = paramIndex(id);
        return index < fParams.size() ? &fParams[index] : nullptr;
    }

    // fParams' position of a host id, or fParams.size().
    size_t paramIndex(ParamID id) const {
        // A linear search; a missing id gives fParams.size().
        size_t i = 0;
        while (i < fParams.size() && fParams[i].id != id)
            ++i;
        return i;
    }

    void close() {
        // The order is the view, processing, unit info, the pair, then the factories. Module exit
        // and unloading come last, once no object from the module is held.
        editorClose();
        stopProcessing();
        if (fUnitInfo != nullptr)
            fUnitInfo->release();
        fUnitInfo = nullptr;
        fPair.close();
        if (fFactory3 != nullptr)
            fFactory3->release();
        if (fFactory2 != nullptr)
            fFactory2->release();
        if (fFactory != nullptr)
            fFactory->release();
        fFactory = nullptr;
        fFactory2 = nullptr;
        fFactory3 = nullptr;
        // ModuleExit or ExitDll runs at most once, because fExit is cleared right after.
        if (fExit != nullptr)
            fExit();
        fExit = nullptr;
        // Unloading comes last, since the released objects' code lives in the module.
        fLibrary.close();
    }

    ModuleLibrary fLibrary;
    std::string fModulePath;
    // On Linux it is set only after ModuleEntry succeeded; on Windows it is set whenever ExitDll
    // exists.
    ExitFn fExit = nullptr;
    // Receives the view's resize requests; editorTakeResizeRequest reads them.
    PlugFrame fFrame;
    IPlugView* fView = nullptr;
    bool fAttached = false;
    IPluginFactory* fFactory = nullptr;
    IPluginFactory2* fFactory2 = nullptr;
    IPluginFactory3* fFactory3 = nullptr;
    PluginPair fPair;
    IUnitInfo* fUnitInfo = nullptr;
    bool fActive = false;
    bool fProcessing = false;
    // The controller's parameter infos, in its order; fReportSymbols runs parallel to it.
    std::vector<ParameterInfo> fParams;
    std::vector<std::string> fSymbols;
    std::vector<std::string> fReportSymbols;  // symbolOfId of each of fParams, for the block's reports
    // Host values set on the controller that the processor has not had yet.
    std::map<ParamID, ParamValue> fPending;
    // Changes for the processor, filled only by deliverPending; processBlock sends it empty.
    ParameterChanges fInChanges;
    // What the processor reports in a block; process reads it and clears it before each block.
    ParameterChanges fOutChanges;
};

}  // namespace

std::unique_ptr<HostedPlugin> openVst3Module(const std::string& path, std::string& error) {
    // A failed open returns null, and the destructor then releases whatever the partial open
    // acquired.
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin);
    if (!plugin->open(path, error))
        return nullptr;
    return plugin;
}

}  // namespace plughost
