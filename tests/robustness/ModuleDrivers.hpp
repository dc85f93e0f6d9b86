// The built modules at their exported entries, for the fuzz targets and the
// host-abuse test: each module file is loaded once per program, instances
// are made as a host makes them, and streams misbehave on request. Nothing
// here judges results; the callers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ClapAbi.hpp"
#include "ClapHostObjects.hpp"
#include "Vst3Abi.hpp"
#include "Vst3HostObjects.hpp"
#include "Vst3PluginPair.hpp"

namespace robust {

// A host stream over bytes with a chosen way of delivering them: reads of
// varied sizes, and an error or an early end once some bytes went by.
struct ScriptedStream {
    enum class Ending : uint8_t { AtTheEnd, Error, EarlyEnd };

    std::vector<uint8_t> bytes;
    uint32_t chunkSeed = 0;  // 0: every read delivers what it asks; else sizes drawn from this seed
    uint32_t maxChunk = 1;   // the largest drawn size
    Ending ending = Ending::AtTheEnd;
    size_t endAt = 0;        // bytes delivered before an error or early end
    bool overReports = false;  // a read claims more bytes than it was asked for
    uint8_t options = 0;       // what else a fuzz input chose, for its target

    // Makes a script of a fuzz input: four bytes that choose the delivery and
    // the ending, then the stream's bytes.
    static ScriptedStream fromFuzzInput(const uint8_t* data, size_t size);

    // One read: > 0 bytes delivered, 0 the end, < 0 an error.
    int64_t read(void* buffer, uint64_t max);
    void rewind();

private:
    size_t fPosition = 0;
    uint32_t fRandom = 0;
};

// One stereo block: a fixed signal in, room for what comes out.
struct StereoBlock {
    static constexpr uint32_t kFrames = 64;
    float inL[kFrames], inR[kFrames], outL[kFrames], outR[kFrames];

    StereoBlock();
    bool outputIsFinite() const;
    // The channel pointers a block reads: the inputs, or in place the
    // outputs with the input copied into them.
    void inputPointers(float** pointers, bool inPlace);
};

// A plug-in instance of the CLAP module, made and initialised through
// clap_entry; destroyed with the object.
class ClapInstance {
public:
    ClapInstance();
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    bool ok() const { return plugin != nullptr && params != nullptr && state != nullptr; }
    bool load(ScriptedStream& stream);
    bool save(std::vector<uint8_t>& bytes);
    // Activates and starts processing; one block with no events, in place
    // (the input copied to the output buffers, which the plug-in reads) or not.
    bool start(double sampleRate, uint32_t maxFrames);
    clap_process_status process(StereoBlock& block, bool inPlace = false);

    claphost::Host host{"robustness"};
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

// One instance of the VST3 module as a host makes it: component and
// controller from the factory, initialised and connected, the component's
// state handed to the controller; released with the object.
class Vst3Instance : public vst3::PluginPair {
public:
    Vst3Instance();

    bool ok() const { return fOpen; }
    vst3::tresult setState(ScriptedStream& stream);
    vst3::tresult setComponentState(ScriptedStream& stream);
    vst3::tresult getState(std::vector<uint8_t>& bytes);
    // Sets up, activates and starts processing; one block with no changes,
    // in place or not.
    bool start(vst3::int32 maxBlock, double sampleRate);
    vst3::tresult process(StereoBlock& block, bool inPlace = false);

    vst3::ParameterChanges inChanges, outChanges;

private:
    bool fOpen = false;
};

// The ten input parameters' symbols in index order, as a saved state holds them.
extern const char* const kInputSymbols[10];

// Whether bytes are a state as the writer makes it: the program entry, the
// ten inputs by symbol in order with finite values, the closing marker, the
// terminator and nothing after it. The reason goes to `why` when not.
bool isWellFormedState(const std::vector<uint8_t>& bytes, std::string& why);

// The loaded modules' platform handles (each module is loaded on first use).
void* clapModuleHandle();
void* vst3ModuleHandle();

// Reports a broken expectation and ends the program, so that a fuzzer sees
// it as a crash.
[[noreturn]] void fail(const char* what, const std::string& detail = "");

}  // namespace robust
