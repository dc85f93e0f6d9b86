// plughost: loads a plug-in module by path and drives it as a host does.
//
//   plughost info MODULE
//   plughost render MODULE IN.wav OUT.wav [--set SYMBOL=VALUE]... [--state FILE] [--rate HZ] [--block N]
//   plughost state save MODULE FILE [--set SYMBOL=VALUE]...
//   plughost state load MODULE FILE
//   plughost editor MODULE [--scale S] [--time MS] [--input SCRIPT] [--resize WxH]
//                          [--rescale S] [--png FILE] [--bench N]      (Windows)
#include <algorithm>
#include <cerrno>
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

#include "HostedPlugin.hpp"
#include "Render.hpp"
#include "Utf8Path.hpp"
#include "WavFile.hpp"

#ifdef _WIN32
#include "EditorSession.hpp"
#endif

namespace {

using plughost::HostedPlugin;

int usage() {
    std::cerr << "usage:\n"
                 "  plughost info MODULE\n"
                 "  plughost render MODULE IN.wav OUT.wav [--set SYMBOL=VALUE]... [--state FILE] [--rate HZ] "
                 "[--block N]\n"
                 "  plughost state save MODULE FILE [--set SYMBOL=VALUE]...\n"
                 "  plughost state load MODULE FILE\n"
                 "  plughost editor MODULE [--scale S] [--time MS] [--input SCRIPT] [--resize WxH]\n"
                 "                         [--rescale S] [--png FILE] [--bench N]   (Windows)\n";
    return 2;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::unique_ptr<HostedPlugin> openModule(const std::string& path) {
    std::string error;
    std::unique_ptr<HostedPlugin> plugin;
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    if (endsWith(p, ".clap")) {
        plugin = plughost::openClapModule(path, error);
    } else if (endsWith(p, ".vst3") || endsWith(p, ".so")) {
        plugin = plughost::openVst3Module(path, error);
    } else {
        error = "unknown module kind (expected .clap or .vst3): " + path;
    }
    if (plugin == nullptr)
        std::cerr << "plughost: " << error << "\n";
    return plugin;
}

// A number in the "C" conventions (plughost never changes its locale); the
// whole text must be the number.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && errno == 0;
}

bool parseUnsigned(const std::string& text, unsigned long& value) {
    if (text.empty() || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && errno == 0;
}

struct Setting {
    std::string symbol;
    double value;
};

struct Options {
    std::vector<std::string> positional;
    std::vector<Setting> settings;
    std::string stateFile;
    double rate = 0.0;
    unsigned long block = 256;
    // editor
    double scale = 0.0;
    double rescale = 0.0;
    long timeMs = -1;  // -1: until the window is closed
    std::string input;
    std::string resize;
    std::string png;
    unsigned long bench = 0;
};

bool parseOptions(int argc, char** argv, int first, Options& options) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "plughost: " << arg << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--set") {
            if (!value(v))
                return false;
            const size_t eq = v.find('=');
            Setting s;
            if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), s.value)) {
                std::cerr << "plughost: --set expects SYMBOL=VALUE, got \"" << v << "\"\n";
                return false;
            }
            s.symbol = v.substr(0, eq);
            options.settings.push_back(s);
        } else if (arg == "--state") {
            if (!value(options.stateFile))
                return false;
        } else if (arg == "--rate") {
            if (!value(v) || !parseNumber(v, options.rate) || !(options.rate > 0.0)) {
                std::cerr << "plughost: --rate expects a positive number\n";
                return false;
            }
        } else if (arg == "--block") {
            if (!value(v) || !parseUnsigned(v, options.block) || options.block < 1 || options.block > 1048576) {
                std::cerr << "plughost: --block expects a whole number from 1 to 1048576\n";
                return false;
            }
        } else if (arg == "--scale" || arg == "--rescale") {
            double& target = arg == "--scale" ? options.scale : options.rescale;
            if (!value(v) || !parseNumber(v, target) || !(target > 0.0)) {
                std::cerr << "plughost: " << arg << " expects a positive number\n";
                return false;
            }
        } else if (arg == "--time") {
            unsigned long ms = 0;
            if (!value(v) || !parseUnsigned(v, ms) || ms > 86400000ul) {
                std::cerr << "plughost: --time expects milliseconds\n";
                return false;
            }
            options.timeMs = static_cast<long>(ms);
        } else if (arg == "--bench") {
            if (!value(v) || !parseUnsigned(v, options.bench) || options.bench < 1 || options.bench > 100000) {
                std::cerr << "plughost: --bench expects a count from 1 to 100000\n";
                return false;
            }
        } else if (arg == "--input") {
            if (!value(options.input))
                return false;
        } else if (arg == "--resize") {
            if (!value(options.resize))
                return false;
        } else if (arg == "--png") {
            if (!value(options.png))
                return false;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::cerr << "plughost: unknown option " << arg << "\n";
            return false;
        } else {
            options.positional.push_back(arg);
        }
    }
    return true;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(plughost::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        std::cerr << "plughost: cannot read " << path << "\n";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(plughost::pathFromUtf8(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "plughost: cannot write " << path << "\n";
        return false;
    }
    return true;
}

bool applySettings(HostedPlugin& plugin, const std::vector<Setting>& settings) {
    for (const Setting& s : settings) {
        std::string error;
        if (!plugin.setParameter(s.symbol, s.value, error)) {
            std::cerr << "plughost: " << error << "\n";
            return false;
        }
    }
    return true;
}

bool loadStateFile(HostedPlugin& plugin, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes))
        return false;
    std::string error;
    if (!plugin.loadState(bytes, error)) {
        std::cerr << "plughost: " << error << "\n";
        return false;
    }
    return true;
}

