// One plug-in instance of either module, made through the module's real
// entries (the drivers of tests/robustness) and driven as a host drives it,
// behind one small interface for the tests that both formats must pass
// alike: values are set, read and reported by parameter index in each
// parameter's own unit. Each adapter keeps its format's own rules where the
// formats differ by design (CLAP reads a typed text as the plain value it
// names, VST3 as a normalised value in [0, 1]; a VST3 controller holds
// values as doubles, the processing side and the saved state as floats).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ClapHostObjects.hpp"
#include "ModuleDrivers.hpp"
#include "QuorbelParameters.hpp"

namespace formats {

using DISTRHO::kParameterTable;

constexpr size_t kWhole = std::numeric_limits<size_t>::max();  // a stream moves what it is asked

// One output the plug-in reported during a block.
struct Report {
    uint32_t index;   // the parameter's
    double value;     // in its own unit
    uint32_t offset;  // the sample offset inside the block
};

inline double normalisedOf(uint32_t index, double plain) {
    const double min = kParameterTable[index].min, max = kParameterTable[index].max;
    const double n = (plain - min) / (max - min);
    return n < 0.0 ? 0.0 : n > 1.0 ? 1.0 : n;
}

class Clap {
public:
    static constexpr const char* kName = "CLAP";

    Clap() {
        EXPECT_TRUE(fInstance.ok());
        fIn.events.reserve(64);  // so that values set between blocks allocate nothing
    }

    void start(double sampleRate, uint32_t maxFrames) { ASSERT_TRUE(fInstance.start(sampleRate, maxFrames)); }

    // A value for the next block, as a parameter event at a sample offset.
    void set(uint32_t index, double value, uint32_t offset = 0) { fIn.add(index, value, offset); }

    // One stereo block with the values set since the last; whether it ran.
    bool process(float* const* inputs, float* const* outputs, uint32_t frames) {
        fOut.clear();
        const claphost::OneBusBlock block(const_cast<float**>(inputs), 2, const_cast<float**>(outputs), 2, frames,
                                          &fIn.list, &fOut.list);
        const bool ran = fInstance.plugin->process(fInstance.plugin, &block.process) == CLAP_PROCESS_CONTINUE;
        fIn.clear();
        return ran;
    }

    // What the last block reported.
    std::vector<Report> reports() const {
        std::vector<Report> reports;
        for (const clap_event_param_value_t& e : fOut.events)
            reports.push_back(Report{e.param_id, e.value, e.header.time});
        EXPECT_EQ(fOut.otherEvents, 0u);
        return reports;
    }

    double value(uint32_t index) {
        double v = -12345.0;
        EXPECT_TRUE(fInstance.params->get_value(fInstance.plugin, index, &v)) << index;
        return v;
    }
    // How far value() may be from the value the saved state holds: none.
    static double valueTolerance(uint32_t) { return 0.0; }

    std::vector<uint8_t> save(size_t chunk = kWhole) {
        claphost::MemoryStreams streams;
        streams.chunk = chunk;
        EXPECT_TRUE(fInstance.state->save(fInstance.plugin, &streams.out));
        return streams.bytes;
    }
    bool load(const std::vector<uint8_t>& bytes, size_t chunk = kWhole) {
        claphost::MemoryStreams streams(bytes);
        streams.chunk = chunk;
        return fInstance.state->load(fInstance.plugin, &streams.in);
    }
    // A restored state's numbers, read from a stream as the drivers script it.
    bool load(robust::ScriptedStream& stream) { return fInstance.load(stream); }

    // A text typed for a value: what the module reads, as the plain value.
    bool readText(uint32_t index, const char* text, double& reading) {
        return fInstance.params->text_to_value(fInstance.plugin, index, text, &reading);
    }
    static double readingOf(uint32_t, double plain) { return plain; }
    static constexpr double kReadingTolerance = 0.0;

    // The text the module shows for a value; CLAP hosts show the unit with it.
    bool showText(uint32_t index, double plain, std::string& shown) {
        char text[64];
        if (!fInstance.params->value_to_text(fInstance.plugin, index, plain, text, sizeof(text)))
            return false;
        shown = text;
        return true;
    }
    static std::string shownAs(const std::string& number, const char* unit) {
        return unit[0] != '\0' ? number + " " + unit : number;
    }

private:
    robust::ClapInstance fInstance;
    claphost::InputEvents fIn;
    claphost::OutputEvents fOut;
};

class Vst3 {
public:
    static constexpr const char* kName = "VST3";
    static constexpr vst3::ParamID kFirstId = 3;  // ids 0 to 2 are the kit's own

    Vst3() { EXPECT_TRUE(fInstance.ok()); }

    void start(double sampleRate, uint32_t maxFrames) {
        ASSERT_TRUE(fInstance.start(static_cast<vst3::int32>(maxFrames), sampleRate));
    }

    // A value for the next block, as a host sends it: to the controller, and
    // as a point of the block's changes at a sample offset.
    void set(uint32_t index, double value, uint32_t offset = 0) {
        const double n = normalisedOf(index, value);
        fInstance.controller->setParamNormalized(index + kFirstId, n);
        fInstance.inChanges.add(index + kFirstId, static_cast<vst3::int32>(offset), n);
    }

