// plughost: loads a plug-in module by path and drives it as a host does.
// `plughost --help` lists the commands and options (helpText below).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "HostedPlugin.hpp"
#include "ProductTable.hpp"
#include "Render.hpp"
#include "Utf8Path.hpp"
#include "WavFile.hpp"

#ifdef _WIN32
#include "EditorSession.hpp"
#endif

namespace {

using plughost::HostedPlugin;

// Exit statuses: done; a module, file or plug-in failed; the command line
// was wrong (nothing was done).
constexpr int kDone = 0;
// Exit status 1: a module, file or plug-in failed.
constexpr int kFailed = 1;
// Exit status 2: the command line was wrong, and nothing was done.
constexpr int kUsage = 2;

// Prints to stderr with a pointer to the help, and returns kUsage so callers can return it
// directly.
int usageError(const std::string& what) {
    std::cerr << "plughost: " << what << " (see plughost --help)\n";
    return kUsage;
}

// Prints and returns kFailed, for returning in one statement.
int failure(const std::string& what) {
    std::cerr << "plughost: " << what << "\n";
    return kFailed;
}

// Only prints. A warning never changes the exit status.
void warn(const std::string& what) { std::cerr << "plughost: warning: " << what << "\n"; }

// The numbers the options take; the help text shows these same ranges.
// The rates a WAV file can carry, as the reader and writer take them.
const cmdline::NumberRule kRateRule{"--rate", plughost::kWavMinSampleRate, plughost::kWavMaxSampleRate, true, "Hz"};
// The fourth field is true for options read with readWhole and false for --scale and --rescale,
// which are read with readNumber.
const cmdline::NumberRule kBlockRule{"--block", 1.0, 1048576.0, true, "frames"};
const cmdline::NumberRule kScaleRule{"--scale", 0.5, 16.0, false, ""};
const cmdline::NumberRule kRescaleRule{"--rescale", 0.5, 16.0, false, ""};
const cmdline::NumberRule kTimeRule{"--time", 0.0, 86400000.0, true, "ms"};
const cmdline::NumberRule kBenchRule{"--bench", 1.0, 100000.0, true, "paints"};
const cmdline::NumberRule kSizeRule{"--resize", 1.0, 16384.0, true, "pixels"};
const cmdline::NumberRule kPositionRule{"--input (move X Y)", -32768.0, 32767.0, true, "editor pixels"};
const cmdline::NumberRule kButtonRule{"--input (button B)", 1.0, 3.0, true, "1 left, 2 right, 3 middle"};
const cmdline::NumberRule kWheelRule{"--input (wheel D)", -120000.0, 120000.0, true, "120 a notch"};
// Built on each call because its top is factoryProgramCount(). Both the help text and parseOptions
// use this function, so they show and check the same range.
cmdline::NumberRule programRule() {
    return cmdline::NumberRule{"--program", 1.0, static_cast<double>(plughost::factoryProgramCount()), true, ""};
}

// Each range in the text comes from describeRule on the same rule that parseOptions checks, so the
// help cannot drift from the checks.
std::string helpText() {
    std::string text =
        "plughost: the Quorbel Rumbelo plug-in's command-line host. It loads a module (a .clap file\n"
        "or a .vst3 bundle) and drives it through the module's own entry points, as a host does.\n"
        "\n"
        "usage:\n"
        "  plughost info MODULE [--verbose]\n"
        "  plughost render MODULE IN.wav OUT.wav [--program N | --state FILE] [--set SYMBOL=VALUE]...\n"
        "                  [--rate HZ] [--block N] [--verbose]\n"
        "  plughost state save MODULE FILE [--program N] [--set SYMBOL=VALUE]... [--verbose]\n"
        "  plughost state load MODULE FILE [--verbose]\n"
        "  plughost editor MODULE [--scale S] [--time MS] [--input SCRIPT] [--resize WxH]\n"
        "                  [--rescale S] [--png FILE] [--bench N] [--verbose]"
#ifndef _WIN32
        "   (Windows build only)"
#endif
        "\n"
        "  plughost help | --help | -h\n"
        "\n"
        "commands:\n"
        "  info         the module's information, its parameters with the symbols that --set takes,\n"
        "               its audio ports and programs, as JSON\n"
        "  render       processes IN.wav (PCM of 16, 24 or 32 bits or 32-bit float, mono or stereo)\n"
        "               through the plug-in into OUT.wav (32-bit float, stereo) and prints the range\n"
        "               of each meter per second of audio\n"
        "  state save   writes the plug-in's saved state to FILE\n"
        "  state load   restores the saved state in FILE and prints the input parameters' values\n"
        "  editor       opens the plug-in's editor in a window of plughost's, as a host does\n"
        "\n"
        "options:\n"
        "  --program N         loads factory program N (below), " + cmdline::describeRule(programRule()) + ",\n"
        "                      before every --set, whatever their order\n"
        "  --set SYMBOL=VALUE  sets an input parameter (symbols below); repeatable, the last one of a\n"
        "                      symbol wins. The module reads VALUE as a value typed into a host: a number\n"
        "                      with a point as the decimal separator, optionally followed by the unit\n"
        "                      (\"-3 dB\", \"60%\"). A value outside the range is clamped by the plug-in,\n"
        "                      with a warning that says to what\n"
        "  --state FILE        starts from the saved state in FILE, then applies every --set\n"
        "  --rate HZ           the sample rate the plug-in runs at, " + cmdline::describeRule(kRateRule) + ";\n"
        "                      default: the input file's. The audio is not resampled: at a rate other\n"
        "                      than the file's, the output is labelled HZ and plays at another speed\n"
        "  --block N           frames per block, " + cmdline::describeRule(kBlockRule) + "; default 256\n"
        "  --verbose           also tells what the plug-in asked of the host\n"
        "editor options:\n"
        "  --scale S           the host's content scale, " + cmdline::describeRule(kScaleRule) + ";\n"
        "                      default: none, so the display's applies\n"
        "  --time MS           runs the window for MS, " + cmdline::describeRule(kTimeRule) + ";\n"
        "                      default: until the window is closed\n"
        "  --input SCRIPT      pointer input through the system, steps separated by ';': \"move X Y\",\n"
        "                      \"press B\", \"release B\", \"click B\", \"wheel D\", \"hwheel D\"; prints\n"
        "                      what reaches the host.\n"
        "                      X and Y: " + cmdline::describeRule(kPositionRule) + ";\n"
        "                      B: " + cmdline::describeRule(kButtonRule) + ";\n"
        "                      D: " + cmdline::describeRule(kWheelRule) + "\n"
        "  --resize WxH        a user's resize of the window, W and H each\n"
        "                      " + cmdline::describeRule(kSizeRule) + "\n"
        "  --rescale S         a new content scale while the editor is open, " +
        cmdline::describeRule(kRescaleRule) + "\n"
        "  --png FILE          writes the presented frame to FILE\n"
        "  --bench N           times N paints, " + cmdline::describeRule(kBenchRule) + "\n"
        "\n";
    // The parameter and program tables are appended after the option descriptions.
    text += plughost::tablesHelpText("parameters of the plug-in (plughost info MODULE shows what a module publishes):");
    text += "\nexit status: 0 done; 1 a module, file or the plug-in failed; 2 the command line is wrong\n";
    return text;
}

// True when text ends with suffix. A suffix longer than the text gives false without calling
// compare.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Picks the loader by the path's suffix. Trailing slashes and backslashes are stripped only for
// that test, so "X.vst3/" still matches ".vst3". The loader receives the path as given. Returns
// null on failure, after printing why.
std::unique_ptr<HostedPlugin> openModule(const std::string& path, bool verbose) {
    std::string error;
    std::unique_ptr<HostedPlugin> plugin;
    std::string p = path;
    // The p.size() > 1 check keeps a lone "/" from being emptied.
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    if (endsWith(p, ".clap")) {
        plugin = plughost::openClapModule(path, error);
    } else if (endsWith(p, ".vst3") || endsWith(p, ".so")) {
        // A ".so" path goes to the VST3 loader as well.
        plugin = plughost::openVst3Module(path, error);
    } else {
        error = "unknown module kind (expected .clap or .vst3): " + path;
    }
    // The failure is printed here, so callers only return kFailed when they get null.
    if (plugin == nullptr)
        failure(error);
    else
        plugin->setVerbose(verbose);
    return plugin;
}

// One --set, split and checked by parseSetting before any module is loaded.
struct Setting {
    std::string symbol;
    std::string text;    // as given, for the module to read
    double number;       // its leading number, for the range warning
    std::string option;  // "--set mix=150", for messages
};

// The parsed command line. A zero or empty value means the option was not given, except timeMs,
// which uses -1.
struct Options {
    std::vector<std::string> positional;
    std::vector<Setting> settings;
    std::string stateFile;
    uint32_t rate = 0;  // 0: the input file's
    uint32_t block = 256;
    uint32_t program = 0;  // 1 to the program count; 0: none
    bool verbose = false;
    bool help = false;
    // editor
    double scale = 0.0;
    double rescale = 0.0;
    long timeMs = -1;  // -1: until the window is closed
    std::string input;
    // A width of 0 means no --resize. parseSize sets both values or fails.
    uint32_t resizeWidth = 0, resizeHeight = 0;
    std::string png;
    // 0 means no benchmark.
    uint32_t bench = 0;
};

// The options each command takes.
const std::map<std::string, std::vector<std::string>> kCommandOptions = {
    {"info", {"--verbose"}},
    {"render", {"--program", "--set", "--state", "--rate", "--block", "--verbose"}},
    {"state save", {"--program", "--set", "--verbose"}},
    {"state load", {"--verbose"}},
    {"editor", {"--scale", "--time", "--input", "--resize", "--rescale", "--png", "--bench", "--verbose"}},
};

// Checks what plughost can tell before the module reads the text: a value
// that begins with a finite number (after blanks), written with a point.
bool parseSetting(const std::string& text, Setting& setting, std::string& error) {
    // Built first so that every later message can quote the option exactly as given.
    setting.option = "--set " + text;
    const size_t eq = text.find('=');
    // eq == 0 rejects an empty symbol. An empty value passes this check but fails the number check
    // below.
    if (eq == std::string::npos || eq == 0) {
        error = "--set expects SYMBOL=VALUE, not \"" + text + "\"";
        return false;
    }
    setting.symbol = text.substr(0, eq);
    setting.text = text.substr(eq + 1);
    // A comma is refused with a corrected suggestion: "mix=0,5" gives the hint "mix=0.5".
    if (setting.text.find(',') != std::string::npos) {
        std::string pointed = setting.text;
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        error = setting.option + ": use a point as the decimal separator (" + setting.symbol + "=" + pointed + ")";
        return false;
    }
    // plughost never changes its locale, so strtod reads the C conventions.
    const char* begin = setting.text.c_str();
    char* end = nullptr;
    // strtod skips leading blanks and stops at the first character it cannot use. "-3 dB" gives -3
    // and leaves " dB" for the module to read. Only the leading number is kept.
    setting.number = std::strtod(begin, &end);
    if (end == begin) {
        error = setting.option + ": \"" + setting.text + "\" does not begin with a number";
        return false;
    }
    // strtod accepts "inf" and "nan", and this check turns them away.
    if (!std::isfinite(setting.number)) {
        error = setting.option + ": \"" + setting.text + "\" is not a finite number";
        return false;
    }
    return true;
}

// Splits at the first lowercase 'x': "800x600" gives 800 and 600, while "800X600" has no 'x' and
// is refused. Each side must be a whole number in kSizeRule's range.
bool parseSize(const std::string& text, uint32_t& width, uint32_t& height, std::string& error) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        error = "--resize expects WxH, not \"" + text + "\"";
        return false;
    }
    return cmdline::readWhole(kSizeRule, text.substr(0, x), width, error) &&
           cmdline::readWhole(kSizeRule, text.substr(x + 1), height, error);
}