int commandInfo(const Options& options) {
    if (options.positional.size() != 1)
        return usage();
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0]);
    if (!plugin)
        return 1;
    plugin->writeInfoJson(std::cout);
    return 0;
}

int commandState(const std::string& action, const Options& options) {
    if (options.positional.size() != 2)
        return usage();
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0]);
    if (!plugin)
        return 1;
    const std::string& file = options.positional[1];
    if (action == "save") {
        if (!applySettings(*plugin, options.settings))
            return 1;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!plugin->saveState(bytes, error)) {
            std::cerr << "plughost: " << error << "\n";
            return 1;
        }
        if (!writeFile(file, bytes))
            return 1;
        std::cout << "saved " << bytes.size() << " bytes to " << file << "\n";
        return 0;
    }
    if (action == "load") {
        if (!options.settings.empty())
            return usage();
        if (!loadStateFile(*plugin, file))
            return 1;
        plugin->writeParameterValues(std::cout);
        return 0;
    }
    return usage();
}

int commandRender(const Options& options) {
    if (options.positional.size() != 3)
        return usage();
    const std::string& inPath = options.positional[1];
    const std::string& outPath = options.positional[2];

    plughost::WavReader input;
    std::string error;
    if (!input.open(inPath, error)) {
        std::cerr << "plughost: " << error << "\n";
        return 1;
    }
    const double rate = options.rate > 0.0 ? options.rate : static_cast<double>(input.sampleRate());

    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0]);
    if (!plugin)
        return 1;
    if (!options.stateFile.empty() && !loadStateFile(*plugin, options.stateFile))
        return 1;
    if (!applySettings(*plugin, options.settings))
        return 1;

    const uint32_t block = static_cast<uint32_t>(options.block);
    if (!plugin->startProcessing(rate, block, error)) {
        std::cerr << "plughost: " << error << "\n";
        return 1;
    }

    const uint64_t frames = input.frames();
    plughost::MeterSummary summary(rate);
    const bool rendered = plughost::renderWav(*plugin, input, outPath, rate, block, summary, error);
    plugin->stopProcessing();
    if (!rendered) {
        std::cerr << "plughost: " << error << "\n";
        return 1;
    }
    std::printf("rendered %llu frames at %.0f Hz in blocks of %u to %s\n",
                static_cast<unsigned long long>(frames), rate, block, outPath.c_str());
    std::fputs(summary.text().c_str(), stdout);
    return 0;
}

#ifdef _WIN32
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

void printEdits(plughost::EditorSession& session) {
    for (const plughost::EditorEdit& e : session.takeEdits()) {
        if (e.kind == plughost::EditorEdit::Value)
            std::printf("  value %s %.6g\n", e.symbol.c_str(), e.plainValue);
        else
            std::printf("  %s %s\n", e.kind == plughost::EditorEdit::Begin ? "begin" : "end", e.symbol.c_str());
    }
}

// One step of an input script: "move X Y", "press B", "release B",
// "click B", "wheel D", "hwheel D" (X, Y in editor pixels; B 1 left, 2
// right, 3 middle; D in wheel units, 120 a notch).
bool runInputStep(plughost::EditorSession& session, const std::string& step) {
    const std::vector<std::string> w = splitWords(step);
    if (w.empty())
        return true;
    double a = 0.0, b = 0.0;
    const bool one = w.size() == 2 && parseNumber(w[1], a);
    const bool two = w.size() == 3 && parseNumber(w[1], a) && parseNumber(w[2], b);
    bool ok = false;
    if (w[0] == "move" && two)
        ok = session.moveTo(static_cast<int>(a), static_cast<int>(b));
    else if (w[0] == "press" && one)
        ok = session.press(static_cast<int>(a));
    else if (w[0] == "release" && one)
        ok = session.release(static_cast<int>(a));
    else if (w[0] == "click" && one)
        ok = session.press(static_cast<int>(a)) && session.release(static_cast<int>(a));
    else if (w[0] == "wheel" && one)
        ok = session.wheel(static_cast<int>(a));
    else if (w[0] == "hwheel" && one)
        ok = session.horizontalWheel(static_cast<int>(a));
    else {
        std::cerr << "plughost: bad input step \"" << step << "\"\n";
        return false;
    }
    std::string shown;
    for (const std::string& word : w)
        shown += (shown.empty() ? "" : " ") + word;
    std::printf("> %s\n", shown.c_str());
    printEdits(session);
    if (!ok)
        std::cerr << "plughost: the system refused the input \"" << step << "\"\n";
    return ok;
}

