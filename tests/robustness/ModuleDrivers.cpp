/*
 * Loads the CLAP and VST3 module files once each, through function-local statics whose first use
 * does the loading and whose destruction at exit runs the modules' exit entries. It makes plug-in
 * instances from their factories and feeds them host streams that replay fuzz bytes in scripted
 * chunks. It also runs one stereo block and checks a saved state's layout. Any setup that fails
 * calls fail, which aborts, so a half-loaded module is never used.
 */
#include "ModuleDrivers.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ModuleLibrary.hpp"

using namespace vst3;

namespace robust {

// ---------------------------------------------------------------------------
// Streams

ScriptedStream ScriptedStream::fromFuzzInput(const uint8_t* data, size_t size) {
    // Under four bytes there is no header: the bytes are delivered whole with the default script
    // (chunkSeed 0, so full reads, ending at the end).
    ScriptedStream s;
    if (size < 4) {
        s.bytes.assign(data, data + size);
        return s;
    }
    static const uint32_t kMaxChunks[8] = {1, 2, 3, 7, 16, 64, 200, 511};
    // Example: delivery 0x85 gives seed 5, maxChunk kMaxChunks[5] = 64 and overReports on; a
    // delivery whose low seven bits are 0 leaves chunkSeed 0 and so full reads.
    const uint8_t delivery = data[0], ending = data[1], where = data[2];
    s.options = data[3];
    s.bytes.assign(data + 4, data + size);
    s.chunkSeed = delivery & 0x7F;
    s.maxChunk = kMaxChunks[delivery & 7];
    s.overReports = (delivery & 0x80) != 0;
    s.ending = static_cast<Ending>(ending % 3);
    // Scales where from 0..255 onto the payload, so endAt never passes its size: 100 bytes with
    // where 51 gives 20.
    s.endAt = s.bytes.size() * where / 255;
    return s;
}

int64_t ScriptedStream::read(void* buffer, uint64_t max) {
    // Seeds lazily on the first read from the start, so after rewind the same seed gives the same
    // chunk sizes again.
    if (fPosition == 0 && fRandom == 0)
        fRandom = chunkSeed * 2654435761u + 1;
    // Error and EarlyEnd both stop at endAt; only AtTheEnd uses every byte.
    const size_t limit = ending == Ending::AtTheEnd ? bytes.size() : endAt;
    // Once past the limit, every later read repeats the same answer: -1 for Error, 0 otherwise.
    if (fPosition >= limit)
        return ending == Ending::Error ? -1 : 0;
    size_t n = limit - fPosition;
    if (n > max)
        n = static_cast<size_t>(max);
    if (chunkSeed != 0) {
        // A xorshift step, then a size from 1 to maxChunk: with maxChunk 7 and fRandom % 7 == 3,
        // at most 4 bytes go out.
        fRandom ^= fRandom << 13;
        fRandom ^= fRandom >> 17;
        fRandom ^= fRandom << 5;
        const size_t drawn = 1 + fRandom % maxChunk;
        if (n > drawn)
            n = drawn;
    }
    std::memcpy(buffer, bytes.data() + fPosition, n);
    fPosition += n;
    // Claiming more than was asked only where the whole request was filled,
    // so that nothing unwritten is ever passed on as read.
    if (overReports && n == max)
        return static_cast<int64_t>(n) + 1000;
    return static_cast<int64_t>(n);
}

// Resetting fRandom as well as the position makes the next read reseed, so a second consumer sees
// the same reads as the first.
void ScriptedStream::rewind() {
    fPosition = 0;
    fRandom = 0;
}

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

// The scripted stream as an IBStream: an error is the host's own error
// result, an early end a read of no bytes.
class ScriptedIBStream final : public HostObject<IBStream> {
public:
    explicit ScriptedIBStream(ScriptedStream& script) : HostObject(IBStream_iid), fScript(script) {}
    // A request of zero or fewer bytes never reaches the script and reports the end. An
    // over-reported count passes through the int32 cast unchanged.
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        const int64_t n = numBytes > 0 ? fScript.read(buffer, static_cast<uint64_t>(numBytes)) : 0;
        if (numBytesRead != nullptr)
            *numBytesRead = n > 0 ? static_cast<int32>(n) : 0;
        if (n < 0)
            return kInternalError;
        // Bytes give kResultOk, the end kResultFalse, an error kInternalError with zero bytes
        // read.
        return n > 0 ? kResultOk : kResultFalse;
    }
    // Only reading is supported; tell still writes 0 so a caller that ignores the result reads a
    // defined position.
    tresult PLUGIN_API write(void*, int32, int32*) override { return kNotImplemented; }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64* pos) override {
        if (pos != nullptr)
            *pos = 0;
        return kNotImplemented;
    }

private:
    // A reference, so the script's position moves with each read and the script must outlive this
    // wrapper.
    ScriptedStream& fScript;
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// ---------------------------------------------------------------------------
// Modules, loaded once per program