// Scans the arguments after the command. Anything not starting with "--" is positional, and
// options must belong to the command. A later option overrides an earlier one of the same name,
// except --set, which accumulates. Returns false with a message for a usage error.
bool parseOptions(const std::vector<std::string>& args, size_t first, const std::string& command, Options& options,
                  std::string& error) {
    // at() cannot throw here, because run only calls this for a command found in kCommandOptions.
    const std::vector<std::string>& allowed = kCommandOptions.at(command);
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help anywhere after the command wins and stops the scan. Arguments after it are not
        // checked.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
        // Requires more than two characters, so "--" alone, "-" and single-dash words count as
        // positional arguments.
        const bool isOption = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
        if (!isOption) {
            options.positional.push_back(arg);
            continue;
        }
        // An option of another command gets a different message from an option that no command
        // has.
        if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end()) {
            const bool known = std::any_of(kCommandOptions.begin(), kCommandOptions.end(), [&](const auto& c) {
                return std::find(c.second.begin(), c.second.end(), arg) != c.second.end();
            });
            error = known ? arg + " is not an option of " + command : "unknown option " + arg;
            return false;
        }
        // --verbose is the only option that takes no value.
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        // The next argument is always taken as the value, even when it looks like an option:
        // "--png --verbose" writes to a file named "--verbose".
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        bool ok = true;
        if (arg == "--set") {
            Setting s;
            ok = parseSetting(v, s, error);
            if (ok)
                options.settings.push_back(s);
        } else if (arg == "--state") {
            options.stateFile = v;
        } else if (arg == "--rate") {
            ok = cmdline::readWhole(kRateRule, v, options.rate, error);
        } else if (arg == "--block") {
            ok = cmdline::readWhole(kBlockRule, v, options.block, error);
        } else if (arg == "--program") {
            ok = cmdline::readWhole(programRule(), v, options.program, error);
        } else if (arg == "--scale") {
            ok = cmdline::readNumber(kScaleRule, v, options.scale, error);
        } else if (arg == "--rescale") {
            ok = cmdline::readNumber(kRescaleRule, v, options.rescale, error);
        } else if (arg == "--time") {
            ok = cmdline::readWhole(kTimeRule, v, options.timeMs, error);
        } else if (arg == "--bench") {
            ok = cmdline::readWhole(kBenchRule, v, options.bench, error);
        } else if (arg == "--input") {
            options.input = v;
        } else if (arg == "--resize") {
            ok = parseSize(v, options.resizeWidth, options.resizeHeight, error);
        } else if (arg == "--png") {
            options.png = v;
        }
        if (!ok)
            return false;
    }
    // Checked after the whole scan, so the order of the two options does not matter.
    if (options.program != 0 && !options.stateFile.empty()) {
        error = "--program and --state both give the starting values; give one of them";
        return false;
    }
    return true;
}