bool parseSize(const std::string& text, uint32_t& width, uint32_t& height) {
    const size_t x = text.find('x');
    unsigned long w = 0, h = 0;
    if (x == std::string::npos || !parseUnsigned(text.substr(0, x), w) || !parseUnsigned(text.substr(x + 1), h) ||
        w == 0 || h == 0 || w > 16384 || h > 16384)
        return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

void printEditorSize(plughost::EditorSession& session, HostedPlugin& plugin, const char* label) {
    uint32_t w = 0, h = 0, cw = 0, ch = 0;
    plugin.editorSize(w, h);
    session.editorClientSize(cw, ch);
    std::printf("%s: size %ux%u, window %ux%u\n", label, w, h, cw, ch);
}

int commandEditor(const Options& options) {
    if (options.positional.size() != 1)
        return usage();
    uint32_t resizeWidth = 0, resizeHeight = 0;
    if (!options.resize.empty() && !parseSize(options.resize, resizeWidth, resizeHeight)) {
        std::cerr << "plughost: --resize expects WxH\n";
        return 2;
    }
    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0]);
    if (!plugin)
        return 1;
    plughost::EditorSession session;
    plughost::EditorSessionOptions sessionOptions;
    sessionOptions.hostScale = options.scale;
    std::string error;
    if (!session.open(*plugin, sessionOptions, error)) {
        std::cerr << "plughost: " << error << "\n";
        return 1;
    }
    std::printf("editor (%s): announced %ux%u, class \"%s\"\n", plugin->formatName(), session.announcedWidth(),
                session.announcedHeight(), session.editorWindowClass().c_str());
    printEditorSize(session, *plugin, "opened");

    int status = 0;
    if (options.rescale > 0.0) {
        const bool handled = session.setScale(options.rescale);
        session.pump();
        std::printf("rescaled to %g (%s)\n", options.rescale, handled ? "accepted" : "declined");
        printEditorSize(session, *plugin, "rescaled");
    }
    if (resizeWidth != 0) {
        uint32_t w = 0, h = 0;
        if (session.userResize(resizeWidth, resizeHeight, w, h)) {
            printEditorSize(session, *plugin, "resized");
        } else {
            std::cerr << "plughost: the editor refused the resize\n";
            status = 1;
        }
    }
    if (!options.input.empty()) {
        size_t start = 0;
        while (status == 0 && start <= options.input.size()) {
            size_t end = options.input.find(';', start);
            if (end == std::string::npos)
                end = options.input.size();
            if (!runInputStep(session, options.input.substr(start, end - start)))
                status = 1;
            start = end + 1;
        }
        std::printf("values the host reads:\n");
        for (const std::string& symbol : plugin->inputParameterSymbols()) {
            double value = 0.0;
            if (plugin->parameterValue(symbol, value))
                std::printf("  %s = %.6g\n", symbol.c_str(), value);
        }
    }
    if (options.bench > 0) {
        std::vector<double> times;
        for (unsigned long i = 0; i < options.bench; ++i) {
            double ms = 0.0;
            if (!session.timePaint(ms))
                break;
            times.push_back(ms);
        }
        if (!times.empty()) {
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
    if (options.timeMs != 0)
        session.run(options.timeMs < 0 ? 0u : static_cast<uint32_t>(options.timeMs));
    if (!options.png.empty()) {
        kitgfx::Image frame;
        if (!session.readFrame(frame) || !kitgfx::writePng(options.png, frame)) {
            std::cerr << "plughost: no frame for " << options.png << "\n";
            status = 1;
        } else {
            std::printf("frame %dx%d written to %s\n", frame.width, frame.height, options.png.c_str());
        }
    }
    session.close();
    return status;
}
#endif

int run(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    Options options;
    if (command == "info" || command == "render") {
        if (!parseOptions(argc, argv, 2, options))
            return 2;
        return command == "info" ? commandInfo(options) : commandRender(options);
    }
#ifdef _WIN32
    if (command == "editor") {
        if (!parseOptions(argc, argv, 2, options))
            return 2;
        return commandEditor(options);
    }
#endif
    if (command == "state") {
        if (argc < 3)
            return usage();
        if (!parseOptions(argc, argv, 3, options))
            return 2;
        return commandState(argv[2], options);
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // UTF-8 arguments everywhere, so that file names outside the ANSI
        // code page reach the module loader and the file streams intact.
        std::vector<std::string> args = plughost::utf8Arguments(argc, argv);
        std::vector<char*> pointers;
        for (std::string& a : args)
            pointers.push_back(&a[0]);
        pointers.push_back(nullptr);
        return run(static_cast<int>(args.size()), pointers.data());
    } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "plughost: unexpected failure\n";
    }
    return 1;
}