struct ClapModule {
    plughost::ModuleLibrary library;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    // entry->init gets the module path; a missing entry or a refused init aborts before
    // get_factory is called.
    ClapModule() {
        std::string error;
        if (!library.open(QR_CLAP_MODULE, error))
            fail("cannot load the CLAP module", error);
        entry = static_cast<const clap_plugin_entry_t*>(library.symbol("clap_entry"));
        if (entry == nullptr || !entry->init(QR_CLAP_MODULE))
            fail("clap_entry refused", QR_CLAP_MODULE);
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(kitclap::kPluginFactoryId));
        if (factory == nullptr)
            fail("no CLAP plug-in factory");
    }
    // Only reached after a full construction, because every failure in the constructor aborts.
    ~ClapModule() { entry->deinit(); }

    // The static is built on the first call, so the module loads only when a test first needs it.
    static ClapModule& get() {
        static ClapModule module;
        return module;
    }
};

struct Vst3Module {
    plughost::ModuleLibrary library;
    bool (*exit)() = nullptr;
    IPluginFactory* factory = nullptr;

    Vst3Module() {
        std::string error;
        if (!library.open(QR_VST3_MODULE, error))
            fail("cannot load the VST3 module", error);
#if defined(_WIN32)
        auto* enter = reinterpret_cast<bool (*)()>(library.symbol("InitDll"));
        exit = reinterpret_cast<bool (*)()>(library.symbol("ExitDll"));
        const bool entered = enter != nullptr && enter();
#else
        auto* enter = reinterpret_cast<bool (*)(void*)>(library.symbol("ModuleEntry"));
        exit = reinterpret_cast<bool (*)()>(library.symbol("ModuleExit"));
        const bool entered = enter != nullptr && enter(nullptr);
#endif
        auto* getFactory = reinterpret_cast<IPluginFactory* (*)()>(library.symbol("GetPluginFactory"));
        // The factory is fetched only when the entry call succeeded and both other symbols exist;
        // the assignment sits inside the condition.
        if (!entered || exit == nullptr || getFactory == nullptr || (factory = getFactory()) == nullptr)
            fail("the VST3 module's entries refused", QR_VST3_MODULE);
    }
    // Releases the factory before the module's exit entry runs.
    ~Vst3Module() {
        factory->release();
        exit();
    }

    static Vst3Module& get() {
        static Vst3Module module;
        return module;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Instances

StereoBlock::StereoBlock() {
    for (uint32_t i = 0; i < kFrames; ++i) {
        // A fixed, finite signal within ±0.7, so a non-finite output comes from the plug-in. The
        // outputs start at zero.
        inL[i] = 0.7f * std::sin(0.05f * static_cast<float>(i));
        inR[i] = 0.4f * std::cos(0.013f * static_cast<float>(i));
        outL[i] = outR[i] = 0.0f;
    }
}

void StereoBlock::inputPointers(float** pointers, bool inPlace) {
    if (inPlace) {
        // In place, the input is copied into the output buffers first, so the plug-in reads and
        // writes the same memory.
        std::memcpy(outL, inL, sizeof(inL));
        std::memcpy(outR, inR, sizeof(inR));
    }
    pointers[0] = inPlace ? outL : inL;
    pointers[1] = inPlace ? outR : inR;
}

bool StereoBlock::outputIsFinite() const {
    // Stops at the first NaN or infinity in either channel.
    for (uint32_t i = 0; i < kFrames; ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
            return false;
    return true;
}

ClapInstance::ClapInstance() {
    const clap_plugin_factory_t* factory = ClapModule::get().factory;
    plugin = factory->create_plugin(factory, &host.host, "audio.quorbel.rumbelo");
    // On a failed create or init, plugin stays null and ok() reports false; the extensions may
    // also be null, which ok() checks too.
    if (plugin == nullptr)
        return;
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        plugin = nullptr;
        return;
    }
    params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, kitclap::kExtParams));
    state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, kitclap::kExtState));
}

ClapInstance::~ClapInstance() {
    if (plugin != nullptr)
        plugin->destroy(plugin);
}

// Expects ok() to be true: state is used without a check.
bool ClapInstance::load(ScriptedStream& stream) {
    const clap_istream_t in = claphost::istreamOf(stream);
    return state->load(plugin, &in);
}

bool ClapInstance::save(std::vector<uint8_t>& bytes) {
    claphost::MemoryStreams streams;
    const bool saved = state->save(plugin, &streams.out);
    // The bytes are moved out even when save fails, so callers see whatever was written.
    bytes = std::move(streams.bytes);
    return saved;
}

bool ClapInstance::start(double sampleRate, uint32_t maxFrames) {
    // start_processing runs only after a successful activate, with frame counts from 1 to
    // maxFrames.
    return plugin->activate(plugin, sampleRate, 1, maxFrames) && plugin->start_processing(plugin);
}

