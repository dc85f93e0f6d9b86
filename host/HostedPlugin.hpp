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
    std::string symbol;    // the parameter's symbol, the same in both formats (see parameterSymbols)
    double plainValue;     // in the parameter's own unit
};

// What setParameterText made of a SYMBOL=VALUE.
enum class TextSetting {
    Applied,          // the module read the text and holds the value
    NoSuchParameter,  // no input parameter has that symbol
    Refused,          // the module's text-to-value refused the text
};

// A gesture or value from the plug-in's editor as it reached the host.
struct EditorEdit {
    enum Kind { Begin, Value, End } kind;
    std::string symbol;
    double plainValue;  // Value only, in the parameter's own unit
};

class HostedPlugin {
public:
    virtual ~HostedPlugin() = default;

    // "clap" or "vst3".
    virtual const char* formatName() const = 0;

    // Whether the host also tells (on stderr) what the plug-in asked of it.
    void setVerbose(bool verbose) { fVerbose = verbose; }

    // The module's information, parameters (each with the symbol that
    // setParameterText takes), ports (and programs) as one JSON document.
    virtual void writeInfoJson(std::ostream& out) = 0;

    // Sets an input parameter by symbol from a value text, before processing
    // starts. The module reads the text itself, as when a user types a value
    // into a host (CLAP text_to_value; VST3 the controller's
    // getParamValueByString), so host and module cannot disagree on what a
    // text means; the value is then set exactly, alike in both formats.
    virtual TextSetting setParameterText(const std::string& symbol, const std::string& text, std::string& error) = 0;

    // An input parameter's range, in its own unit, as the module publishes it.
    virtual bool parameterRange(const std::string& symbol, double& min, double& max) = 0;

    // Loads factory program `program` (counted from 0) before processing
    // starts, by the format's own route: CLAP restores a state whose program
    // entry is the program (it has no other); VST3 sets the program
    // parameter on the controller and passes the same value to the
    // processor, as a host's program change.
    virtual bool selectProgram(uint32_t program, std::string& error) = 0;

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

    // The input parameters' symbols in index order, and the value the host
    // reads for one (CLAP get_value, VST3 the controller's). Both formats
    // take the input parameters' symbols from the keys of the module's own
    // saved state, which names every input parameter by symbol in index
    // order.
    virtual std::vector<std::string> inputParameterSymbols() const = 0;
    virtual bool parameterValue(const std::string& symbol, double& plainValue) = 0;

    // The editor, driven as a host drives it on Windows. Create asks for an
    // embedded win32 editor, gives it the host's content scale (hostScale >
    // 0; none otherwise) and asks for its size, before any window exists.
    virtual bool editorCreate(double hostScale, uint32_t& width, uint32_t& height, std::string& error) = 0;
    // Embeds the editor into the host's window (an HWND) and shows it.
    virtual bool editorAttach(void* parent, std::string& error) = 0;
    virtual bool editorSize(uint32_t& width, uint32_t& height) = 0;
    // The negotiation when the user drags the host's window: the size the
    // editor would take for a requested one, then the size imposed.
    virtual bool editorAdjustSize(uint32_t& width, uint32_t& height) = 0;
    virtual bool editorSetSize(uint32_t width, uint32_t height) = 0;
    // A new content scale while the editor is open (a window moved to
    // another display).
    virtual bool editorSetScale(double scale) = 0;
    // The size the plug-in asked the host's window to take, if it did since
    // the last call; the host has accepted it.
    virtual bool editorTakeResizeRequest(uint32_t& width, uint32_t& height) = 0;
    // The editor's gestures and values that reached the host since the last call.
    virtual void editorTakeEdits(std::vector<EditorEdit>& edits) = 0;
    virtual void editorClose() = 0;

protected:
    bool fVerbose = false;
};

std::unique_ptr<HostedPlugin> openClapModule(const std::string& path, std::string& error);
std::unique_ptr<HostedPlugin> openVst3Module(const std::string& path, std::string& error);

}  // namespace plughost
