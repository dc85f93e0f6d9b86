// What plughost needs of a loaded module, whatever its format. Each format's
// loader drives the module only through its real exported entry points.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace plughost {

// One output parameter value the plug-in reported during a block.
struct ReportedValue {
    uint32_t frame;        // sample offset inside the block
    std::string symbol;    // the parameter's symbol (or, where a format has none, its name)
    double plainValue;     // in the parameter's own unit
};

class HostedPlugin {
public:
    virtual ~HostedPlugin() = default;

    // "clap" or "vst3".
    virtual const char* formatName() const = 0;

    // The module's information, parameters, ports (and programs) as one JSON document.
    virtual void writeInfoJson(std::ostream& out) = 0;

    // Sets an input parameter by symbol to a plain value, before processing
    // starts. False with a message when there is no such parameter.
    virtual bool setParameter(const std::string& symbol, double plainValue, std::string& error) = 0;

    // The plug-in's saved state through the format's own state calls.
    virtual bool saveState(std::vector<uint8_t>& bytes, std::string& error) = 0;
    virtual bool loadState(const std::vector<uint8_t>& bytes, std::string& error) = 0;

    // The input parameters' current values, one "symbol = value" per line.
    virtual void writeParameterValues(std::ostream& out) = 0;

    // Activation and blocks of stereo audio (two channels each side).
    virtual bool startProcessing(double sampleRate, uint32_t maxBlockSize, std::string& error) = 0;
    virtual bool processBlock(const float* const* inputs, float* const* outputs, uint32_t frames,
                              std::vector<ReportedValue>& reported, std::string& error) = 0;
    virtual void stopProcessing() = 0;
};

std::unique_ptr<HostedPlugin> openClapModule(const std::string& path, std::string& error);
std::unique_ptr<HostedPlugin> openVst3Module(const std::string& path, std::string& error);

}  // namespace plughost