clap_process_status ClapInstance::process(StereoBlock& block, bool inPlace) {
    float* ins[2];
    block.inputPointers(ins, inPlace);
    float* outs[2] = {block.outL, block.outR};
    // No event lists are passed, so the block runs with no parameter events.
    const claphost::OneBusBlock stereo(ins, 2, outs, 2, StereoBlock::kFrames, nullptr, nullptr);
    return plugin->process(plugin, &stereo.process);
}

Vst3Instance::Vst3Instance() {
    std::string error;
    // The error text is dropped; only success is kept, for ok().
    fOpen = open(Vst3Module::get().factory, error);
}

tresult Vst3Instance::setState(ScriptedStream& stream) {
    // The wrapper lives only for this call. Reads advance the shared script, so callers rewind
    // between setState and setComponentState.
    ScriptedIBStream s(stream);
    return component->setState(&s);
}

tresult Vst3Instance::setComponentState(ScriptedStream& stream) {
    ScriptedIBStream s(stream);
    return controller->setComponentState(&s);
}

tresult Vst3Instance::getState(std::vector<uint8_t>& bytes) {
    MemoryStream s;
    const tresult r = component->getState(&s);
    // The bytes are copied even when getState fails.
    bytes = s.bytes();
    return r;
}

bool Vst3Instance::start(int32 maxBlock, double sampleRate) {
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    // Stops at the first step that does not return kResultOk, so later steps never run on a
    // refused setup.
    return processor->setupProcessing(setup) == kResultOk && component->setActive(1) == kResultOk &&
           processor->setProcessing(1) == kResultOk;
}

tresult Vst3Instance::process(StereoBlock& block, bool inPlace) {
    float* ins[2];
    block.inputPointers(ins, inPlace);
    float* outs[2] = {block.outL, block.outR};
    OneBusBlock stereo(ins, 2, outs, 2, static_cast<int32>(StereoBlock::kFrames), &inChanges, &outChanges);
    // outChanges is emptied before the block so it holds only this block's output; inChanges is
    // emptied after it.
    outChanges.clear();
    const tresult r = processor->process(stereo.data);
    inChanges.clear();
    return r;
}

// ---------------------------------------------------------------------------
// Checks

const char* const kInputSymbols[10] = {"input", "improve",   "low", "punch",  "clean",
                                       "definition", "character", "mix", "output", "bypass"};

bool isWellFormedState(const std::vector<uint8_t>& bytes, std::string& why) {
    // Each index's allowed range lines up with kInputSymbols, e.g. index 8 ("output") runs from
    // -24 to 6.
    static const float kMin[10] = {-18, 0, 0, 0, 0, 0, 0, 0, -24, 0};
    static const float kMax[10] = {18, 100, 100, 100, 100, 100, 100, 100, 6, 1};
    std::vector<std::string> strings;
    size_t start = 0;
    // Splits on NUL bytes, stopping at 24 strings; start then points just after the 24th NUL.
    for (size_t i = 0; i < bytes.size() && strings.size() < 24; ++i) {
        if (bytes[i] == 0) {
            strings.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
            start = i + 1;
        }
    }
    // Exactly two bytes, 0xFE then 0, must follow the last string, so fewer strings, extra bytes
    // or a missing terminator all fail here.
    if (strings.size() != 24 || bytes.size() != start + 2 || bytes[start] != 0xFE || bytes[start + 1] != 0) {
        why = "not 24 strings followed by the terminator";
        return false;
    }
    // The layout is: 0 program marker, 1 program number, 2 begin marker, 3 to 22 symbol/value
    // pairs, 23 end marker.
    if (strings[0] != "__dpf_program__" || strings[2] != "__dpf_parameters_begin__" ||
        strings[23] != "__dpf_parameters_end__") {
        why = "markers out of place";
        return false;
    }
    // The program must be one or more decimal digits.
    if (strings[1].empty() || strings[1].find_first_not_of("0123456789") != std::string::npos) {
        why = "program '" + strings[1] + "'";
        return false;
    }
    for (size_t k = 0; k < 10; ++k) {
        const std::string& symbol = strings[3 + 2 * k];
        const std::string& text = strings[4 + 2 * k];
        char* end = nullptr;
        // The text must parse in full: *end must be the terminator, so "5x" is refused as well as
        // "".
        const double value = std::strtod(text.c_str(), &end);
        if (symbol != kInputSymbols[k] || text.empty() || *end != '\0' || !std::isfinite(value) ||
            value < kMin[k] || value > kMax[k]) {
            why = "pair '" + symbol + "' = '" + text + "'";
            return false;
        }
    }
    return true;
}

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "robustness check failed: %s %s\n", what, detail.c_str());
    // Flushed before abort so the message is out before the program stops.
    std::fflush(stderr);
    std::abort();
}

// The first call to either function loads that module.
void* clapModuleHandle() { return ClapModule::get().library.handle(); }
void* vst3ModuleHandle() { return Vst3Module::get().library.handle(); }

}  // namespace robust