// Prints its own failure and returns false. Only failure to open is reported.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(plughost::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        failure("cannot read " + path);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The program, then every setting, as a host sets them up before playing.
// Returns an exit status.
int applySettings(HostedPlugin& plugin, const Options& options) {
    std::string error;
    // --program is 1-based on the command line, and selectProgram takes it 0-based.
    if (options.program != 0 && !plugin.selectProgram(options.program - 1, error))
        return failure(error);
    for (const Setting& s : options.settings) {
        switch (plugin.setParameterText(s.symbol, s.text, error)) {
        case plughost::TextSetting::Applied:
            break;
        // An unknown symbol is a usage error, and the message lists every input symbol the plug-in
        // publishes.
        case plughost::TextSetting::NoSuchParameter: {
            std::string symbols;
            for (const std::string& symbol : plugin.inputParameterSymbols())
                symbols += (symbols.empty() ? "" : ", ") + symbol;
            return usageError(s.option + ": no input parameter \"" + s.symbol + "\"; the symbols are " + symbols);
        }
        // The plug-in's refusal of the text is also a usage error, carrying the plug-in's message.
        case plughost::TextSetting::Refused:
            return usageError(s.option + ": " + error);
        }
        double min = 0.0, max = 0.0, held = 0.0;
        // Warns only when the range and the held value can both be read. The leading number is
        // compared as written, whatever its unit, so "mix=150" against 0 to 100 warns and reports
        // what the plug-in kept.
        if (plugin.parameterRange(s.symbol, min, max) && !(s.number >= min && s.number <= max) &&
            plugin.parameterValue(s.symbol, held))
            warn(s.option + " is outside " + cmdline::formatNumber(min) + " to " + cmdline::formatNumber(max) +
                 ": the plug-in holds " + cmdline::formatNumber(held));
    }
    return kDone;
}

