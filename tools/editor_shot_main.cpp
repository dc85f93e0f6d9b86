// editor-shot: renders the editor offscreen and writes a PNG.
// `editor-shot --help` lists the options (helpText below).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "EditorShot.hpp"
#include "ProductTable.hpp"
#include "QuorbelParameters.hpp"
#include "Utf8Path.hpp"

namespace {

// These match the exit status in helpText.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Height has the same range, so the help describes both with the width rule.
const cmdline::NumberRule kWidthRule{"--width", 1.0, 16384.0, true, "pixels"};
const cmdline::NumberRule kHeightRule{"--height", 1.0, 16384.0, true, "pixels"};
const cmdline::NumberRule kScaleRule{"--scale", 0.5, 16.0, false, ""};
// Counted from 1, so the top is the preset count; run subtracts 1.
const cmdline::NumberRule kProgramRule{"--program", 1.0, static_cast<double>(DISTRHO::kPresetCount), true, ""};

// The ranges shown come from the rules, so the help follows any change to them.
std::string helpText()
{
    std::string text =
        "editor-shot: draws the Quorbel Rumbelo editor offscreen, as a module opens it, and writes\n"
        "the frame as a PNG.\n"
        "\n"
        "usage:\n"
        "  editor-shot [--width W --height H] [--scale S] [--program N] [--set SYMBOL=VALUE]...\n"
        "              [--hover PARAM] --out FILE.png\n"
        "  editor-shot help | --help | -h\n"
        "\n"
        "options:\n"
        "  --width W           the editor's size, with --height; each of them\n"
        "  --height H          " + cmdline::describeRule(kWidthRule) + "; default: the editor's own size\n"
        "  --scale S           the host's content scale, " + cmdline::describeRule(kScaleRule) + "; default 1\n"
        "  --program N         shows factory program N (below), " + cmdline::describeRule(kProgramRule) + "\n"
        "  --set SYMBOL=VALUE  a parameter's value as the host reports it (symbol or index 0 to 13, below;\n"
        "                      meters too), a number with a point as the decimal separator inside the\n"
        "                      parameter's range; applied after --program\n"
        "  --hover PARAM       the pointer rests on that parameter's knob (symbol or index)\n"
        "  --out FILE.png      where the picture goes\n"
        "\n";
    text += plughost::tablesHelpText("parameters:");
    text += "\nexit status: 0 done; 1 the picture could not be made or written; 2 the command line is wrong\n";
    return text;
}

// Returns the status, so callers can write return usageError(...).
int usageError(const std::string& what)
{
    std::fprintf(stderr, "editor-shot: %s (see editor-shot --help)\n", what.c_str());
    return kUsage;
}

// "SYMBOL=VALUE" for one of the table's parameters; the value must lie in
// its range, since the kit reports only values the plug-in holds.
bool parseSetting(const std::string& text, std::pair<uint32_t, float>& setting, std::string& error)
{
    const size_t eq = text.find('=');
    // With no '=', no lookup is made and the index stays -1. Otherwise only the text before the
    // first '=' is looked up.
    const int index = eq == std::string::npos ? -1 : editorshot::parameterIndexFromText(text.substr(0, eq));
    if (index < 0) {
        error = eq == std::string::npos ? "--set expects SYMBOL=VALUE, not \"" + text + "\""
                                        : "--set " + text + ": no parameter \"" + text.substr(0, eq) + "\"";
        return false;
    }
    const DISTRHO::ParameterSpec& spec = DISTRHO::kParameterTable[index];
    // Messages name the symbol even when an index was given, so "--set 3=…" is reported under
    // parameter 3's symbol.
    const std::string option = "--set " + std::string(spec.symbol);
    // The rule holds option's characters, so option must live as long as rule, which it does here.
    const cmdline::NumberRule rule{option.c_str(), spec.min, spec.max, false, spec.unit};
    double value = 0.0;
    if (!cmdline::readNumber(rule, text.substr(eq + 1), value, error))
        return false;
    setting = {static_cast<uint32_t>(index), static_cast<float>(value)};
    return true;
}

// Options are read left to right, and the first error ends the run. So "--help --bogus" prints
// help, while "--bogus --help" is a usage error.
int run(const std::vector<std::string>& args)
{
    editorshot::Options options;
    std::string out;
    std::string error;
    // Records whether width and height were each given, so only one of them can be caught after
    // the loop.
    bool sized[2] = {false, false};

    // "help" counts only as the sole argument; elsewhere it is an unexpected word.
    if (args.size() == 2 && args[1] == "help") {
        std::fputs(helpText().c_str(), stdout);
        return kDone;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText().c_str(), stdout);
            return kDone;
        }
        const bool known = arg == "--width" || arg == "--height" || arg == "--scale" || arg == "--program" ||
                           arg == "--set" || arg == "--hover" || arg == "--out";
        if (!known)
            return usageError(arg.compare(0, 1, "-") == 0 ? "unknown option " + arg : "unexpected \"" + arg + "\"");
        // Every known option takes a value, and the check here keeps args[++i] in range.
        if (i + 1 >= args.size())
            return usageError(arg + " needs a value");
        // The next argument is taken as-is, so "--out --width" writes to a file named "--width".
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--width") {
            ok = cmdline::readWhole(kWidthRule, value, options.width, error);
            sized[0] = true;
        } else if (arg == "--height") {
            ok = cmdline::readWhole(kHeightRule, value, options.height, error);
            sized[1] = true;
        } else if (arg == "--scale") {
            ok = cmdline::readNumber(kScaleRule, value, options.scale, error);
        } else if (arg == "--program") {
            // Numbered as the program names are: 1 is "01 - ...".
            int program = 0;
            ok = cmdline::readWhole(kProgramRule, value, program, error);
            // Program 1 becomes index 0. On a failed read, the early return below makes this value
            // unused.
            options.program = program - 1;
        } else if (arg == "--set") {
            std::pair<uint32_t, float> setting;
            ok = parseSetting(value, setting, error);
            if (ok)
                options.values.push_back(setting);
        } else if (arg == "--hover") {
            // Unlike --set, any symbol or in-range index is accepted, and no value is read.
            options.hover = editorshot::parameterIndexFromText(value);
            if (options.hover < 0)
                return usageError("--hover: no parameter \"" + value + "\"");
        } else {
            // Repeated options overwrite earlier ones, while --set entries add up.
            out = value;
        }
        if (!ok)
            return usageError(error);
    }
    // The required-option and pairing checks run after the loop, so options may come in any order.
    if (out.empty())
        return usageError("--out FILE.png is needed");
    if (sized[0] != sized[1])
        return usageError("--width and --height go together");

    editorshot::Image image;
    if (!editorshot::render(options, image, error)) {
        std::fprintf(stderr, "editor-shot: %s\n", error.c_str());
        return kFailed;
    }
    if (!editorshot::writePng(out, image, &error)) {
        std::fprintf(stderr, "editor-shot: %s\n", error.c_str());
        return kFailed;
    }
    // The size goes to stdout and errors to stderr, so scripts can tell them apart.
    std::printf("%s: %ux%u\n", out.c_str(), image.width, image.height);
    return kDone;
}

}  // namespace

int main(int argc, char** argv)
{
    // Any exception escaping run ends with status 1 and a message, never an unhandled termination.
    try {
        // UTF-8 arguments, so file names outside the ANSI code page reach
        // the file writer intact on Windows.
        return run(plughost::utf8Arguments(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editor-shot: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "editor-shot: unexpected failure\n");
    }
    return kFailed;
}