    // One stereo block with the values set since the last; whether it ran.
    // What the processor reports goes on to the controller, as hosts pass it.
    bool process(float* const* inputs, float* const* outputs, uint32_t frames) {
        fInstance.outChanges.clear();
        vst3::OneBusBlock block(const_cast<float**>(inputs), 2, const_cast<float**>(outputs), 2,
                                      static_cast<vst3::int32>(frames), &fInstance.inChanges,
                                      &fInstance.outChanges);
        const bool ran = fInstance.processor->process(block.data) == vst3::kResultOk;
        fInstance.inChanges.clear();
        forEachReport([this](vst3::ParamID id, vst3::int32, double n) {
            fInstance.controller->setParamNormalized(id, n);
        });
        return ran;
    }

    std::vector<Report> reports() {
        std::vector<Report> reports;
        forEachReport([&](vst3::ParamID id, vst3::int32 offset, double n) {
            EXPECT_GE(id, kFirstId);
            reports.push_back(Report{id - kFirstId, fInstance.controller->normalizedParamToPlain(id, n),
                                     static_cast<uint32_t>(offset)});
        });
        return reports;
    }

    double value(uint32_t index) {
        const vst3::ParamID id = index + kFirstId;
        return fInstance.controller->normalizedParamToPlain(id, fInstance.controller->getParamNormalized(id));
    }
    // The controller holds the double a host gave, where the state holds its
    // float: they may differ by a hair (well under 1e-7 of the range).
    static double valueTolerance(uint32_t index) {
        return 1e-7 * (kParameterTable[index].max - kParameterTable[index].min);
    }

    std::vector<uint8_t> save(size_t chunk = kWhole) {
        vst3::MemoryStream stream;
        stream.maxChunk = chunk == kWhole ? 0 : chunk;
        EXPECT_EQ(fInstance.component->getState(&stream), vst3::kResultOk);
        return stream.bytes();
    }
    // A host's restore: the same bytes to the component and the controller.
    bool load(const std::vector<uint8_t>& bytes, size_t chunk = kWhole) {
        vst3::MemoryStream toComponent(bytes), toController(bytes);
        toComponent.maxChunk = toController.maxChunk = chunk == kWhole ? 0 : chunk;
        const bool component = fInstance.component->setState(&toComponent) == vst3::kResultOk;
        const bool controller = fInstance.controller->setComponentState(&toController) == vst3::kResultOk;
        return component && controller;
    }
    bool load(robust::ScriptedStream& stream) {
        const bool component = fInstance.setState(stream) == vst3::kResultOk;
        stream.rewind();
        const bool controller = fInstance.setComponentState(stream) == vst3::kResultOk;
        return component && controller;
    }

    // A text typed for a value: what the controller reads, normalised. It
    // answers kResultOk or kResultFalse, nothing else.
    bool readText(uint32_t index, const char* text, double& reading) {
        vst3::String128 typed{};
        size_t i = 0;
        for (; text[i] != '\0' && i + 1 < 128; ++i)
            typed[i] = static_cast<char16_t>(text[i]);
        const vst3::tresult r = fInstance.controller->getParamValueByString(index + kFirstId, typed, reading);
        EXPECT_TRUE(r == vst3::kResultOk || r == vst3::kResultFalse) << r;
        return r == vst3::kResultOk;
    }
    static double readingOf(uint32_t index, double plain) { return normalisedOf(index, plain); }
    static constexpr double kReadingTolerance = 1e-12;

    // The text the controller shows for a value; VST3 hosts show the unit
    // from the parameter's information.
    bool showText(uint32_t index, double plain, std::string& shown) {
        vst3::String128 text{};
        if (fInstance.controller->getParamStringByValue(index + kFirstId, normalisedOf(index, plain), text) !=
            vst3::kResultOk)
            return false;
        shown.clear();
        for (const char16_t* c = text; *c != 0; ++c)
            shown += static_cast<char>(*c);
        return true;
    }
    static std::string shownAs(const std::string& number, const char*) { return number; }

private:
    template <typename Each>
    void forEachReport(Each&& each) {
        for (vst3::int32 q = 0; q < fInstance.outChanges.getParameterCount(); ++q) {
            vst3::IParamValueQueue* queue = fInstance.outChanges.getParameterData(q);
            for (vst3::int32 p = 0; p < queue->getPointCount(); ++p) {
                vst3::int32 offset = 0;
                vst3::ParamValue n = 0.0;
                if (queue->getPoint(p, offset, n) == vst3::kResultOk)
                    each(queue->getParameterId(), offset, n);
            }
        }
    }

    robust::Vst3Instance fInstance;
};

// The formats' names in the typed tests' names.
struct FormatName {
    template <typename Format>
    static std::string GetName(int) {
        return Format::kName;
    }
};

using Formats = ::testing::Types<Clap, Vst3>;

}  // namespace formats