// The file is read whole and handed to the plug-in. A refusal names the file after the plug-in's
// message.
bool loadStateFile(HostedPlugin& plugin, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes))
        return false;
    std::string error;
    if (!plugin.loadState(bytes, error)) {
        failure(error + " in " + path);
        return false;
    }
    return true;
}

// Takes exactly one positional argument, the module, and prints its information as JSON to stdout.
int commandInfo(const Options& options) {
    if (options.positional.size() != 1)
        return usageError("info needs MODULE");
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0], options.verbose);
    if (!plugin)
        return kFailed;
    plugin->writeInfoJson(std::cout);
    return kDone;
}

// The state is taken after the optional program and settings, so the saved file holds their
// result. The file is written only once saveState succeeds.
int commandStateSave(const Options& options) {
    if (options.positional.size() != 2)
        return usageError("state save needs MODULE FILE");
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0], options.verbose);
    if (!plugin)
        return kFailed;
    const std::string& file = options.positional[1];
    const int status = applySettings(*plugin, options);
    if (status != kDone)
        return status;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!plugin->saveState(bytes, error))
        return failure(error);
    // Nothing is written when saveState fails.
    if (!cmdline::writeWholeFile(file, bytes.data(), bytes.size(), error))
        return failure(error);
    std::cout << "saved " << bytes.size() << " bytes to " << file << "\n";
    return kDone;
}

