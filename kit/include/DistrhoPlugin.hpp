// The kit's plug-in API: the base class a processing object derives from,
// and the records through which it describes its ports and parameters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DistrhoPluginInfo.h"

#ifndef DISTRHO_PLUGIN_NUM_INPUTS
#error "DistrhoPluginInfo.h must define DISTRHO_PLUGIN_NUM_INPUTS"
#endif
#ifndef DISTRHO_PLUGIN_NUM_OUTPUTS
#error "DistrhoPluginInfo.h must define DISTRHO_PLUGIN_NUM_OUTPUTS"
#endif

// Packs a four-character code, first character in the most significant byte.
#define d_cconst(a, b, c, d)                                               \
    ((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |              \
     (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |              \
     (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |               \
     (static_cast<uint32_t>(static_cast<uint8_t>(d))))

// Packs a version as major * 65536 + minor * 256 + micro.
#define d_version(major, minor, micro) \
    ((static_cast<uint32_t>(major) << 16) | (static_cast<uint32_t>(minor) << 8) | static_cast<uint32_t>(micro))

#define START_NAMESPACE_DISTRHO namespace DISTRHO {
#define END_NAMESPACE_DISTRHO }

namespace DISTRHO {

using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using int32 = int32_t;
using int64 = int64_t;
using uint64 = uint64_t;

// ---------------------------------------------------------------------------
// String: a small owned, NUL-terminated text. Never null: empty is "".

class String {
public:
    String() noexcept;
    String(const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const char* text);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    const char* buffer() const noexcept { return fBuffer; }
    operator const char*() const noexcept { return fBuffer; }
    size_t length() const noexcept { return fLength; }
    bool isEmpty() const noexcept { return fLength == 0; }
    bool isNotEmpty() const noexcept { return fLength != 0; }

    bool operator==(const char* text) const noexcept;
    bool operator!=(const char* text) const noexcept { return !(*this == text); }
    bool operator==(const String& other) const noexcept { return *this == other.fBuffer; }
    bool operator!=(const String& other) const noexcept { return !(*this == other.fBuffer); }

private:
    void assign(const char* text, size_t length);

    char* fBuffer;
    size_t fLength;
};

// ---------------------------------------------------------------------------
// Audio ports

static constexpr uint32 kAudioPortIsCV = 0x1;
static constexpr uint32 kAudioPortIsSidechain = 0x2;

static constexpr uint32 kPortGroupNone = UINT32_MAX;
static constexpr uint32 kPortGroupMono = UINT32_MAX - 1;
static constexpr uint32 kPortGroupStereo = UINT32_MAX - 2;  // 0xFFFFFFFD

struct AudioPort {
    uint32 hints = 0;
    String name;
    String symbol;
    uint32 groupId = kPortGroupNone;
};

struct PortGroup {
    String name;
    String symbol;
};

// ---------------------------------------------------------------------------
// Parameters

static constexpr uint32 kParameterIsAutomatable = 0x01;
static constexpr uint32 kParameterIsBoolean = 0x02;
static constexpr uint32 kParameterIsInteger = 0x04;
static constexpr uint32 kParameterIsLogarithmic = 0x08;
static constexpr uint32 kParameterIsOutput = 0x10;
static constexpr uint32 kParameterIsTrigger = 0x20 | kParameterIsBoolean;

enum ParameterDesignation {
    kParameterDesignationNull = 0,
    kParameterDesignationBypass = 1,
};

struct ParameterRanges {
    float def = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
};

struct Parameter {
    uint32 hints = 0;
    String name;
    String shortName;
    String symbol;
    String unit;
    String description;
    ParameterRanges ranges;
    ParameterDesignation designation = kParameterDesignationNull;
    uint8 midiCC = 0;
    uint32 groupId = kPortGroupNone;
};

class PluginInstance;  // the kit's side of a plug-in object (kit/core)

// ---------------------------------------------------------------------------
// Plugin: the base class of a processing object. The kit makes objects only
// through createPlugin and drives them through these virtual operations.

class Plugin {
public:
    Plugin(uint32 parameterCount, uint32 programCount, uint32 stateCount);
    virtual ~Plugin();

    // The kit's current sample rate and largest block size.
    double getSampleRate() const noexcept;
    uint32 getBufferSize() const noexcept;

protected:
    // Information. getName and getUniqueId default to the values of the
    // plug-in information header.
    virtual const char* getName() const;
    virtual const char* getLabel() const = 0;
    virtual const char* getDescription() const { return ""; }
    virtual const char* getMaker() const = 0;
    virtual const char* getHomePage() const { return ""; }
    virtual const char* getLicense() const = 0;
    virtual uint32 getVersion() const = 0;
    virtual int64 getUniqueId() const;

    // Initialisation, called right after createPlugin.
    virtual void initAudioPort(bool input, uint32 index, AudioPort& port);
    virtual void initParameter(uint32 index, Parameter& parameter) = 0;
    virtual void initPortGroup(uint32 groupId, PortGroup& portGroup);
    virtual void initProgramName(uint32 index, String& programName);

    // Values and programs.
    virtual float getParameterValue(uint32 index) const = 0;
    virtual void setParameterValue(uint32 index, float value) = 0;
    virtual void loadProgram(uint32 index);

    // Processing.
    virtual void activate() {}
    virtual void deactivate() {}
    virtual void run(const float** inputs, float** outputs, uint32 frames) = 0;
    virtual void bufferSizeChanged(uint32 newBufferSize);
    virtual void sampleRateChanged(double newSampleRate);
    virtual void ioChanged(uint16 numInputs, uint16 numOutputs);

private:
    friend class PluginInstance;

    // Counts given to the constructor, and the host's rate and block size as
    // the kit last stored them (44100 Hz and 512 frames until a host gives
    // its own).
    struct KitData {
        uint32 parameterCount;
        uint32 programCount;
        uint32 stateCount;
        double sampleRate;
        uint32 bufferSize;
    } fKitData;

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
};

// Defined by the plug-in: makes a new processing object on the heap.
Plugin* createPlugin();

}  // namespace DISTRHO

#ifndef DONT_SET_USING_DISTRHO_NAMESPACE
using namespace DISTRHO;
#endif
