// plughost: loads a plug-in module by path and drives it as a host does.
//
//   plughost info MODULE
//   plughost render MODULE IN.wav OUT.wav [--set SYMBOL=VALUE]... [--state FILE] [--rate HZ] [--block N]
//   plughost state save MODULE FILE [--set SYMBOL=VALUE]...
//   plughost state load MODULE FILE
#include <sndfile.h>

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

namespace {

using plughost::HostedPlugin;

int usage() {
    std::cerr << "usage:\n"
                 "  plughost info MODULE\n"
                 "  plughost render MODULE IN.wav OUT.wav [--set SYMBOL=VALUE]... [--state FILE] [--rate HZ] "
                 "[--block N]\n"
                 "  plughost state save MODULE FILE [--set SYMBOL=VALUE]...\n"
                 "  plughost state load MODULE FILE\n";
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "plughost: cannot read " << path << "\n";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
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

// What the plug-in reported during one second of audio, per symbol.
struct SecondSummary {
    struct Range {
        double min;
        double max;
    };
    std::map<std::string, Range> ranges;
    std::vector<std::string> order;  // symbols in order of first report
    size_t events = 0;

    void add(const std::string& symbol, double value) {
        ++events;
        auto it = ranges.find(symbol);
        if (it == ranges.end()) {
            ranges.emplace(symbol, Range{value, value});
            order.push_back(symbol);
            return;
        }
        it->second.min = std::min(it->second.min, value);
        it->second.max = std::max(it->second.max, value);
    }
};

int commandRender(const Options& options) {
    if (options.positional.size() != 3)
        return usage();
    const std::string& inPath = options.positional[1];
    const std::string& outPath = options.positional[2];

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inPath.c_str(), SFM_READ, &inInfo);
    if (in == nullptr) {
        std::cerr << "plughost: cannot open " << inPath << ": " << sf_strerror(nullptr) << "\n";
        return 1;
    }
    const int inChannels = inInfo.channels;
    const double rate = options.rate > 0.0 ? options.rate : static_cast<double>(inInfo.samplerate);

    std::unique_ptr<HostedPlugin> plugin = openModule(options.positional[0]);
    if (!plugin) {
        sf_close(in);
        return 1;
    }
    if (!options.stateFile.empty() && !loadStateFile(*plugin, options.stateFile)) {
        sf_close(in);
        return 1;
    }
    if (!applySettings(*plugin, options.settings)) {
        sf_close(in);
        return 1;
    }

    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(rate + 0.5);
    outInfo.channels = 2;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(outPath.c_str(), SFM_WRITE, &outInfo);
    if (out == nullptr) {
        std::cerr << "plughost: cannot write " << outPath << ": " << sf_strerror(nullptr) << "\n";
        sf_close(in);
        return 1;
    }
    // No PEAK chunk: it holds the time of writing, and renders of the same
    // audio must be the same bytes.
    sf_command(out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    const uint32_t block = static_cast<uint32_t>(options.block);
    std::string error;
    if (!plugin->startProcessing(rate, block, error)) {
        std::cerr << "plughost: " << error << "\n";
        sf_close(in);
        sf_close(out);
        return 1;
    }

    std::vector<float> interleavedIn(static_cast<size_t>(block) * static_cast<size_t>(inChannels));
    std::vector<float> interleavedOut(static_cast<size_t>(block) * 2);
    std::vector<float> left(block), right(block), outLeft(block), outRight(block);
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    std::vector<plughost::ReportedValue> reported;
    std::vector<SecondSummary> seconds;
    uint64_t position = 0;
    int status = 0;

    for (;;) {
        const sf_count_t got = sf_readf_float(in, interleavedIn.data(), block);
        if (got <= 0)
            break;
        const uint32_t frames = static_cast<uint32_t>(got);
        for (uint32_t i = 0; i < frames; ++i) {
            const float* frame = &interleavedIn[static_cast<size_t>(i) * static_cast<size_t>(inChannels)];
            left[i] = frame[0];
            right[i] = inChannels > 1 ? frame[1] : frame[0];
        }
        reported.clear();
        if (!plugin->processBlock(inputs, outputs, frames, reported, error)) {
            std::cerr << "plughost: " << error << " at frame " << position << "\n";
            status = 1;
            break;
        }
        for (uint32_t i = 0; i < frames; ++i) {
            interleavedOut[2 * i] = outLeft[i];
            interleavedOut[2 * i + 1] = outRight[i];
        }
        if (sf_writef_float(out, interleavedOut.data(), frames) != frames) {
            std::cerr << "plughost: cannot write " << outPath << "\n";
            status = 1;
            break;
        }
        for (const plughost::ReportedValue& r : reported) {
            const size_t second = static_cast<size_t>(static_cast<double>(position + r.frame) / rate);
            if (seconds.size() <= second)
                seconds.resize(second + 1);
            seconds[second].add(r.symbol, r.plainValue);
        }
        position += frames;
    }
    plugin->stopProcessing();
    sf_close(in);
    sf_close(out);
    if (status != 0)
        return status;

    std::printf("rendered %llu frames at %.0f Hz in blocks of %u to %s\n",
                static_cast<unsigned long long>(position), rate, block, outPath.c_str());
    std::printf("meter events per second of audio (min..max of the reported values):\n");
    size_t total = 0;
    for (size_t s = 0; s < seconds.size(); ++s) {
        const SecondSummary& summary = seconds[s];
        total += summary.events;
        std::printf("  %3zu s: %5zu events", s, summary.events);
        for (const std::string& symbol : summary.order) {
            const SecondSummary::Range& r = summary.ranges.at(symbol);
            std::printf("  %s %.2f..%.2f", symbol.c_str(), r.min, r.max);
        }
        std::printf("\n");
    }
    std::printf("  total: %zu events\n", total);
    return 0;
}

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
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "plughost: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "plughost: unexpected failure\n";
    }
    return 1;
}