// Loads the file into a freshly opened module and prints its input parameter values.
int commandStateLoad(const Options& options) {
    if (options.positional.size() != 2)
        return usageError("state load needs MODULE FILE");
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0], options.verbose);
    if (!plugin)
        return kFailed;
    if (!loadStateFile(*plugin, options.positional[1]))
        return kFailed;
    plugin->writeParameterValues(std::cout);
    return kDone;
}

// The input WAV is opened before the module, so a bad input file fails before any module is
// loaded.
int commandRender(const Options& options) {
    if (options.positional.size() != 3)
        return usageError("render needs MODULE IN.wav OUT.wav");
    const std::string& inPath = options.positional[1];
    const std::string& outPath = options.positional[2];

    plughost::WavReader input;
    std::string error;
    if (!input.open(inPath, error))
        return failure(error);
    // The --rate value if given, otherwise the rate in the input file's header.
    const double rate = options.rate != 0 ? options.rate : static_cast<double>(input.sampleRate());
    if (options.rate != 0 && options.rate != input.sampleRate())
        warn(inPath + " is at " + std::to_string(input.sampleRate()) + " Hz and the plug-in runs at " +
             std::to_string(options.rate) + " Hz (--rate): the audio is not resampled, and " + outPath +
             " is labelled " + std::to_string(options.rate) + " Hz");

    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0], options.verbose);
    if (!plugin)
        return kFailed;
    // The state loads before applySettings, so every --set overrides what the state holds.
    if (!options.stateFile.empty() && !loadStateFile(*plugin, options.stateFile))
        return kFailed;
    const int settingsStatus = applySettings(*plugin, options);
    if (settingsStatus != kDone)
        return settingsStatus;

    const uint32_t block = options.block;
    // The plug-in is started at the chosen rate and block size before renderWav streams the input
    // through it.
    if (!plugin->startProcessing(rate, block, error))
        return failure(error);

    // Taken from the header for the final report. The rendered count itself is not read back.
    const uint64_t frames = input.frames();
    plughost::MeterSummary summary(rate);
    const bool rendered = plughost::renderWav(*plugin, input, outPath, rate, block, summary, error);
    // Called whether or not rendering succeeded, so the plug-in is always stopped after a
    // successful start.
    plugin->stopProcessing();
    if (!rendered)
        return failure(error);
    std::printf("rendered %llu frames at %.0f Hz in blocks of %u to %s\n",
                static_cast<unsigned long long>(frames), rate, block, outPath.c_str());
    std::fputs(summary.text().c_str(), stdout);
    return 0;
}

#ifdef _WIN32
// Splits on spaces and tabs only. Runs of blanks produce no empty words, so "move  10 20" gives
// three words.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// One step of an input script: "move X Y", "press B", "release B",
// "click B", "wheel D", "hwheel D".
struct InputStep {
    std::string kind;
    int a = 0;
    int b = 0;
    // The words rejoined with single spaces, as echoed and used in messages.
    std::string text;  // as shown
};

// The whole script is read before the window opens, so a wrong step is a
// usage error that leaves nothing half done.
bool parseInputScript(const std::string& script, std::vector<InputStep>& steps, std::string& error) {
    size_t start = 0;
    // The `<=` processes the text after the last ';'. An empty script yields one empty segment,
    // which is skipped, so there are no steps. "move 10 20;;click 1;" gives two steps.
    while (start <= script.size()) {
        size_t end = script.find(';', start);
        if (end == std::string::npos)
            end = script.size();
        const std::vector<std::string> w = splitWords(script.substr(start, end - start));
        // Steps past the ';'. When end is the script's size, start moves beyond it and the loop
        // ends.
        start = end + 1;
        if (w.empty())
            continue;
        InputStep step;
        step.kind = w[0];
        for (const std::string& word : w)
            step.text += (step.text.empty() ? "" : " ") + word;
        bool ok = false;
        // Each kind needs an exact word count. "move 10" or "click 1 2" fall through to the
        // bad-step error.
        if (step.kind == "move" && w.size() == 3)
            ok = cmdline::readWhole(kPositionRule, w[1], step.a, error) &&
                 cmdline::readWhole(kPositionRule, w[2], step.b, error);
        else if ((step.kind == "press" || step.kind == "release" || step.kind == "click") && w.size() == 2)
            ok = cmdline::readWhole(kButtonRule, w[1], step.a, error);
        else if ((step.kind == "wheel" || step.kind == "hwheel") && w.size() == 2)
            ok = cmdline::readWhole(kWheelRule, w[1], step.a, error);
        else
            error = "--input: bad step \"" + step.text + "\"";
        if (!ok)
            return false;
        steps.push_back(step);
    }
    return true;
}

