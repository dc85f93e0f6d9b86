// The base class's own behaviour: the kit defaults of the virtual operations.
#include "DistrhoPlugin.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DISTRHO {

// ---------------------------------------------------------------------------
// String

static char kEmptyText[1] = {'\0'};

// Empty strings share the static one-byte kEmptyText instead of allocating. Every path that frees
// compares fBuffer against it first, so that buffer never reaches free.
String::String() noexcept : fBuffer(kEmptyText), fLength(0) {}

// Delegating first makes fBuffer valid before assign frees it. A null text becomes "".
String::String(const char* text) : String() { *this = text; }

String::String(const String& other) : String() { assign(other.fBuffer, other.fLength); }

String::String(String&& other) noexcept : fBuffer(other.fBuffer), fLength(other.fLength) {
    // The source is left as the shared empty text, so its destructor frees nothing and it stays
    // usable.
    other.fBuffer = kEmptyText;
    other.fLength = 0;
}

String::~String() {
    if (fBuffer != kEmptyText)
        std::free(fBuffer);
}

String& String::operator=(const char* text) {
    if (text == nullptr)
        text = "";
    assign(text, std::strlen(text));
    return *this;
}

String& String::operator=(const String& other) {
    // assign copies before freeing, so a self-assignment would be correct even without this test;
    // the test only skips the work.
    if (this != &other)
        assign(other.fBuffer, other.fLength);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    // Without this test a self-move would free the buffer and then keep pointing at it.
    if (this != &other) {
        if (fBuffer != kEmptyText)
            std::free(fBuffer);
        fBuffer = other.fBuffer;
        fLength = other.fLength;
        other.fBuffer = kEmptyText;
        other.fLength = 0;
    }
    return *this;
}

bool String::operator==(const char* text) const noexcept {
    // A null text compares as "", so an empty String equals nullptr.
    return std::strcmp(fBuffer, text != nullptr ? text : "") == 0;
}

void String::assign(const char* text, size_t length) {
    // Length 0 releases any heap buffer back to the shared empty text without allocating.
    if (length == 0) {
        if (fBuffer != kEmptyText)
            std::free(fBuffer);
        fBuffer = kEmptyText;
        fLength = 0;
        return;
    }
    // Copy first: text may point into our own buffer.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    // On failure it throws before anything is freed, so the old content survives.
    if (copy == nullptr)
        throw std::bad_alloc();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    if (fBuffer != kEmptyText)
        std::free(fBuffer);
    fBuffer = copy;
    fLength = length;
}

// ---------------------------------------------------------------------------
// Plugin

Plugin::Plugin(uint32 parameterCount, uint32 programCount, uint32 stateCount)
    : fKitData{parameterCount, programCount, stateCount, 44100.0, 512} {}

Plugin::~Plugin() = default;

double Plugin::getSampleRate() const noexcept { return fKitData.sampleRate; }

uint32 Plugin::getBufferSize() const noexcept { return fKitData.bufferSize; }

const char* Plugin::getName() const { return DISTRHO_PLUGIN_NAME; }

int64 Plugin::getUniqueId() const { return static_cast<int64>(DISTRHO_PLUGIN_UNIQUE_ID); }

void Plugin::initAudioPort(bool input, uint32 index, AudioPort& port) {
    char name[32];
    char symbol[32];
    const char* kind = (port.hints & kAudioPortIsCV) != 0 ? "CV" : "Audio";
    const char* kindSymbol = (port.hints & kAudioPortIsCV) != 0 ? "cv" : "audio";
    // Ports are numbered from 1 in names and symbols: input index 0 without kAudioPortIsCV gives
    // "Audio Input 1" and "audio_in_1", and a CV output at index 2 gives "CV Output 3" and
    // "cv_out_3".
    std::snprintf(name, sizeof(name), "%s %s %u", kind, input ? "Input" : "Output", index + 1);
    std::snprintf(symbol, sizeof(symbol), "%s_%s_%u", kindSymbol, input ? "in" : "out", index + 1);
    port.name = name;
    port.symbol = symbol;
}

void Plugin::initPortGroup(uint32 groupId, PortGroup& portGroup) {
    // The predefined groups are named by the kit itself; others stay empty.
    if (groupId == kPortGroupStereo) {
        portGroup.name = "Stereo";
        portGroup.symbol = "dpf_stereo";
    } else if (groupId == kPortGroupMono) {
        portGroup.name = "Mono";
        portGroup.symbol = "dpf_mono";
    }
}

// The default names every program with the empty text.
void Plugin::initProgramName(uint32, String& programName) { programName = ""; }

// These hooks do nothing by default.
void Plugin::loadProgram(uint32) {}

void Plugin::bufferSizeChanged(uint32) {}

void Plugin::sampleRateChanged(double) {}

void Plugin::ioChanged(uint16, uint16) {}

}  // namespace DISTRHO