// Prints and clears the edits the session collected: a value edit with its plain value, or the
// begin or end of a gesture.
void printEdits(plughost::EditorSession& session) {
    for (const plughost::EditorEdit& e : session.takeEdits()) {
        if (e.kind == plughost::EditorEdit::Value)
            std::printf("  value %s %.6g\n", e.symbol.c_str(), e.plainValue);
        else
            std::printf("  %s %s\n", e.kind == plughost::EditorEdit::Begin ? "begin" : "end", e.symbol.c_str());
    }
}

// Runs one step through the session. A click is a press followed by a release, and the release is
// skipped if the press was refused. The step and any edits are printed even on refusal.
bool runInputStep(plughost::EditorSession& session, const InputStep& step) {
    bool ok = false;
    if (step.kind == "move")
        ok = session.moveTo(step.a, step.b);
    else if (step.kind == "press")
        ok = session.press(step.a);
    else if (step.kind == "release")
        ok = session.release(step.a);
    else if (step.kind == "click")
        ok = session.press(step.a) && session.release(step.a);
    else if (step.kind == "wheel")
        ok = session.wheel(step.a);
    else if (step.kind == "hwheel")
        ok = session.horizontalWheel(step.a);
    std::printf("> %s\n", step.text.c_str());
    printEdits(session);
    if (!ok)
        std::cerr << "plughost: the system refused the input \"" << step.text << "\"\n";
    return ok;
}

// Prints the plug-in's own editor size next to the window's client size, so any difference between
// the two shows.
void printEditorSize(plughost::EditorSession& session, HostedPlugin& plugin, const char* label) {
    uint32_t w = 0, h = 0, cw = 0, ch = 0;
    plugin.editorSize(w, h);
    session.editorClientSize(cw, ch);
    std::printf("%s: size %ux%u, window %ux%u\n", label, w, h, cw, ch);
}

// Parses the script, opens the module and its editor, then performs in order: the rescale, the
// resize, the input steps, the benchmark, the timed run and the frame capture. The editor is
// closed at the end in every case that reaches open. Returns 1 if any step after opening failed.
int commandEditor(const Options& options) {
    if (options.positional.size() != 1)
        return usageError("editor needs MODULE");
    std::vector<InputStep> steps;
    std::string error;
    // The script is parsed before the module opens, so a bad step costs nothing.
    if (!parseInputScript(options.input, steps, error))
        return usageError(error);
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0], options.verbose);
    if (!plugin)
        return kFailed;
    plughost::EditorSession session;
    plughost::EditorSessionOptions sessionOptions;
    sessionOptions.hostScale = options.scale;
    if (!session.open(*plugin, sessionOptions, error))
        return failure(error);
    std::printf("editor (%s): announced %ux%u, class \"%s\"\n", plugin->formatName(), session.announcedWidth(),
                session.announcedHeight(), session.editorWindowClass().c_str());
    printEditorSize(session, *plugin, "opened");

    int status = 0;
    if (options.rescale > 0.0) {
        const bool handled = session.setScale(options.rescale);
        // Pumped so the rescale is processed before the sizes are read.
        session.pump();
        std::printf("rescaled to %g (%s)\n", options.rescale, handled ? "accepted" : "declined");
        printEditorSize(session, *plugin, "rescaled");
    }
    if (options.resizeWidth != 0) {
        uint32_t w = 0, h = 0;
        if (session.userResize(options.resizeWidth, options.resizeHeight, w, h)) {
            printEditorSize(session, *plugin, "resized");
        } else {
            std::cerr << "plughost: the editor refused the resize\n";
            status = 1;
        }
    }
    // Once a step fails, the remaining steps are skipped. The values are still printed.
    if (!options.input.empty()) {
        for (const InputStep& step : steps)
            if (status == 0 && !runInputStep(session, step))
                status = 1;
        std::printf("values the host reads:\n");
        for (const std::string& symbol : plugin->inputParameterSymbols()) {
            double value = 0.0;
            if (plugin->parameterValue(symbol, value))
                std::printf("  %s = %.6g\n", symbol.c_str(), value);
        }
    }
    // Stops at the first paint that cannot be timed, and reports only the timings collected.
    if (options.bench > 0) {
        std::vector<double> times;
        for (unsigned long i = 0; i < options.bench; ++i) {
            double ms = 0.0;
            if (!session.timePaint(ms))
                break;
            times.push_back(ms);
        }
        if (!times.empty()) {
            // Sorted for the median and the extremes. With an even count the upper middle is used:
            // four times give index 2.
            std::sort(times.begin(), times.end());
            double sum = 0.0;
            for (double t : times)
                sum += t;
            uint32_t w = 0, h = 0;
            session.editorClientSize(w, h);
            std::printf("paint %ux%u, %zu frames: median %.2f ms, mean %.2f ms, min %.2f ms, max %.2f ms\n", w, h,
                        times.size(), times[times.size() / 2], sum / static_cast<double>(times.size()),
                        times.front(), times.back());
        }
    }
    // 0 skips the run. A negative time, the unset default, passes 0, which the Options comment
    // ties to running until the window is closed.
    if (options.timeMs != 0)
        session.run(options.timeMs < 0 ? 0u : static_cast<uint32_t>(options.timeMs));
    if (!options.png.empty()) {
        kitgfx::Image frame;
        std::vector<uint8_t> bytes;
        // Either a missing frame or a failed encode leads to the same message.
        if (!session.readFrame(frame) || !kitgfx::encodePng(frame, bytes)) {
            std::cerr << "plughost: no frame for " << options.png << "\n";
            status = 1;
        } else if (!cmdline::writeWholeFile(options.png, bytes.data(), bytes.size(), error)) {
            std::cerr << "plughost: " << error << "\n";
            status = 1;
        } else {
            std::printf("frame %dx%d written to %s\n", frame.width, frame.height, options.png.c_str());
        }
    }
    session.close();
    return status;
}
#else
// The same usage status as a command the build lacks, because nothing was attempted.
int commandEditor(const Options&) {
    // Exit 2 as for a command this build does not have: nothing was tried.
    return usageError("the editor window exists in the Windows build only (plughost.exe); "
                      "the Linux modules offer hosts no editor");
}
#endif

// args[0] is the program name. "state" takes its action as a second word, so the options start one
// argument later for it. Help is checked before the command, right after "state", and again after
// parsing.
int run(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return usageError("no command given");
    const std::string& first = args[1];
    if (first == "help" || first == "--help" || first == "-h") {
        std::cout << helpText();
        return kDone;
    }
    std::string command = first;
    size_t firstOption = 2;
    if (first == "state") {
        const std::string action = args.size() >= 3 ? args[2] : std::string();
        if (action == "--help" || action == "-h") {
            std::cout << helpText();
            return kDone;
        }
        // "state" with no action, or an unknown action, is a usage error.
        if (action != "save" && action != "load")
            return usageError("state needs save or load");
        command = "state " + action;
        firstOption = 3;
    }
    // The message quotes the word as given, not the composed command.
    if (kCommandOptions.count(command) == 0)
        return usageError("unknown command \"" + first + "\"");
    Options options;
    std::string error;
    if (!parseOptions(args, firstOption, command, options, error))
        return usageError(error);
    if (options.help) {
        std::cout << helpText();
        return kDone;
    }
    if (command == "info")
        return commandInfo(options);
    if (command == "render")
        return commandRender(options);
    if (command == "state save")
        return commandStateSave(options);
    if (command == "state load")
        return commandStateLoad(options);
    // The editor is the only command left once the others are tested.
    return commandEditor(options);
}

}  // namespace

int main(int argc, char** argv) {
    // Any exception escaping a command becomes a message and exit status 1.
    try {
        // UTF-8 arguments everywhere, so that file names outside the ANSI
        // code page reach the module loader and the file streams intact.
        return run(plughost::utf8Arguments(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "plughost: unexpected failure\n";
    }
    // Reached only after an exception.
    return 1;
}
